#pragma once

#include <QMainWindow>

namespace valmorka {

class Screens;
class System;

// The till screen.
class TForm2 : public QMainWindow {
    Q_OBJECT
public:
    TForm2(System& system, Screens& screens);

    void Ucet1ButClick();
    void Kat1Click();
    // Lists the selected account with its total.
    void NacistUcet();
    // Rebuilds the goods buttons of the selected category.
    void NacistKategorii();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    System& m_system;
    Screens& m_screens;
};

} // namespace valmorka
