#pragma once

#include "mail/mail_sender.h"
#include "store/outbox.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace valmorka {

class DataDir;

// A mail kept because it could not be sent.
struct WaitingMail {
    std::filesystem::path file;
    std::string subject;   // as the shop reads it
    int64_t keptAt = 0;    // UTC seconds
    OutgoingMail mail;     // as it would have gone out
    bool readable = false; // false: the record is damaged (it stays, and is listed as such)
};

// The report and closing mails that failed: each kept in the outbox Odchozi/Posta as the message would
// have gone out (envelope, header, body and attachments, one file), sent again at start-up and after
// the next mail that went out, and removed once a server accepted it.
class MailOutbox {
public:
    explicit MailOutbox(const DataDir& dataDir);

    // WriteError when the mail cannot be kept.
    void keep(const OutgoingMail& mail, const std::string& subject) const;
    std::vector<WaitingMail> list() const;
    size_t count() const { return m_outbox.count(); }

    struct Attempt {
        std::string subject;
        std::vector<std::string> recipients;
        std::optional<std::string> failure; // nothing: the server accepted it
    };
    // Sends the waiting mails again through `transport`, oldest first, at most `limit`; with
    // `stopAtFailure` the round ends at the first that fails. A round already running elsewhere is
    // not joined: this one then sends nothing. Every try is told in `tries` when given.
    Outbox::Round resend(const MailTransport& transport, size_t limit, bool stopAtFailure,
                         std::vector<Attempt>* tries = nullptr) const;

    // The one line of the till about mails that wait; empty when none waits.
    static std::string tillNotice(size_t waiting);

private:
    Outbox m_outbox;
    mutable std::mutex m_round;
};

// A kept mail's record, and back (nothing for a record that is not one).
std::string mailRecord(const OutgoingMail& mail, const std::string& subject, int64_t keptAt);
std::optional<WaitingMail> parseMailRecord(std::string_view bytes);

} // namespace valmorka
