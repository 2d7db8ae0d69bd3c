/*
 * Composes a MIME message from a job and hands it to an SMTP server through libcurl; failure comes
 * back as a Czech sentence, success as no value. Addresses are checked first, then the message is
 * composed, then delivery makes one attempt and in one case a second without login. Envelope and
 * message bytes stay together in one value, so a failed mail can be kept and sent later unchanged.
 * A debug callback records the server dialogue, on which the error text, the second attempt and
 * the verdict on a final refusal depend.
 */
#include "mail/mail_sender.h"

#include "mail/mail_outbox.h"
#include "net/curl_handle.h"
#include "ports/background_work.h"
#include "store/atomic_file.h"
#include "store/base64.h"
#include "store/encoding.h"
#include "store/errors.h"
#include "store/list_file.h"
#include "store/text.h"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>

namespace valmorka {

namespace {

constexpr const char* kMailer = "Bralix";
// A server that takes or says nothing for a minute has gone; the whole delivery, the retry without
// login included, gets connecting plus that minute.
constexpr Timeouts kTimeouts{10000, 60000, 60000, 70000};
// The shop's own HTML around every message: a page of text, not a file of any size.
constexpr uint64_t kMaxHtmlPart = 1u << 20;

// A header value never gets a line of its own from what the caller passed.
std::string oneLine(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text)
        out += (c == '\r' || c == '\n' || c == '\t') ? ' ' : c;
    return out;
}

bool isPrintableAscii(std::string_view text) {
    // Control characters and every byte of a non-ASCII UTF-8 letter fail the test; an empty text
    // passes.
    for (const unsigned char c : text) {
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// RFC 2047 "B" words of at most 75 characters, each holding whole UTF-8 characters.
std::string encodedWords(std::string_view utf8, std::string_view separator) {
    // 45 bytes give 60 characters without padding, and with the 10 before and 2 after them a word
    // has 72, within the limit of 75.
    constexpr size_t kMaxBytes = 45; // 60 Base64 characters between "=?UTF-8?B?" and "?="
    std::string out;
    size_t pos = 0;
    while (pos < utf8.size()) {
        size_t end = pos;
        while (end < utf8.size()) {
            size_t next = end;
            // Moves past one whole character before the size is tested. With 44 bytes taken, a
            // two-byte letter would make 46, so it opens the next word instead of being cut in
            // half.
            nextCodePoint(utf8, next);
            if (next - pos > kMaxBytes) break;
            end = next;
        }
        // Mail readers drop the white space between neighbouring encoded words, so the separator
        // does not show up in the text.
        if (!out.empty()) out += separator;
        out += "=?UTF-8?B?" + base64Encode(utf8.substr(pos, end - pos)) + "?=";
        pos = end;
    }
    return out;
}

std::string headerText(std::string_view text) {
    const std::string line = oneLine(text);
    return isPrintableAscii(line) ? line : encodedWords(line, "\r\n ");
}

std::string displayName(std::string_view name) {
    const std::string line = oneLine(name);
    // Encoded words must stand outside quotes, where readers would not decode them, so this case
    // is settled before any quoting.
    if (!isPrintableAscii(line)) return encodedWords(line, " ");
    bool plain = true;
    // Letters, digits, spaces and the signs listed may stand unquoted. In "Novak, s.r.o." the
    // comma and the dots force quotes; a bare comma would split the address list.
    for (const char c : line) {
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != ' ' &&
            std::string_view("!#$%&'*+-/=?^_`{|}~").find(c) == std::string_view::npos)
            plain = false;
    }
    if (plain) return line;
    std::string quoted = "\"";
    for (const char c : line) {
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + "\"";
}

std::string mailbox(const std::string& name, const std::string& address) {
    const std::string shown = displayName(name);
    // An empty name stays empty through displayName, and the address then stands alone in its
    // brackets.
    return shown.empty() ? "<" + address + ">" : shown + " <" + address + ">";
}

// An address that can stand between angle brackets in an SMTP command and a header as it is.
bool isPlainAddress(std::string_view address) {
    if (address.empty() || address.size() > 254) return false;
    for (const unsigned char c : address) {
        if (c <= 0x20 || c == 0x7F ||
            std::string_view("<>,;()\"\\[]").find(static_cast<char>(c)) != std::string_view::npos)
            return false;
    }
    return true;
}

std::string dateHeader() {
    // The header needs these English names whatever the locale, so strftime is not used.
    static constexpr std::array<const char*, 7> days{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> months{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // The offset is in minutes and its sign is printed apart from its size: 7200 seconds give 120
    // and "+0200", -12600 give -210 and "-0330".
    const long offset = local.tm_gmtoff / 60;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s, %02d %s %04d %02d:%02d:%02d %c%02ld%02ld", days[local.tm_wday],
                  local.tm_mday, months[local.tm_mon], local.tm_year + 1900, local.tm_hour, local.tm_min,
                  local.tm_sec, offset < 0 ? '-' : '+', std::labs(offset) / 60, std::labs(offset) % 60);
    return buf;
}

std::string messageId(const std::string& senderAddress) {
    std::random_device rd;
    char id[40];
    // Three random numbers and the time in hexadecimal keep two mails of the same second apart.
    std::snprintf(id, sizeof id, "%08x%08x%08x.%lx", rd(), rd(), rd(), static_cast<long>(std::time(nullptr)));
    const auto at = senderAddress.rfind('@');
    // The part after the last "@" serves as the domain; an address without one gets a fixed name,
    // so the identifier keeps its left@right form.
    const std::string domain = at == std::string::npos ? "valmorka.invalid" : senderAddress.substr(at + 1);
    return "<" + std::string(id) + "@" + domain + ">";
}

// A text attachment names the charset its bytes are in, as the program reads them: a reader that
// guesses takes US-ASCII and loses every Czech letter.
std::string attachmentType(const std::filesystem::path& file, std::string_view bytes) {
    // Folding the case makes ".TXT" and ".txt" the same type.
    const std::string ext = foldCase(file.extension().string());
    std::string type;
    if (ext == ".txt")
        type = "text/plain";
    else if (ext == ".csv")
        type = "text/csv";
    else if (ext == ".htm" || ext == ".html")
        type = "text/html";
    else if (ext == ".pdf")
        return "application/pdf";
    else if (ext == ".rtf")
        return "application/rtf";
    else if (ext == ".xls")
        return "application/vnd.ms-excel";
    else
        return "application/octet-stream";
    // Only the text types get this far. For UTF-16 the label names no byte order, because the mark
    // at the start of the bytes tells it.
    switch (decodeFileText(bytes).encoding) {
    case FileEncoding::Utf8:
    case FileEncoding::Utf8Bom:
        return type + "; charset=utf-8";
    case FileEncoding::Utf16LeBom:
    case FileEncoding::Utf16BeBom:
        return type + "; charset=utf-16";
    case FileEncoding::Windows1250:
        break;
    }
    return type + "; charset=windows-1250";
}

// Quoted-printable (RFC 2045) of text whose lines end in LF or CR LF: CR LF line ends, lines of at
// most 76 characters, every byte outside printable ASCII, "=", a leading "." and blanks at a line's
// end encoded.
std::string quotedPrintable(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    size_t column = 0;
    const auto put = [&](std::string_view piece) {
        // 75 leaves room for the "=" of a soft line break, which makes 76. Pieces come whole, so
        // an encoded byte such as "=C5" is never split over two lines.
        if (column + piece.size() > 75) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    };
    for (size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        // The CR of a CR LF pair is skipped because the LF writes both; a CR standing alone goes
        // on and becomes "=0D".
        if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (c == '\n') {
            out += "\r\n";
            column = 0;
            continue;
        }
        // A blank before a line break or at the end of the text could be stripped on the way, so
        // "a " at a line's end is written "a=20".
        const bool lineEnd = i + 1 == text.size() || text[i + 1] == '\n' ||
                             (text[i + 1] == '\r' && i + 2 < text.size() && text[i + 2] == '\n');
        const bool plain = c >= 0x21 && c <= 0x7E && c != '=' && !(c == '.' && column == 0);
        if (plain || (c == ' ' && !lineEnd)) {
            put(std::string_view(text).substr(i, 1));
        } else {
            const char encoded[3] = {'=', kHex[c >> 4], kHex[c & 15]};
            put(std::string_view(encoded, 3));
        }
    }
    return out;
}

// Base64 in lines of 76 characters, each ending in CR LF.
std::string base64Lines(std::string_view bytes) {
    const std::string all = base64Encode(bytes);
    std::string out;
    // Room for two more characters for each full line, and for the line end of a last shorter one.
    out.reserve(all.size() + all.size() / 76 * 2 + 2);
    for (size_t at = 0; at < all.size(); at += 76) {
        // append() stops at the end of the string, so the last line may be shorter than 76.
        out.append(all, at, 76);
        out += "\r\n";
    }
    return out;
}

// filename="…" for a plain name, RFC 2231's filename*=utf-8''… for any other.
std::string fileNameParameter(const std::string& name) {
    // A space is not plain here either, so a name with one takes the extended form, as does an
    // empty name.
    bool plain = !name.empty();
    for (const unsigned char c : name)
        plain = plain && c > 0x20 && c < 0x7F && c != '"' && c != '\\';
    if (plain) return "filename=\"" + name + "\"";
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out = "filename*=utf-8''";
    // Each other byte becomes "%" and two hexadecimal digits: "Závěrka 1.pdf" gives
    // "Z%C3%A1v%C4%9Brka%201.pdf".
    for (const unsigned char c : oneLine(name)) {
        if (std::isalnum(c) ||
            std::string_view("!#$&+-.^_`|~").find(static_cast<char>(c)) != std::string_view::npos)
            out += static_cast<char>(c);
        else
            out += {'%', kHex[c >> 4], kHex[c & 15]};
    }
    return out;
}

std::string boundary() {
    std::random_device rd;
    char b[48];
    // "=_" never occurs in quoted-printable or Base64 text.
    std::snprintf(b, sizeof b, "=_valmorka_%08x%08x%08x", rd(), rd(), rd());
    return b;
}

// What the server last said, and to which command. Only the command word is kept: the lines after
// AUTH LOGIN carry the user name and password.
struct Dialogue {
    std::string command;
    // Zero from the moment a known command goes out until its complete reply has come.
    int replyCode = 0;
    std::string reply;
    // Bytes received after the last line feed, kept until the rest of their line arrives.
    std::string partial;
    // Tells a login the server refused from one that never began; deliverMail retries without
    // login only in the second case.
    bool loginSent = false;

    void heard(std::string_view chunk) {
        if (quitting) return;
        partial.append(chunk);
        size_t end;
        // A chunk may hold several lines or part of one, so only complete lines are taken out.
        while ((end = partial.find('\n')) != std::string::npos) {
            std::string line = partial.substr(0, end);
            partial.erase(0, end + 1);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (line.size() < 3) continue;
            // In SMTP "250-SIZE" announces more lines, while "250 OK" or a bare "250" is the last.
            // The code and text are published only then, with the lines joined by spaces.
            const bool last = line.size() == 3 || line[3] == ' ';
            pendingReply += (pendingReply.empty() ? "" : " ") + line;
            if (last) {
                replyCode = std::atoi(line.substr(0, 3).c_str());
                reply = std::move(pendingReply);
                // A moved-from string has no promised content, so it is emptied before the next
                // reply is gathered.
                pendingReply.clear();
            }
        }
    }
    void said(std::string_view chunk) {
        // 334 is the server asking for the next piece of the login. The line now going out is not
        // searched, so credentials are neither stored nor mistaken for a command.
        if (command == "AUTH" && replyCode == 334) return; // credentials
        const std::string_view word = chunk.substr(0, chunk.find_first_of(" :\r\n"));
        // The answer to QUIT must not hide the refusal that ended the dialogue.
        if (equalsIgnoreCase(word, "QUIT")) quitting = true;
        for (const char* known : {"EHLO", "HELO", "STARTTLS", "AUTH", "MAIL", "RCPT", "DATA"}) {
            if (equalsIgnoreCase(word, known)) {
                command = known;
                // If the connection drops before the answer, the reply to the previous command
                // must not count for this one.
                replyCode = 0;
                if (command == "AUTH") loginSent = true;
            }
        }
    }

private:
    std::string pendingReply;
    bool quitting = false;
};

int onDebug(CURL*, curl_infotype type, char* data, size_t size, void* user) {
    auto* dialogue = static_cast<Dialogue*>(user);
    // Only protocol lines in the two directions matter; message content and libcurl's own notes
    // arrive under other types, so a body line starting with "DATA" is not taken for a command.
    if (type == CURLINFO_HEADER_IN) dialogue->heard(std::string_view(data, size));
    if (type == CURLINFO_HEADER_OUT) dialogue->said(std::string_view(data, size));
    return 0;
}

std::string refusalText(const Dialogue& d) {
    // This general word stays when the server refuses before a known command was sent, for
    // instance in its very first line.
    std::string what = "příkaz";
    if (d.command == "MAIL")
        what = "odesílatele";
    else if (d.command == "RCPT")
        what = "příjemce";
    else if (d.command == "DATA")
        what = "zprávu";
    else if (d.command == "AUTH")
        what = "přihlášení";
    else if (d.command == "STARTTLS")
        what = "šifrování";
    else if (d.command == "EHLO" || d.command == "HELO")
        what = "pozdrav";
    return "Server odmítl " + what + ": " + peerText(d.reply);
}

struct Attempt {
    CURLcode code = CURLE_OK;
    Dialogue dialogue;
    std::string detail;
};

struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Upload {
    std::string_view bytes;
    size_t at = 0;
    static size_t read(char* buffer, size_t size, size_t count, void* user) {
        auto* u = static_cast<Upload*>(user);
        // At the end this is 0, which libcurl takes as the end of the message. The bytes are only
        // viewed, so the mail must outlive the transfer.
        const size_t n = std::min(size * count, u->bytes.size() - u->at);
        std::memcpy(buffer, u->bytes.data() + u->at, n);
        u->at += n;
        return n;
    }
};

Attempt attempt(const MailTransport& transport, const OutgoingMail& mail, const std::string& url,
                bool withLogin, const Timeouts& limits, TransferStop* stop) {
    // Declared before the handle and so destroyed after it: closing the connection can still call
    // the debug function, which writes into this dialogue.
    Attempt result;
    CurlHandle handle(transport.tls);
    CURL* c = handle.get();
    const MailAccount& account = transport.account;

    curl_easy_setopt(c, CURLOPT_URL, url.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // A password goes only over TLS, unless the shop allowed otherwise for a relay without it.
    const bool tlsRequired = withLogin && !account.allowPlainLogin;
    // With CURLUSESSL_ALL the transfer fails before the login if TLS cannot be had; CURLUSESSL_TRY
    // goes on without it. An smtps address uses TLS from the start in both cases.
    curl_easy_setopt(c, CURLOPT_USE_SSL, static_cast<long>(tlsRequired ? CURLUSESSL_ALL : CURLUSESSL_TRY));
    handle.applyTimeouts(limits);
    handle.stopWith(stop);
    // libcurl calls the debug function only in verbose mode, and with that function set it prints
    // nothing itself.
    curl_easy_setopt(c, CURLOPT_VERBOSE, 1L);
    curl_easy_setopt(c, CURLOPT_DEBUGFUNCTION, &onDebug);
    curl_easy_setopt(c, CURLOPT_DEBUGDATA, &result.dialogue);
    if (withLogin) {
        curl_easy_setopt(c, CURLOPT_USERNAME, account.userName.c_str());
        curl_easy_setopt(c, CURLOPT_PASSWORD, account.password.c_str());
        // Allows this one method. If the server offers only others, libcurl reports a denied login
        // without having sent AUTH, the case deliverMail looks for.
        curl_easy_setopt(c, CURLOPT_LOGIN_OPTIONS, "AUTH=LOGIN");
    }

    const std::string from = "<" + mail.senderAddress + ">";
    curl_easy_setopt(c, CURLOPT_MAIL_FROM, from.c_str());
    std::unique_ptr<curl_slist, SlistDeleter> rcpt;
    // libcurl keeps only a pointer to this list, so it has to live until the transfer has ended.
    for (const auto& r : mail.recipients)
        rcpt.reset(curl_slist_append(rcpt.release(), ("<" + r + ">").c_str()));
    curl_easy_setopt(c, CURLOPT_MAIL_RCPT, rcpt.get());

    // The message goes as it was composed; libcurl doubles a leading dot and ends the DATA.
    Upload upload{mail.bytes};
    curl_easy_setopt(c, CURLOPT_UPLOAD, 1L);
    curl_easy_setopt(c, CURLOPT_READFUNCTION, &Upload::read);
    curl_easy_setopt(c, CURLOPT_READDATA, &upload);
    // Knowing the size, libcurl can announce it to a server that supports this, which may then
    // refuse a message too large before receiving it.
    curl_easy_setopt(c, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(mail.bytes.size()));

    result.code = curl_easy_perform(c);
    // Fetched here because the handle is gone once this function returns.
    if (result.code != CURLE_OK) result.detail = handle.detail(result.code);
    return result;
}

std::string smtpHost(const std::string& server) {
    const std::string host(trimBlanks(server));
    // A bare IPv6 address gets its brackets.
    if (host.find(':') != std::string::npos && host.front() != '[') return "[" + host + "]";
    return host;
}

} // namespace

// Gives the first fault found as a sentence for the user, or nothing when all the addresses can be
// used.
std::optional<std::string> refusedAddresses(const std::string& senderAddress,
                                            const std::vector<std::string>& recipients) {
    if (!isPlainAddress(senderAddress)) return "Neplatná adresa odesílatele: " + oneLine(senderAddress);
    if (recipients.empty()) return "Není zadán žádný příjemce.";
    for (const auto& r : recipients) {
        if (!isPlainAddress(r)) return "Neplatná adresa příjemce: " + oneLine(r);
    }
    return std::nullopt;
}

OutgoingMail composeMail(const MailJob& job) {
    OutgoingMail mail{job.senderAddress, job.recipients, {}};
    std::string to;
    for (size_t i = 0; i < job.recipients.size(); ++i) {
        // Each further address goes on a folded line, whose leading space marks it as part of the
        // same header.
        if (!to.empty()) to += ",\r\n ";
        // Names match recipients by position and may be fewer; a recipient without one appears as
        // a bare address.
        to +=
            mailbox(i < job.recipientNames.size() ? job.recipientNames[i] : std::string(), job.recipients[i]);
    }
    const std::string sender = mailbox(job.senderName, job.senderAddress);
    // The outer boundary separates the text block from the attachments, the inner one its plain
    // and HTML forms. They must differ, or a reader could not tell which level ends.
    const std::string mixed = boundary();
    const std::string alternative = boundary();
    std::string& m = mail.bytes;
    for (const std::string& h :
         {"Date: " + dateHeader(), "From: " + sender, "Reply-To: " + sender, "To: " + to,
          "Subject: " + headerText(job.subject), "Message-ID: " + messageId(job.senderAddress),
          std::string("X-Mailer: ") + kMailer, std::string("MIME-Version: 1.0"),
          "Content-Type: multipart/mixed; boundary=\"" + mixed + "\""})
        m += h + "\r\n";
    m += "\r\n--" + mixed + "\r\nContent-Type: multipart/alternative; boundary=\"" + alternative +
         "\"\r\n\r\n";
    // The order matters: of several alternatives a reader shows the last it can handle, so HTML
    // comes after plain text.
    for (const auto& [type, text] : {std::pair<const char*, const std::string&>{"text/plain", job.plainText},
                                     std::pair<const char*, const std::string&>{"text/html", job.htmlText}}) {
        m += "--" + alternative + "\r\nContent-Type: " + type +
             "; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
             quotedPrintable(text) + "\r\n";
    }
    m += "--" + alternative + "--\r\n";
    // base64Lines ends its last line itself, so the next boundary already starts on a new line.
    const auto attach = [&](const std::string& name, std::string_view bytes) {
        m += "--" + mixed + "\r\nContent-Type: " + attachmentType(name, bytes) +
             "\r\nContent-Disposition: attachment; " + fileNameParameter(name) +
             "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64Lines(bytes);
    };
    for (const auto& file : job.attachments) {
        const auto bytes = readWholeFile(file);
        // Thrown so that a mail never goes out without a listed attachment; the callers turn it
        // into a failure text.
        if (!bytes) throw InOutError("Nelze přečíst přílohu " + file.string());
        const std::string name = file.filename().string();
        attach(name, *bytes);
    }
    for (const auto& data : job.attachedData)
        attach(data.fileName, data.bytes);
    m += "--" + mixed + "--\r\n";
    return mail;
}

// The outbox sends with these limits, since a kept mail carries no job of its own.
Timeouts mailTimeouts() {
    return kTimeouts;
}

std::optional<std::string> deliverMail(const MailTransport& transport, const OutgoingMail& mail,
                                       const Timeouts& limits, TransferStop* stop, bool* refusedForGood) {
    // Cleared first, so that every early return, such as one for a bad port, leaves it false.
    if (refusedForGood) *refusedForGood = false;
    try {
        const MailAccount& account = transport.account;
        const std::string host = smtpHost(account.server);
        if (host.empty()) return "Není nastaven SMTP server.";
        if (!isPlainHostName(host)) return "Neplatný název SMTP serveru: " + account.server;
        if (account.port < 1 || account.port > 65535)
            return "Neplatný port SMTP serveru: " + std::to_string(account.port);
        // A mail read back from the outbox comes here without the check made before composing, so
        // it is made again.
        if (auto refused = refusedAddresses(mail.senderAddress, mail.recipients)) return refused;

        // Port 465 speaks TLS from the first byte. Other ports begin in plain text and may switch
        // with STARTTLS, as attempt() sets it.
        const std::string url = std::string(account.port == 465 ? "smtps://" : "smtp://") + host + ":" +
                                std::to_string(account.port);
        const bool login = !account.userName.empty();
        if (login && account.passwordUnreadable)
            return "Uložené heslo nelze dešifrovat; zadejte je v nastavení znovu.";
        const auto started = std::chrono::steady_clock::now();
        Attempt a = attempt(transport, mail, url, login, limits, stop);
        // Offered AUTH, but not LOGIN: the message goes without authentication, as to a server that
        // offers none, in what is left of the delivery's time.
        if (login && a.code == CURLE_LOGIN_DENIED && !a.dialogue.loginSent) {
            const long spent = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                     std::chrono::steady_clock::now() - started)
                                                     .count());
            Timeouts rest = limits;
            // With 70000 ms in all and 4000 spent, 66000 remain. With 69500 spent the remaining
            // 500 are raised to 1000, and the connect limit is cut to 1000 to fit.
            rest.totalMs = std::max(1000L, limits.total() - spent);
            rest.connectMs = std::min(rest.connectMs, rest.totalMs);
            a = attempt(transport, mail, url, false, rest, stop);
        }
        if (a.code == CURLE_ABORTED_BY_CALLBACK || (stop && stop->requested()))
            return "Odesílání e-mailu bylo přerušeno.";
        if (a.code == CURLE_OK) return std::nullopt;
        // Tested before the reply code, or a server answering STARTTLS with 454 would be shown as
        // a plain refusal. The transfer stops before AUTH here, which is why the text can say the
        // password was not sent.
        if (login && !account.allowPlainLogin && a.code == CURLE_USE_SSL_FAILED) {
            std::string failure =
                "Server " + std::string(trimBlanks(account.server)) +
                " nenabízí šifrované spojení a přihlášení bez šifrování není povoleno (Nastavení, "
                "E-Mail: „Povolit přihlášení bez šifrování“). Heslo nebylo odesláno.";
            if (!a.detail.empty()) failure += "\n" + std::string(kTechnicalDetails) + peerText(a.detail);
            return failure;
        }
        // A lost connection leaves 0 or a positive code such as 250, and falls through to
        // libcurl's own error below.
        if (a.dialogue.replyCode >= 400) {
            // 5xx to the message itself (its sender, a recipient, its content) is final for this
            // message; a refused login or greeting is the server's, and is not.
            const std::string& c = a.dialogue.command;
            // 550 to RCPT is final, 450 to RCPT is not, and neither is 535 to AUTH. The outbox
            // passes over a finally refused mail and goes on to the next.
            if (refusedForGood)
                *refusedForGood = a.dialogue.replyCode >= 500 && (c == "MAIL" || c == "RCPT" || c == "DATA");
            return refusalText(a.dialogue);
        }
        // The Czech sentence first; libcurl's own (English) words follow on their own line, for the support.
        std::string failure =
            describeTransferError(a.code, std::string(trimBlanks(account.server)), account.port, "");
        if (!a.detail.empty()) failure += "\n" + std::string(kTechnicalDetails) + peerText(a.detail);
        return failure;
    } catch (const std::exception& e) {
        return std::string("Zprávu nelze odeslat: ") + e.what();
    }
}

std::optional<std::string> deliverMail(const MailJob& job, TransferStop* stop) {
    // Checked before the message is composed: its headers carry the addresses.
    if (auto refused = refusedAddresses(job.senderAddress, job.recipients)) return refused;
    try {
        // The inner call turns its own exceptions into text; the catch below is for composeMail,
        // which throws on an unreadable attachment.
        return deliverMail(job.transport, composeMail(job), job.limits, stop);
    } catch (const std::exception& e) {
        return std::string("Zprávu nelze odeslat: ") + e.what();
    }
}

std::string htmlWithHeaderAndFooter(const std::filesystem::path& htmlDir, const std::string& html) {
    std::string out;
    // When readListFile gives nothing for the header or the footer, that part is left out; without
    // both, the HTML is returned as it came.
    if (auto header = readListFile(htmlDir / "HTMLHlavicka.htm", kMaxHtmlPart)) out = joinLinesCrLf(*header);
    out += html;
    if (auto footer = readListFile(htmlDir / "HTMLPaticka.htm", kMaxHtmlPart)) out += joinLinesCrLf(*footer);
    return out;
}

// Sending does not empty these lists, so without this call the next mail would go to the same
// recipients. They are cleared together because names belong to recipients by position.
void MailSender::clearLists() {
    Prijemci.clear();
    JmenaPrijemcu.clear();
    Prilohy.clear();
}

bool MailSender::OdeslatEmail(const MailTransport& transport, const std::string& senderName,
                              const std::string& senderAddress, const std::string& subject,
                              const std::string& plainText, const std::string& htmlText, BackgroundWork* work,
                              bool keepIfFailed) {
    MailJob job;
    try {
        // Done before any delivery starts; a failure here ends the call with only the status set
        // and nothing kept.
        job.htmlText = htmlWithHeaderAndFooter(transport.htmlDir, htmlText);
    } catch (const std::exception& e) {
        StavEmailu = e.what();
        return false;
    }
    job.transport = transport;
    job.senderName = senderName;
    job.senderAddress = senderAddress;
    job.subject = subject;
    job.plainText = plainText;
    job.recipients = Prijemci;
    job.recipientNames = JmenaPrijemcu;
    for (const auto& entry : Prilohy) {
        std::error_code ec;
        // The error-code form does not throw; an entry that is no regular file is left out, while
        // one that cannot be read later makes composing fail.
        if (std::filesystem::is_regular_file(entry, ec)) job.attachments.emplace_back(entry);
    }

    std::optional<std::string> failure;
    std::string kept;
    // Null means there is no outbox: a failed mail is not kept and no waiting mail is sent.
    const MailOutbox* waiting = outbox;
    const auto deliver = [&](Progress&) {
        // A mail refused for its addresses is not kept, as each later try would fail the same way.
        if ((failure = refusedAddresses(job.senderAddress, job.recipients))) return;
        OutgoingMail mail;
        try {
            mail = composeMail(job);
        } catch (const std::exception& e) {
            failure = std::string("Zprávu nelze odeslat: ") + e.what();
            return;
        }
        failure = deliverMail(job.transport, mail, job.limits);
        if (!waiting) return;
        // Every failed delivery counts, a final refusal included, since deliverMail is not asked
        // here to tell them apart.
        if (failure && keepIfFailed) {
            try {
                waiting->keep(mail, job.subject);
                kept = "\nZpráva je uložena a odešle se znovu při příštím spuštění programu nebo po příštím "
                       "odeslaném e-mailu.";
            } catch (const std::exception& e) {
                // The delivery's own failure stays first in the status; this is only added after
                // it.
                kept = std::string("\nZprávu se nepodařilo ani uložit: ") + e.what();
            }
        } else if (!failure) {
            // The server takes mail again: what waited goes too, as long as it takes it.
            try {
                // Runs before deliver ends, so the limit also bounds the extra wait. What happens
                // to the older mails does not change this mail's success.
                waiting->resend(job.transport, kResendAfterSuccess, true);
            } catch (const std::exception&) {
                // A record that cannot be removed goes once more next time.
            }
        }
    };
    // deliver holds references to the locals above, and the status is built from them right after,
    // so run() must have finished it before returning.
    if (work)
        work->run(deliver);
    else
        InlineWork().run(deliver);
    StavEmailu = failure ? *failure + kept
                         : "OK: Příjemců: " + std::to_string(Prijemci.size()) +
                               " Příloh: " + std::to_string(Prilohy.size());
    return !failure;
}

} // namespace valmorka
