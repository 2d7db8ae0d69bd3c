#pragma once

#include "net/curl_handle.h"
#include "settings/mail_account.h"

#include <atomic>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

class BackgroundWork;

// Where a message goes besides its addresses: the account in force, the directory that may hold
// HTMLHlavicka.htm and HTMLPaticka.htm, and how the connection checks the server.
struct MailTransport {
    MailAccount account;
    std::filesystem::path htmlDir;
    TlsOptions tls;
};

// An attachment taken along as it was when the mail was made, for a mail that leaves later.
struct MailAttachmentData {
    std::string fileName;
    std::string bytes;
};

// The limits of one delivery: connecting (greeting, STARTTLS and login included), the longest stall of
// any phase, and the whole delivery.
Timeouts mailTimeouts();

// One message as it leaves the user-interface thread: a copy of everything it needs.
struct MailJob {
    MailTransport transport;
    std::string senderName;
    std::string senderAddress;
    std::string subject;
    std::string plainText;
    std::string htmlText; // with the header and footer files around it
    std::vector<std::string> recipients;
    std::vector<std::string> recipientNames;
    std::vector<std::filesystem::path> attachments; // files that exist, in list order
    std::vector<MailAttachmentData> attachedData;   // after the files
    Timeouts limits = mailTimeouts();
};

// Sends one MIME message (plain-text and HTML alternatives, then the attachments) to the SMTP server:
// STARTTLS whenever the server offers it, implicit TLS on port 465, AUTH LOGIN when a user name is set
// and the server offers it. Nothing when the server accepted it, else the Czech description of the
// failure (the server's answer when it refused something). Never throws; safe on any thread. The
// delivery gives up as soon as `stop` is requested.
std::optional<std::string> deliverMail(const MailJob& job, TransferStop* stop = nullptr);

// `html` between HTMLHlavicka.htm and HTMLPaticka.htm of `htmlDir`, those that exist.
std::string htmlWithHeaderAndFooter(const std::filesystem::path& htmlDir, const std::string& html);

// How the last receipt mail went; written by the thread that sent it, read by the screens.
class MailOutcome {
public:
    std::optional<bool> get() const {
        std::lock_guard lock(m_mutex);
        return m_sent;
    }
    void set(bool sent) {
        std::lock_guard lock(m_mutex);
        m_sent = sent;
    }

private:
    mutable std::mutex m_mutex;
    std::optional<bool> m_sent;
};

// The one routine that sends every mail, and the lists each caller clears and fills right before it.
class MailSender {
public:
    std::vector<std::string> Prijemci;
    std::vector<std::string> JmenaPrijemcu;
    std::vector<std::string> Prilohy;
    std::string StavEmailu;
    // How the last receipt mail went, shown on the settings screen's test button.
    MailOutcome receiptMailSent;

    void clearLists();

    // True when the server accepted the message; StavEmailu is "OK: Příjemců: n Příloh: m" (missing
    // attachment files counted, not sent) or the failure's description. With `work` the delivery runs
    // as background work.
    bool OdeslatEmail(const MailTransport& transport, const std::string& senderName,
                      const std::string& senderAddress, const std::string& subject,
                      const std::string& plainText, const std::string& htmlText,
                      BackgroundWork* work = nullptr);
};

} // namespace valmorka
