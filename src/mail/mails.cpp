#include "mail/mails.h"

#include "app/system.h"

namespace valmorka {

namespace {

constexpr const char* kSenderName = "Valmorka";
constexpr const char* kSending = "Probíhá odesílání e-mailu...";

// The waiting window from the moment the mail is on its way until the caller is done with the outcome,
// also when an error leaves early: a modal window left open would lock the program.
class WaitWindowShown {
public:
    WaitWindowShown(WaitWindow& window, const std::string& text) : m_window(window) {
        m_window.show(text);
        m_window.repaint();
    }
    ~WaitWindowShown() { m_window.close(); }
    WaitWindowShown(const WaitWindowShown&) = delete;
    WaitWindowShown& operator=(const WaitWindowShown&) = delete;

private:
    WaitWindow& m_window;
};

std::string askForAddress(System& system, const std::string& proposed) {
    return system.ports.dialogs.inputBox("Zadejte cílovou adresu:", "E-Mail", proposed);
}

void addRecipient(MailSender& mail, const std::string& address) {
    mail.Prijemci.push_back(address);
    mail.JmenaPrijemcu.push_back(kSenderName);
}

void attachLastReceipt(System& system) {
    const auto receipt = system.dataDir.file("LastReceipt.txt");
    std::error_code ec;
    if (std::filesystem::exists(receipt, ec)) system.mail.Prilohy.push_back(receipt.string());
}

void showOutcome(System& system, bool sent) {
    if (sent)
        system.ports.dialogs.showInformation("Zpráva v pořádku odeslána. \nStav: " + system.mail.StavEmailu);
    else
        system.ports.dialogs.showError("Zpráva NEBYLA odeslána! \nChyba: " + system.mail.StavEmailu);
}

} // namespace

MailTransport mailTransport(const System& system) {
    return MailTransport{system.settings.mail, system.dataDir.root(),
                         TlsOptions{system.deployment.extraCaFile}};
}

bool sendTestMail(System& system, const std::string& address, WaitWindow* runner) {
    system.mail.clearLists();
    addRecipient(system.mail, address);
    return system.mail.OdeslatEmail(
        mailTransport(system), kSenderName, system.deployment.supportMail, "Valmorka - TEST",
        "Zkušební test pro ověření správnosti nastavení SMTP.",
        "<b>Pokud čtete tuto zprávu, pak máte správně nastaveno odesílání pošty v programu Valmorka.</b>",
        runner);
}

void TestEmailuButClick(System& system) {
    system.mail.clearLists();
    const std::string address = askForAddress(system, system.settings.mail.operatorAddress);
    WaitWindowShown wait(system.ports.wait, kSending);
    showOutcome(system, sendTestMail(system, address, &system.ports.wait));
}

bool OdeslatUcetEmailemButClick(System& system) {
    system.mail.clearLists();
    addRecipient(system.mail, system.settings.values.AdresaEmailemUctenky);
    attachLastReceipt(system);
    WaitWindowShown wait(system.ports.wait, kSending);
    const bool sent = system.mail.OdeslatEmail(mailTransport(system), kSenderName,
                                               system.deployment.supportMail, "Valmorka - ÚČTENKA", "Účtenka",
                                               "<b>Poslední účtenka je v příloze.</b>", &system.ports.wait);
    system.mail.receiptMailSent = sent;
    return sent;
}

void AdvSmoothButton1Click(System& system) {
    system.mail.clearLists();
    const std::string address = askForAddress(system, system.settings.values.AdresaEmailemUctenky);
    addRecipient(system.mail, address);
    attachLastReceipt(system);
    WaitWindowShown wait(system.ports.wait, kSending);
    const std::string& header = system.settings.values.UcetHlavickaRadek[0];
    const bool sent = system.mail.OdeslatEmail(
        mailTransport(system), kSenderName, system.deployment.supportMail, header,
        "Valmorka - Účet - " + header, "Váš účet je přiložen jako příloha této zprávy.", &system.ports.wait);
    showOutcome(system, sent);
}

} // namespace valmorka
