#pragma once

#include <QApplication>

namespace valmorka {

// Catches every error that leaves an event handler and writes it to the error log.
class ValmorkaApplication : public QApplication {
    Q_OBJECT
public:
    ValmorkaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
};

} // namespace valmorka
