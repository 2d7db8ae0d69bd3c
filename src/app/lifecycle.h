#pragma once

#include <cstddef>
#include <string>

namespace valmorka {

class System;

// What the start-up and shutdown steps need from the screens.
class LifecycleHost {
public:
    virtual ~LifecycleHost() = default;
    virtual void setTimerInterval(int milliseconds) = 0;
    virtual void showStartupScreen() = 0;
    virtual void hideStartupScreen() = 0;
    virtual void closeStartupScreen() = 0; // ends the program
    virtual void showTill() = 0;
    virtual void selectFirstAccount() = 0;  // Ucet1ButClick
    virtual void selectFirstCategory() = 0; // Kat1Click
    virtual void checkForUpdate() = 0;      // StahniAktualizacniSkriptButClick
    virtual void showSettings() = 0;
    virtual void showSettingsEmailPage() = 0;
    virtual void releaseScreenLists() = 0;
};

// The system state word and what each timer tick does with it.
class Lifecycle {
public:
    enum class State { Start, Run, Konec, Halt };

    explicit Lifecycle(System& system);

    State state() const { return m_state; }
    // "START", "RUN", "KONEC" or "HALT".
    std::string StavSystemu() const;
    int intervalMs() const { return m_interval; }

    // Closing the till window, "Konec" and starting the updater end the program this way.
    void requestEnd();
    // What the cashier is told once the till is shown: the notice of an operation that the start
    // completed (a receipt recorded at the last run, perhaps not printed).
    void tellWhenShown(std::string notice);
    void tick(LifecycleHost& host);

    void startupStep(LifecycleHost& host);
    void shutdownStep(LifecycleHost& host);
    // The question of start-up step 11 and its two answers.
    void askForMailSetup(LifecycleHost& host);

private:
    void setInterval(LifecycleHost& host, int ms);
    // Sales that got no FIK earlier go to EET again, a bounded number of them.
    void sendWaitingEetSales();
    // Report and closing mails that failed go again, up to the first that fails once more.
    void sendWaitingMails();
    static constexpr size_t kMailsResentAtStartup = 20;
    System& m_system;
    std::string m_notice;
    State m_state = State::Start;
    int m_interval = 1;
};

} // namespace valmorka
