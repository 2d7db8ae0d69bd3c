#pragma once

#include "app/lifecycle.h"
#include "till/tform2.h"

#include <memory>

namespace valmorka {

class System;
class TForm1;
class TForm3;
class TForm4;
class TForm5;
class TForm6;
class TForm7;
class TForm9;
class TForm10;
class TForm12;
class TForm13;
class InputGuard;
class ManualWindow;

// All screens of the program, created at start in a fixed order and kept for the whole run. It is also
// what the system timer's steps ask of the screens.
class Screens : public LifecycleHost, public TillNavigation {
public:
    explicit Screens(System& system);
    ~Screens() override;

    System& system() { return m_system; }
    TForm1* form1() const { return m_form1.get(); }
    TForm2* form2() const { return m_form2.get(); }
    TForm3* form3() const { return m_form3.get(); }
    TForm4* form4() const { return m_form4.get(); }
    TForm5* form5() const { return m_form5.get(); }
    TForm6* form6() const { return m_form6.get(); }
    TForm7* form7() const { return m_form7.get(); }
    TForm9* form9() const { return m_form9.get(); }
    TForm10* form10() const { return m_form10.get(); }
    TForm12* form12() const { return m_form12.get(); }
    TForm13* form13() const { return m_form13.get(); }
    ManualWindow* manual() const { return m_manual.get(); }

    // Shows the till screen again (every screen opened from the till does so when it closes).
    void showTillAgain();
    // The test page of the line width ("Test" on the settings screen).
    void printTestPage();
    // Ends the program as "Konec" does: "KONEC" for the system timer, the till screen hidden.
    void endProgram();
    // "Aktualizovat (UpDate)": starts the updater and ends the program.
    void startUpdater() override;

    // LifecycleHost
    void setTimerInterval(int milliseconds) override;
    void showStartupScreen() override;
    void hideStartupScreen() override;
    void closeStartupScreen() override;
    void showTill() override;
    void selectFirstAccount() override;
    void selectFirstCategory() override;
    void checkForUpdate() override; // also TillNavigation
    void showSettings() override;
    void showSettingsEmailPage() override;
    void releaseScreenLists() override;

    // TillNavigation
    QWidget* window(Window which) override;
    void showAbout() override;
    void requestEnd() override;

private:
    System& m_system;
    std::unique_ptr<TForm1> m_form1;
    std::unique_ptr<TForm2> m_form2;
    std::unique_ptr<TForm3> m_form3;
    std::unique_ptr<TForm4> m_form4;
    std::unique_ptr<TForm5> m_form5;
    std::unique_ptr<TForm6> m_form6;
    std::unique_ptr<TForm7> m_form7;
    std::unique_ptr<TForm9> m_form9;
    std::unique_ptr<TForm10> m_form10;
    std::unique_ptr<TForm12> m_form12;
    std::unique_ptr<TForm13> m_form13;
    std::unique_ptr<ManualWindow> m_manual;
    std::unique_ptr<InputGuard> m_input;
};

} // namespace valmorka
