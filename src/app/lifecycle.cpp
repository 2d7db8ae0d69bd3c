#include "app/lifecycle.h"

#include "app/system.h"
#include "ports/wait_window.h"
#include "receipt/last_receipt_file.h"
#include "store/data_dir.h"
#include "store/errors.h"
#include "store/list_file.h"

#include <utility>

namespace valmorka {

namespace {
constexpr const char* kMailQuestion = "Není nastaven SMTP server. Chcete jej nyní nastavit?";
}

Lifecycle::Lifecycle(System& system) : m_system(system) {}

std::string Lifecycle::StavSystemu() const {
    switch (m_state) {
    case State::Start:
        return "START";
    case State::Run:
        return "RUN";
    case State::Konec:
        return "KONEC";
    case State::Halt:
        return "HALT";
    }
    return {};
}

void Lifecycle::requestEnd() {
    m_state = State::Konec;
}

void Lifecycle::tellWhenShown(std::string notice) {
    m_notice = std::move(notice);
}

void Lifecycle::setInterval(LifecycleHost& host, int ms) {
    m_interval = ms;
    host.setTimerInterval(ms);
}

void Lifecycle::tick(LifecycleHost& host) {
    switch (m_state) {
    case State::Start:
        startupStep(host);
        break;
    case State::Run:
        break;
    case State::Konec:
        shutdownStep(host);
        break;
    case State::Halt:
        host.closeStartupScreen();
        break;
    }
}

void Lifecycle::startupStep(LifecycleHost& host) {
    try {
        host.showStartupScreen();
        m_system.settings.load(m_system.ports.printer);
        for (const char* dir : {"SkladoveKarty", "Kategorie", "Archiv"}) {
            const auto path = m_system.dataDir.file(dir);
            if (!VytvoritAdresar(path)) throw InOutError("Nelze vytvořit adresář " + path.string());
        }
        if (auto lines = LastReceiptFile(m_system.dataDir).read())
            m_system.receiptWindow.PosledniUctenka = std::move(*lines);
    } catch (...) {
        // Ticks keep coming: a failed start-up must not run again every millisecond.
        m_state = State::Run;
        setInterval(host, 1000);
        throw;
    }
    m_state = State::Run;
    setInterval(host, 1000);
    host.showTill();
    host.selectFirstAccount();
    host.selectFirstCategory();
    host.hideStartupScreen();
    if (!m_notice.empty()) m_system.ports.dialogs.showInformation(std::exchange(m_notice, {}));
    sendWaitingEetSales();
    sendWaitingMails();
    host.checkForUpdate();
    askForMailSetup(host);
}

void Lifecycle::sendWaitingEetSales() {
    // A certificate that cannot be loaded must not keep the till from starting; the sales wait on.
    try {
        m_system.eetSubmission.resendWaitingSales(EetSubmission::kResendsAtStartup);
    } catch (const std::exception& e) {
        m_system.errorLog.append(e, "Form1", "TForm1");
    }
}

void Lifecycle::sendWaitingMails() {
    if (m_system.mailOutbox.count() == 0) return;
    try {
        WaitWindowShown shown(m_system.ports.wait, "Odesíláme čekající e-maily...");
        const MailTransport transport = m_system.mails.mailTransport();
        m_system.ports.work.run(
            [&](Progress&) { m_system.mailOutbox.resend(transport, kMailsResentAtStartup, true); });
    } catch (const std::exception& e) {
        m_system.errorLog.append(e, "Form1", "TForm1");
    }
    m_system.till.NacistUcet(); // the till's count of waiting mails
}

void Lifecycle::askForMailSetup(LifecycleHost& host) {
    if (m_system.settings.storedSmtpServer() != "localhost") return;
    // Asked on its own at every start: a scanner's Enter must not answer it, and what is scanned while it
    // stands goes to the till afterwards.
    const QuestionOptions options{ButtonNone, true};
    if (m_system.ports.dialogs.ask(MessageKind::Confirmation, kMailQuestion, ButtonYes | ButtonNo, options) ==
        ButtonYes) {
        host.showSettings();
        m_system.settings.fillMailPreset(false);
        host.showSettingsEmailPage();
    } else {
        m_system.settings.fillMailPreset(true);
    }
}

void Lifecycle::shutdownStep(LifecycleHost& host) {
    host.showStartupScreen();
    setInterval(host, 3000);
    m_system.till.Kategorie.clear();
    m_system.till.KategorieSoubory.clear();
    // A receipt text that cannot be saved must not keep the program from ending: the error is
    // passed on to the log only after the step is complete.
    std::exception_ptr failure;
    try {
        LastReceiptFile(m_system.dataDir).write(m_system.receiptWindow.PosledniUctenka);
    } catch (...) {
        failure = std::current_exception();
    }
    m_system.receiptWindow.PosledniUctenka.clear();
    host.releaseScreenLists();
    m_system.mail.clearLists();
    m_state = State::Halt;
    if (failure) std::rethrow_exception(failure);
}

} // namespace valmorka
