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
class MailOutbox;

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

// A message as it goes out: its envelope, and the bytes the server gets after DATA (the header and
// the MIME body, every line ending in CR LF).
struct OutgoingMail {
    std::string senderAddress;
    std::vector<std::string> recipients;
    std::string bytes;
};

// One MIME message of the job: multipart/mixed of the plain-text and HTML alternatives (UTF-8,
// quoted-printable) and the attachments (Base64; a text file with the charset it is written in).
// InOutError when an attachment file cannot be read.
OutgoingMail composeMail(const MailJob& job);

// Sends the message to the SMTP server of the transport: STARTTLS whenever the server offers it
// (required when a password goes), implicit TLS on port 465, AUTH LOGIN when a user name is set and
// the server offers it. Nothing when the server accepted it, else the Czech description of the
// failure (the server's answer when it refused something). Never throws; safe on any thread. The
// delivery gives up as soon as `stop` is requested. `refusedForGood` tells whether the server refused
// this message for good (5xx to its sender, a recipient or its content), not its own state.
std::optional<std::string> deliverMail(const MailTransport& transport, const OutgoingMail& mail,
                                       const Timeouts& limits = mailTimeouts(), TransferStop* stop = nullptr,
                                       bool* refusedForGood = nullptr);
// The job composed and sent.
std::optional<std::string> deliverMail(const MailJob& job, TransferStop* stop = nullptr);
// Why the addresses cannot go into a message (an address that could carry a command or a header, no
// recipient); nothing when they can.
std::optional<std::string> refusedAddresses(const std::string& senderAddress,
                                            const std::vector<std::string>& recipients);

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

    // Where the mails that must not be lost wait when they fail, and whence they go again after a
    // mail that went out; none: nothing is kept or sent again.
    const MailOutbox* outbox = nullptr;
    // Mails sent again after one that went out, at most.
    static constexpr size_t kResendAfterSuccess = 5;

    void clearLists();

    // True when the server accepted the message; StavEmailu is "OK: Příjemců: n Příloh: m" (missing
    // attachment files counted, not sent) or the failure's description. With `work` the delivery runs
    // as background work. With `keepIfFailed` a message that could not go is kept in the outbox as it
    // would have gone out (not one whose addresses cannot be used), and StavEmailu says so. After a
    // message that went out, those waiting go again.
    bool OdeslatEmail(const MailTransport& transport, const std::string& senderName,
                      const std::string& senderAddress, const std::string& subject,
                      const std::string& plainText, const std::string& htmlText,
                      BackgroundWork* work = nullptr, bool keepIfFailed = false);
};

} // namespace valmorka
