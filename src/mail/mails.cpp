/*
 * Builds the program's mails from the settings and hands each to one of two routes. The test mail
 * and the two mails sent from the screens go through the shared sender: its lists are cleared,
 * filled and used in one go, and StavEmailu is read before another mail can overwrite it. The
 * receipt mail after a sale makes a MailJob of its own and leaves those lists alone, so it can go
 * out while the till works on. The two routes meet in receiptMailSent, which locks its own mutex.
 */
#include "mail/mails.h"

#include "ports/dialogs.h"
#include "ports/wait_window.h"
#include "settings/settings.h"
#include "store/atomic_file.h"
#include "store/data_dir.h"

namespace valmorka {

namespace {

constexpr const char* kSenderName = "Valmorka";
constexpr const char* kSending = "Probíhá odesílání e-mailu...";
// A receipt file is a few kilobytes; anything near this is not a receipt.
constexpr uint64_t kMaxReceiptAttachment = 4u << 20;

// The two lists run in parallel, one name for each address, so they must grow together. The name
// is the program's own, since only the address is known.
void addRecipient(MailSender& mail, const std::string& address) {
    mail.Prijemci.push_back(address);
    mail.JmenaPrijemcu.push_back(kSenderName);
}

} // namespace

// Apart from the receipt path these are references, so the objects behind them must outlive this
// one and the background thread it owns.
Mails::Mails(MailSender& sender, const Settings& settings, const DataDir& dataDir,
             std::filesystem::path lastReceipt, Dialogs& dialogs, WaitWindow& wait, BackgroundWork& work)
    : m_sender(sender), m_settings(settings), m_dataDir(dataDir), m_lastReceipt(std::move(lastReceipt)),
      m_dialogs(dialogs), m_wait(wait), m_work(work) {}

std::string Mails::askForAddress(const std::string& proposed) {
    return m_dialogs.inputBox("Zadejte cílovou adresu:", "E-Mail", proposed);
}

// The error_code form of exists() does not throw: a path that cannot be examined counts as
// missing, and the mail then goes without an attachment.
void Mails::attachLastReceipt() {
    std::error_code ec;
    if (std::filesystem::exists(m_lastReceipt, ec)) m_sender.Prilohy.push_back(m_lastReceipt.string());
}

void Mails::showOutcome(bool sent) {
    if (sent)
        m_dialogs.showInformation("Zpráva v pořádku odeslána. \nStav: " + m_sender.StavEmailu);
    else
        m_dialogs.showError("Zpráva NEBYLA odeslána! \nChyba: " + m_sender.StavEmailu);
}

// Made anew for each mail, so a saved change of the account holds from the next one. MailTransport
// holds its fields by value, so a job on another thread does not read the settings.
MailTransport Mails::mailTransport() const {
    return MailTransport{m_settings.mail, m_dataDir.root(), TlsOptions{m_settings.deployment().extraCaFile}};
}

// Clears the lists itself, so it needs no preparation and can be called without the dialogs around
// it.
bool Mails::sendTestMail(const std::string& address, BackgroundWork* work) {
    m_sender.clearLists();
    addRecipient(m_sender, address);
    return m_sender.OdeslatEmail(
        mailTransport(), kSenderName, m_settings.deployment().supportMail, "Valmorka - TEST",
        "Zkušební test pro ověření správnosti nastavení SMTP.",
        "<b>Pokud čtete tuto zprávu, pak máte správně nastaveno odesílání pošty v programu Valmorka.</b>",
        work);
}

void Mails::TestEmailuButClick() {
    m_sender.clearLists();
    const std::string address = askForAddress(m_settings.mail.operatorAddress);
    WaitWindowShown wait(m_wait, kSending);
    // The argument is evaluated first: the mail has been tried, and StavEmailu set, before
    // showOutcome reads it.
    showOutcome(sendTestMail(address, &m_work));
}

namespace {
// Shared by the button's receipt mail and the background one, so both read the same.
constexpr const char* kReceiptSubject = "Valmorka - ÚČTENKA";
constexpr const char* kReceiptPlain = "Účtenka";
constexpr const char* kReceiptHtml = "<b>Poslední účtenka je v příloze.</b>";
} // namespace

bool Mails::OdeslatUcetEmailemButClick() {
    m_sender.clearLists();
    addRecipient(m_sender, m_settings.values.AdresaEmailemUctenky);
    attachLastReceipt();
    WaitWindowShown wait(m_wait, kSending);
    const bool sent = m_sender.OdeslatEmail(mailTransport(), kSenderName, m_settings.deployment().supportMail,
                                            kReceiptSubject, kReceiptPlain, kReceiptHtml, &m_work);
    m_sender.receiptMailSent.set(sent);
    return sent;
}

// Everything the mail needs is gathered here, on the caller's thread; only the finished job is
// passed on. An exception while gathering ends here and does not reach the sale.
void Mails::mailReceiptInBackground() {
    MailJob job;
    try {
        job.transport = mailTransport();
        job.senderName = kSenderName;
        job.senderAddress = m_settings.deployment().supportMail;
        job.subject = kReceiptSubject;
        job.plainText = kReceiptPlain;
        job.recipients = {m_settings.values.AdresaEmailemUctenky};
        job.recipientNames = {kSenderName};
        // Needs job.transport filled in above, because the header and footer files are looked for
        // in its htmlDir.
        job.htmlText = htmlWithHeaderAndFooter(job.transport.htmlDir, kReceiptHtml);
        // The next sale rewrites the file: the mail takes the receipt as it is now.
        if (auto bytes = readLimitedFile(m_lastReceipt, kMaxReceiptAttachment))
            job.attachedData.push_back({m_lastReceipt.filename().string(), std::move(*bytes)});
    } catch (const std::exception&) {
        // The sale is closed already; a mail that cannot even be made is told on the settings screen.
        m_sender.receiptMailSent.set(false);
        return;
    }
    m_background.post(std::move(job), [this](bool sent) { m_sender.receiptMailSent.set(sent); });
}

void Mails::waitForBackgroundMail() {
    m_background.waitIdle();
}

// Unlike the other receipt mails this one leaves receiptMailSent as it was; its outcome appears
// only in the message box.
void Mails::AdvSmoothButton1Click() {
    m_sender.clearLists();
    const std::string address = askForAddress(m_settings.values.AdresaEmailemUctenky);
    addRecipient(m_sender, address);
    attachLastReceipt();
    WaitWindowShown wait(m_wait, kSending);
    // The first header line of the receipt names the shop's mail: with "Obchod" there, the subject
    // is "Obchod" and the plain text "Valmorka - Účet - Obchod".
    const std::string& header = m_settings.values.UcetHlavickaRadek[0];
    const bool sent = m_sender.OdeslatEmail(mailTransport(), kSenderName, m_settings.deployment().supportMail,
                                            header, "Valmorka - Účet - " + header,
                                            "Váš účet je přiložen jako příloha této zprávy.", &m_work);
    showOutcome(sent);
}

} // namespace valmorka
