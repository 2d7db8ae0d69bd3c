/*
 * Turns separated text into records and fields and back, and guards single cells against being
 * taken for formulas by a spreadsheet. Parser and formatter read the same dialect flags, so a rule
 * changed on one side needs its counterpart on the other. The parser makes one forward pass,
 * stepping back only when a quoted field turns out never to be closed. The spreadsheet functions
 * work on a cell's text alone; neither the parser nor the formatter calls them.
 */
#include "store/csv.h"

#include "store/text.h"

namespace valmorka {

namespace {

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

bool endsRecord(char c) {
    return c == '\r' || c == '\n';
}

} // namespace

// Each turn of the outer loop builds one record, each turn of the inner loop one field; both move
// the shared cursor `i`. Empty text gives no records.
std::vector<CsvRecord> parseCsv(std::string_view t, const CsvDialect& d) {
    std::vector<CsvRecord> records;
    const size_t n = t.size();
    const auto until = [&](size_t from) {
        size_t i = from;
        while (i < n && t[i] != d.separator && !endsRecord(t[i]))
            ++i;
        return i;
    };
    const auto cut = [&](size_t from, size_t to) {
        const std::string_view s = t.substr(from, to - from);
        return std::string(d.trimBlanks ? trimBlanks(s) : s);
    };
    size_t i = 0;
    size_t line = 1;
    while (i < n) {
        CsvRecord record{line, {}};
        // These tell an empty line from one holding only "" or a lone separator, whose fields are
        // empty as well.
        bool anyQuoted = false;
        bool anySeparator = false;
        for (;;) {
            std::string field;
            size_t j = i;
            // Only `j` passes the blanks, so an unquoted field still starts at `i` and leaves its
            // trimming to `cut`.
            if (d.trimBlanks) {
                while (j < n && isBlank(t[j]))
                    ++j;
            }
            if (j < n && t[j] == '"') {
                anyQuoted = true;
                const size_t quoteLine = line;
                bool closed = false;
                i = j + 1;
                while (i < n) {
                    const char c = t[i];
                    if (c == '"') {
                        if (i + 1 < n && t[i + 1] == '"') {
                            field += '"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        closed = true;
                        break;
                    }
                    if (endsRecord(c)) {
                        if (!d.multiLineFields) break;
                        // A CR followed by LF is not counted here, because the LF is counted on
                        // the next turn; the pair is one line.
                        if (c == '\n' || !(i + 1 < n && t[i + 1] == '\n')) ++line;
                    }
                    field += c;
                    ++i;
                }
                if (closed && line > quoteLine) {
                    // A quote closing a field over several lines ends it, as every writer does: a
                    // quote followed by more text belongs to another field, and this one was never
                    // closed.
                    size_t k = i;
                    while (k < n && isBlank(t[k]))
                        ++k;
                    closed = k >= n || t[k] == d.separator || endsRecord(t[k]);
                }
                // The text is cut from `j`, so it keeps its opening quote: a field "ab with no
                // closing quote gives those three characters, and separators later on that line
                // stay inside it. Going back to `j` and `quoteLine` lets the lines swallowed
                // meanwhile be parsed as records of their own.
                if (!closed && d.multiLineFields) {
                    // Never closed: the field is the rest of the quote's line, and the next record
                    // starts on the line after it.
                    line = quoteLine;
                    size_t end = j;
                    while (end < n && !endsRecord(t[end]))
                        ++end;
                    record.fields.push_back(cut(j, end));
                    record.unclosedQuote = quoteLine;
                    i = end;
                    if (i < n) {
                        if (t[i] == '\r' && i + 1 < n && t[i + 1] == '\n') ++i;
                        ++i;
                        ++line;
                    }
                    break;
                }
                // Text between the closing quote and the separator is joined to the field: "ab"cd
                // gives abcd.
                const size_t rest = i;
                i = until(rest);
                field += cut(rest, i);
            } else {
                const size_t start = i;
                i = until(start);
                field = cut(start, i);
            }
            record.fields.push_back(std::move(field));
            if (i < n && t[i] == d.separator) {
                ++i;
                anySeparator = true;
                // With `terminated`, a;b; is two fields; without it the last separator opens a
                // third, empty one.
                if (d.terminated && (i >= n || endsRecord(t[i]))) {
                    // the separator that ends the last field
                } else {
                    continue;
                }
            }
            if (i < n && endsRecord(t[i])) {
                if (t[i] == '\r' && i + 1 < n && t[i + 1] == '\n') ++i;
                ++i;
                ++line;
            }
            break;
        }
        // With `trimBlanks` a line of spaces counts as blank too. When blank lines are kept, the
        // record has no fields rather than one empty field, and still carries its line number.
        const bool blankLine =
            !anyQuoted && !anySeparator && record.fields.size() == 1 && record.fields[0].empty();
        if (blankLine) {
            if (d.skipBlankLines) continue;
            record.fields.clear();
        }
        records.push_back(std::move(record));
    }
    return records;
}

// Returns the record without a line end.
std::string formatCsvRecord(const std::vector<std::string>& fields, const CsvDialect& d) {
    std::string out;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i && !d.terminated) out += d.separator;
        const std::string& f = fields[i];
        // Quotes go where the parser would otherwise read the field differently: it would split at
        // a separator, take a leading quote as an opening one, end the record at a line break or
        // trim the outer blanks.
        const bool needsQuotes =
            f.find(d.separator) != std::string::npos ||
            (d.quoteEveryQuote ? f.find('"') != std::string::npos : f.starts_with('"')) ||
            (d.multiLineFields && f.find_first_of("\r\n") != std::string::npos) ||
            (d.trimBlanks && !f.empty() && (isBlank(f.front()) || isBlank(f.back())));
        if (needsQuotes) {
            out += '"';
            for (char c : f) {
                if (c == '"') out += '"';
                out += c;
            }
            out += '"';
        } else {
            out += f;
        }
        if (d.terminated) out += d.separator;
    }
    return out;
}

namespace {

bool startsFormula(std::string_view cell) {
    return !cell.empty() && std::string_view("=+-@\t\r").find(cell.front()) != std::string_view::npos;
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// A figure, perhaps with a sign, a decimal comma or point and a unit of letters ("-7Kč", "+5", "12,5%").
bool isFigure(std::string_view cell) {
    size_t i = 0;
    if (i < cell.size() && (cell[i] == '-' || cell[i] == '+')) ++i;
    const size_t digitsFrom = i;
    while (i < cell.size() && isDigit(cell[i]))
        ++i;
    if (i == digitsFrom) return false;
    if (i < cell.size() && (cell[i] == ',' || cell[i] == '.')) {
        ++i;
        const size_t decimals = i;
        while (i < cell.size() && isDigit(cell[i]))
            ++i;
        if (i == decimals) return false;
    }
    // Bytes from 0x80 up pass as parts of letters such as č. An operator or a digit after the unit
    // does not, so -7+A1 is no figure.
    for (; i < cell.size(); ++i) {
        const auto c = static_cast<unsigned char>(cell[i]);
        if (!(c >= 0x80 || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '%')) return false;
    }
    return true;
}

// Whether the cell gets the apostrophe: it would start a formula, or it is such a text with apostrophes
// of its own before it (one more keeps them all on the way back).
bool guarded(std::string_view cell) {
    size_t apostrophes = 0;
    while (apostrophes < cell.size() && cell[apostrophes] == '\'')
        ++apostrophes;
    const std::string_view rest = cell.substr(apostrophes);
    // A plain -5 stays as it is, but '-5 is guarded and becomes ''-5.
    return startsFormula(rest) && (apostrophes > 0 || !isFigure(rest));
}

} // namespace

std::string spreadsheetText(std::string_view cell) {
    return guarded(cell) ? "'" + std::string(cell) : std::string(cell);
}

// Undoes `spreadsheetText`: an apostrophe is removed only if the text after it would have been
// given one. So '=A1 becomes =A1, while 'abc and '-5 keep theirs.
std::string fromSpreadsheetText(std::string_view cell) {
    if (cell.starts_with('\'') && guarded(cell.substr(1))) return std::string(cell.substr(1));
    return std::string(cell);
}

} // namespace valmorka
