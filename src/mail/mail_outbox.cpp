/*
 * Turns a mail into one text record and back, and keeps such records as files in an outbox. A
 * record is a magic line, "key: value" lines, an empty line and then the message bytes unchanged.
 * Listing and resending both parse the stored record, and on a resend the delivery's result tells
 * the outbox how the file fared.
 */
#include "mail/mail_outbox.h"

#include "store/data_dir.h"
#include "store/text.h"

#include <chrono>
#include <cstdlib>

namespace valmorka {

namespace {

constexpr std::string_view kMagic = "VALMORKA-POSTA-1\r\n";

// A line break inside an address or subject would otherwise start a new record line, or end the
// header early.
std::string oneLine(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

int64_t nowUtc() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

std::string mailRecord(const OutgoingMail& mail, const std::string& subject, int64_t keptAt) {
    std::string out(kMagic);
    out += "Odesilatel: " + oneLine(mail.senderAddress) + "\r\n";
    for (const auto& r : mail.recipients)
        out += "Prijemce: " + oneLine(r) + "\r\n";
    out += "Predmet: " + oneLine(subject) + "\r\n";
    out += "Ulozeno: " + std::to_string(keptAt) + "\r\n\r\n";
    // The message needs no escaping: the parser stops at the first empty line and takes all that
    // follows as it is.
    return out + mail.bytes;
}

std::optional<WaitingMail> parseMailRecord(std::string_view bytes) {
    if (!bytes.starts_with(kMagic)) return std::nullopt;
    WaitingMail w;
    size_t at = kMagic.size();
    for (;;) {
        const size_t end = bytes.find("\r\n", at);
        // A record cut off before its empty line is rejected whole.
        if (end == std::string_view::npos) return std::nullopt;
        const std::string_view line = bytes.substr(at, end - at);
        at = end + 2;
        if (line.empty()) break;
        // Splits at the first ": " only, so "Predmet: Re: zbozi" gives the value "Re: zbozi".
        const size_t colon = line.find(": ");
        if (colon == std::string_view::npos) return std::nullopt;
        const std::string_view key = line.substr(0, colon);
        const std::string value(line.substr(colon + 2));
        // A recipient line may repeat, one for each address; an unknown key is passed over.
        if (key == "Odesilatel")
            w.mail.senderAddress = value;
        else if (key == "Prijemce")
            w.mail.recipients.push_back(value);
        else if (key == "Predmet")
            w.subject = value;
        else if (key == "Ulozeno")
            w.keptAt = std::strtoll(value.c_str(), nullptr, 10);
    }
    // Without a sender and a recipient there is no envelope to send with.
    if (w.mail.senderAddress.empty() || w.mail.recipients.empty()) return std::nullopt;
    w.mail.bytes.assign(bytes.substr(at));
    w.readable = true;
    return w;
}

MailOutbox::MailOutbox(const DataDir& dataDir) : m_outbox(dataDir, std::string(kOutboxRoot) + "/Posta") {}

void MailOutbox::keep(const OutgoingMail& mail, const std::string& subject) const {
    m_outbox.add(mailRecord(mail, subject, nowUtc()));
}

std::vector<WaitingMail> MailOutbox::list() const {
    std::vector<WaitingMail> out;
    for (const auto& file : m_outbox.waiting()) {
        const auto bytes = m_outbox.read(file);
        // A file that cannot be read or parsed still gets an entry, with readable left false, so
        // the list shows every waiting file.
        WaitingMail w = (bytes ? parseMailRecord(*bytes) : std::nullopt).value_or(WaitingMail{});
        w.file = file;
        out.push_back(std::move(w));
    }
    return out;
}

Outbox::Round MailOutbox::resend(const MailTransport& transport, size_t limit, bool stopAtFailure,
                                 std::vector<Attempt>* tries) const {
    // A second caller returns at once with an empty round, so two rounds of this object never send
    // the same file twice.
    const std::unique_lock lock(m_round, std::try_to_lock);
    if (!lock.owns_lock()) return {};
    return m_outbox.send(
        [&](const std::filesystem::path&, const std::string& bytes) {
            const auto w = parseMailRecord(bytes);
            // A damaged record cannot go; it waits for whoever looks at the queue.
            if (!w) return Outbox::Delivery::Skipped;
            bool refusedForGood = false;
            const auto failure = deliverMail(transport, w->mail, mailTimeouts(), nullptr, &refusedForGood);
            if (tries) tries->push_back({w->subject, w->mail.recipients, failure});
            if (!failure) return Outbox::Delivery::Confirmed;
            // A server that refuses this one mail may still take the others.
            return refusedForGood ? Outbox::Delivery::Skipped : Outbox::Delivery::Failed;
        },
        limit, stopAtFailure);
}

std::string MailOutbox::tillNotice(size_t waiting) {
    if (waiting == 0) return {};
    return "Neodeslané e-maily: " + std::to_string(waiting) + " (odešlou se později)";
}

} // namespace valmorka
