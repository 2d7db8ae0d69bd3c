/*
 * Keeps an account as a record document: a count under "Data" and one numbered section for each
 * line. Reading loads the document once, takes the payment, bounds the count with accountLineCount
 * and fills the lines key by key, with the caller's defaults for gaps. Changes run as callbacks of
 * RecordFile::edit on the loaded document, with the optional commit passed along. Because append,
 * replaceLines and clear take the present number of lines from accountLineCount, they must ask for
 * it before they write a new count.
 */
#include "store/account_file.h"

#include "store/commit.h"
#include "store/record_file.h"
#include "store/text.h"

#include <algorithm>

namespace valmorka {

namespace {

constexpr const char* kData = "Data";
constexpr const char* kPayment = "Platba";
constexpr const char* kCash = "Hotove";
constexpr const char* kCard = "Kartou";

// Sections are numbered from 1, so a caller with a zero-based index adds one first.
std::string lineSection(size_t i) {
    return "Data" + std::to_string(i);
}

// CR and LF each become a space, so a CRLF leaves two. A line break inside a value would end its
// key early in the text that lineText builds.
std::string singleLine(std::string s) {
    for (char& c : s) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return s;
}

// A line's section with its keys in the order they are written.
std::string lineText(size_t n, const AccountLine& line) {
    // For n = 2 and a quantity of one and a half, the text begins with [Data2] and then Kusu=1,5,
    // the form that parseAmount reads back.
    return "[" + lineSection(n) + "]\r\nKusu=" + formatAmount(line.Kusu) + "\r\nEAN=" + line.EAN +
           "\r\nJmeno=" + line.Jmeno + "\r\nCena=" + line.Cena + "\r\nDPH=" + std::to_string(line.DPH) +
           "\r\nDateTime=" + line.DateTime + "\r\n";
}

std::vector<std::string> lineSections(size_t count) {
    std::vector<std::string> sections;
    sections.reserve(count);
    for (size_t i = 1; i <= count; ++i)
        sections.push_back(lineSection(i));
    return sections;
}

} // namespace

// A price too large for an Amount gives the fallback as well, not an exception.
Amount AccountLine::storedPrice(Amount fallback) const {
    return parseAmount(Cena).value_or(fallback);
}

int32_t AccountLine::timeStamp(int32_t fallback) const {
    return parseProfileInteger(DateTime).value_or(fallback);
}

int32_t accountLineCount(const RecordDocument& account) {
    const int32_t stored = account.readInteger(kData, "Polozek", 0);
    if (stored <= 0) return 0;
    // The highest line section present: a missing section below it is a line with the reader's
    // defaults, as the count says, but none is made up above it.
    int64_t highest = 0;
    // With Polozek = 5 and the sections Data1 and Data3 the result is 3, and Data2 is listed with
    // defaults. With Polozek = 2 and the same sections it is 2.
    for (const std::string& name : account.sectionNames()) {
        // The length test leaves out "Data" itself, which holds the count and is no line.
        if (name.size() <= 4 || !equalsIgnoreCase(std::string_view(name).substr(0, 4), kData)) continue;
        int64_t i = 0;
        // Reading stops once i passes the stored count, since the result is capped there anyway.
        // This also keeps a very long number from overflowing i.
        for (size_t k = 4; k < name.size() && i <= stored; ++k) {
            if (name[k] < '0' || name[k] > '9') {
                // A name such as Data1a is no line section and counts as 0.
                i = 0;
                break;
            }
            i = i * 10 + (name[k] - '0');
        }
        highest = std::max(highest, i);
    }
    return static_cast<int32_t>(std::min<int64_t>(stored, highest));
}

AccountFile::AccountFile(std::filesystem::path path) : m_path(std::move(path)) {}

AccountFile AccountFile::open(const DataDir& dataDir, std::string_view number) {
    return AccountFile(dataDir.file("Ucet" + std::string(number) + ".dat"));
}

bool AccountFile::exists() const {
    // Anything in the account's place counts: what is not a readable account is then named, not
    // taken for an empty one and written over.
    std::error_code ec;
    // symlink_status does not follow links, so a dangling link counts as present. So does a path
    // whose status cannot be read, as its type is then none and not not_found.
    return std::filesystem::symlink_status(m_path, ec).type() != std::filesystem::file_type::not_found;
}

namespace {

// Only a whole record counts: a payment with a key missing or unreadable is taken for none.
std::optional<Payment> readPayment(const RecordDocument& doc) {
    const auto method = doc.value(kPayment, "Zpusob");
    const auto received = doc.value(kPayment, "Prijato");
    const auto change = doc.value(kPayment, "Vraceno");
    if (!method || !received || !change) return std::nullopt;
    const auto r = parseAmount(*received);
    const auto c = parseAmount(*change);
    if (!r || !c) return std::nullopt;
    // The word is compared without regard to case. Anything but the two known words makes the
    // whole payment unread, so a method is never assumed.
    const bool card = equalsIgnoreCase(*method, kCard);
    if (!card && !equalsIgnoreCase(*method, kCash)) return std::nullopt;
    return Payment{card ? PaymentMethod::Card : PaymentMethod::Cash, *r, *c};
}

} // namespace

std::vector<AccountLine> AccountFile::lines(const AccountLine& defaults, bool figuresAsDefaults) const {
    std::optional<Payment> payment;
    return lines(defaults, figuresAsDefaults, payment);
}

std::vector<AccountLine> AccountFile::lines(const AccountLine& defaults, bool figuresAsDefaults,
                                            std::optional<Payment>& payment) const {
    std::vector<AccountLine> out;
    const RecordDocument doc = RecordFile(m_path).load();
    // Set before the early return below, so an account without lines still reports its payment.
    payment = readPayment(doc);
    const int32_t n = accountLineCount(doc);
    if (n == 0) return out;
    const RecordIndex index(doc);
    out.reserve(static_cast<size_t>(n));
    for (int32_t i = 1; i <= n; ++i) {
        const std::string section = lineSection(static_cast<size_t>(i));
        AccountLine line;
        if (figuresAsDefaults) {
            line.Kusu = index.readAmount(section, "Kusu", defaults.Kusu);
        } else if (auto kusu = index.value(section, "Kusu")) {
            // The sale range mirrored below zero, -100000 to 100000, so that a line may hold a
            // negative quantity.
            static const AmountRange kLineQuantity{"Kusu", -kQuantityRange.maximum, kQuantityRange.maximum};
            // The path and the section are joined, so the error names the very line to mend.
            line.Kusu = storedFigure(m_path.string() + " [" + section + "]", "Kusu", *kusu, &kLineQuantity);
        } else {
            line.Kusu = defaults.Kusu;
        }
        line.EAN = index.readText(section, "EAN", defaults.EAN);
        line.Jmeno = index.readText(section, "Jmeno", defaults.Jmeno);
        line.Cena = index.readText(section, "Cena", defaults.Cena);
        line.DPH = index.readInteger(section, "DPH", defaults.DPH);
        line.DateTime = index.readText(section, "DateTime", defaults.DateTime);
        out.push_back(std::move(line));
    }
    return out;
}

void AccountFile::append(const AccountLine& line, FileCommit* commit) const {
    RecordFile(m_path).edit(
        [&](RecordDocument& doc) {
            // The bounded count is used, not the stored one: with Polozek = 5 but only Data1 and
            // Data2 present, the new line becomes Data3 and Polozek drops to 3.
            const int32_t n = accountLineCount(doc) + 1;
            doc.writeInteger(kData, "Polozek", n);
            const std::string section = lineSection(static_cast<size_t>(n));
            // Such a section lies just above the stored count. Its keys are replaced, as appending
            // would give the file two sections of one name.
            if (doc.hasSection(section)) {
                doc.writeAmount(section, "Kusu", line.Kusu);
                doc.writeText(section, "EAN", line.EAN);
                doc.writeText(section, "Jmeno", line.Jmeno);
                doc.writeText(section, "Cena", line.Cena);
                doc.writeInteger(section, "DPH", line.DPH);
                doc.writeText(section, "DateTime", line.DateTime);
            } else {
                // The values go raw into the appended text, so a copy is stripped of line breaks
                // first.
                AccountLine clean = line;
                for (std::string* field : {&clean.EAN, &clean.Jmeno, &clean.Cena, &clean.DateTime})
                    *field = singleLine(std::move(*field));
                doc.appendLines(lineText(static_cast<size_t>(n), clean));
            }
        },
        commit);
}

void AccountFile::replaceLines(const std::vector<AccountLine>& lines, FileCommit* commit) const {
    // One replace of the whole account, so the lines never pass through staging copies on disk.
    std::string moved;
    // Numbers come from the position in the vector, so the sections have no gaps wherever the
    // lines came from.
    for (size_t i = 0; i < lines.size(); ++i)
        moved += lineText(i + 1, lines[i]);
    RecordFile(m_path).edit(
        [&](RecordDocument& doc) {
            // The old sections go first: erased after the append, the new ones of the same names
            // would go too.
            doc.eraseSections(lineSections(static_cast<size_t>(accountLineCount(doc))));
            doc.appendLines(moved);
            doc.writeInteger(kData, "Polozek", static_cast<int64_t>(lines.size()));
        },
        commit);
}

void AccountFile::clear(FileCommit* commit) const {
    RecordFile(m_path).edit(
        [&](RecordDocument& doc) {
            // The count must be read before Polozek is set to 0, or accountLineCount would give 0
            // and no section would be named for erasing.
            doc.eraseSections(lineSections(static_cast<size_t>(accountLineCount(doc))));
            doc.writeInteger(kData, "Polozek", 0);
        },
        commit);
}

void AccountFile::writePayment(const Payment& payment, FileCommit* commit) const {
    RecordFile(m_path).edit(
        [&](RecordDocument& doc) {
            // The three keys go in one edit, because readPayment takes a record that lacks one of
            // them for no payment.
            doc.writeText(kPayment, "Zpusob", payment.method == PaymentMethod::Card ? kCard : kCash);
            doc.writeAmount(kPayment, "Prijato", payment.received);
            doc.writeAmount(kPayment, "Vraceno", payment.change);
        },
        commit);
}

void AccountFile::writeEmpty(FileCommit* commit) const {
    if (!commit) {
        RecordFile(m_path).writeInteger(kData, "Polozek", 0);
        return;
    }
    // The file's content has gone to the archive in the same commit: the new one starts empty.
    RecordDocument doc;
    doc.writeInteger(kData, "Polozek", 0);
    commit->write(m_path, doc.serialize());
}

std::string AccountTotal::label() const {
    // A storno of an empty account still reads "-0Kč".
    if (negated && amount < Amount()) return formatAmount(-amount) + currency;
    return (negated ? "-" : "") + formatAmount(amount) + currency;
}

Amount AccountTotal::signedAmount() const {
    return negated ? -amount : amount;
}

} // namespace valmorka
