#pragma once

#include <QApplication>
#include <QTranslator>

namespace valmorka {

// The program's application object: Czech texts in Qt's own dialogs and buttons, and every error that
// leaves an event handler written to the error log.
class ValmorkaApplication : public QApplication {
    Q_OBJECT
public:
    ValmorkaApplication(int& argc, char** argv);
    bool notify(QObject* receiver, QEvent* event) override;
    // Qt's Czech translations were found and installed.
    bool czechLoaded() const { return m_czechLoaded; }

private:
    QTranslator m_qtCzech;
    bool m_czechLoaded = false;
};

} // namespace valmorka
