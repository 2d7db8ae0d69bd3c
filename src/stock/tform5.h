#pragma once

#include <QWidget>

namespace valmorka {

class Screens;
class System;

class TForm5 : public QWidget {
    Q_OBJECT
public:
    TForm5(System& system, Screens& screens);

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    System& m_system;
    Screens& m_screens;
};

} // namespace valmorka
