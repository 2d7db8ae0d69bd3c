/*
 * Keeps the moment of the last closing as one text value in a record file and converts between
 * that text and a LocalDateTime. Writing goes through shortDateTime and reading through
 * parseShortDateTime, so the parser has to keep accepting whatever the formatter produces. The
 * object holds nothing but the path, and each call works on the file afresh.
 */
#include "reports/closing_record.h"

#include "store/record_file.h"

namespace valmorka {

std::string shortDateTime(const LocalDateTime& moment) {
    return formatDateTime("d.m.yyyy H:nn:ss", moment);
}

std::optional<LocalDateTime> parseShortDateTime(std::string_view text) {
    size_t pos = 0;
    auto blanks = [&] {
        while (pos < text.size() && (text[pos] == ' ' || text[pos] == '\t'))
            ++pos;
    };
    // Takes at most maxDigits digits and leaves the rest for the next step: "123" with a limit of
    // 2 gives 12 and stops before the 3. The limit also keeps v far from overflowing an int.
    auto number = [&](size_t maxDigits) -> std::optional<int> {
        const size_t start = pos;
        int v = 0;
        while (pos < text.size() && pos - start < maxDigits && text[pos] >= '0' && text[pos] <= '9')
            v = v * 10 + (text[pos++] - '0');
        if (pos == start) return std::nullopt;
        return v;
    };
    auto separator = [&](char c) {
        if (pos < text.size() && text[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    };
    LocalDateTime t;
    blanks();
    const auto d = number(2);
    if (!d || !separator('.')) return std::nullopt;
    const auto m = number(2);
    if (!m || !separator('.')) return std::nullopt;
    const auto y = number(4);
    if (!y) return std::nullopt;
    t.day = *d;
    t.month = *m;
    t.year = *y;
    blanks();
    // A text that ends after the year is complete; the time fields then keep the defaults of
    // LocalDateTime.
    if (pos < text.size()) {
        const auto h = number(2);
        if (!h || !separator(':')) return std::nullopt;
        const auto mi = number(2);
        if (!mi) return std::nullopt;
        t.hour = *h;
        t.minute = *mi;
        if (separator(':')) {
            const auto s = number(2);
            if (!s) return std::nullopt;
            t.second = *s;
        }
        blanks();
        if (pos != text.size()) return std::nullopt;
    }
    if (t.month < 1 || t.month > 12 || t.day < 1 || t.hour > 23 || t.minute > 59 || t.second > 59)
        return std::nullopt;
    // The day must exist in its month.
    int year = 0, month = 0, day = 0;
    // A day beyond the end of its month runs over on the way through the day count: 30.2.2017
    // comes back as 2.3.2017, which no longer matches.
    civilFromDays(daysFromCivil(t.year, t.month, t.day), year, month, day);
    if (day != t.day || month != t.month) return std::nullopt;
    return t;
}

ClosingRecord::ClosingRecord(const DataDir& dataDir) : m_path(dataDir.file("Uzaverky.dat")) {}

LocalDateTime ClosingRecord::previous(const LocalDateTime& fallback) const {
    const auto text = RecordFile(m_path).value("Global", "Predchozi");
    if (!text) return fallback;
    return parseShortDateTime(*text).value_or(fallback);
}

void ClosingRecord::record(const LocalDateTime& moment, FileCommit* commit) const {
    RecordFile(m_path).edit(
        [&](RecordDocument& doc) { doc.writeText("Global", "Predchozi", shortDateTime(moment)); }, commit);
}

} // namespace valmorka
