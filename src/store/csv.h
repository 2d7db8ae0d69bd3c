#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace valmorka {

// How the files of one kind separate, quote and end their fields. A field in double quotes may hold
// the separator and quotes (doubled); what stands between the closing quote and the separator still
// belongs to the field.
struct CsvDialect {
    char separator = ';';
    // Every field, the last included, is followed by the separator, so a final separator ends the last
    // field rather than starting an empty one.
    bool terminated = false;
    // Blanks around a field, outside its quotes, are not part of it.
    bool trimBlanks = true;
    // A quoted field may hold line breaks; otherwise every line is a record of its own.
    bool multiLineFields = true;
    // An empty line is no record; otherwise it is a record without fields.
    bool skipBlankLines = true;
    // A field holding a quote anywhere is written in quotes; otherwise only one that starts with one.
    bool quoteEveryQuote = true;
};

// The price list of cards: quoted fields as spreadsheets write them, blanks trimmed.
inline constexpr CsvDialect kPriceListCsv{};
// The report files: every field followed by ";", nothing trimmed, one line a record.
inline constexpr CsvDialect kReportCsv{';', true, false, false, false, false};

struct CsvRecord {
    size_t line; // where the record starts, counted from 1
    std::vector<std::string> fields;
    // The line of a quote that is never closed, 0 when there is none: no quote follows it, or the
    // one that would close it on a later line is followed by more text. Such a record ends with that
    // line (the quote and the rest of the line are its last field) and the records after it are read
    // from the next line on, rather than the rest of the file becoming one field.
    size_t unclosedQuote = 0;
};

// A text cell of a CSV file that people open in a spreadsheet: one that would start a formula or a
// link there (=, +, -, @, a tab or a carriage return first) gets a leading apostrophe, which the
// spreadsheet shows as text; a number, a negative amount with its unit too ("-7Kč"), stays as it is.
std::string spreadsheetText(std::string_view cell);
// The text spreadsheetText was given, from what it made of it.
std::string fromSpreadsheetText(std::string_view cell);

// Line ends are CR LF, LF or CR.
std::vector<CsvRecord> parseCsv(std::string_view text, const CsvDialect& dialect);
// One record without its line end; a field is quoted only where the dialect's reader needs it.
std::string formatCsvRecord(const std::vector<std::string>& fields, const CsvDialect& dialect);

} // namespace valmorka
