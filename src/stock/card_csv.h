#pragma once

#include "store/csv.h"
#include "store/data_dir.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace valmorka {

// A price list of cards: semicolon-separated, a header row, then one card a row with the columns
//   code; name; price; VAT slot; default quantity; stock; unit; text colour; face colour;
//   ask for quantity; preset category
// numbers with the decimal comma. Read as Windows-1250 or UTF-8; written as Windows-1250 (UTF-8 with a
// byte-order mark when a text needs more). A field in double quotes may hold semicolons, quotes
// (doubled) and blanks at its ends; unquoted fields are trimmed.
extern const char* const kCardCsvHeader;

struct ImportProblem {
    size_t line;
    std::string reason; // Czech
};

struct ImportReport {
    size_t created = 0;
    size_t updated = 0;
    std::vector<ImportProblem> problems;
};

// Creates or updates a card for every good row as the warehouse's save does (the ten keys in their
// order in one replace, the code appended to its preset category); a bad row is reported with its line
// and skipped. Category files are written once each, after the cards.
ImportReport importCards(const DataDir& dataDir, std::string_view fileBytes);

// Every card in directory order in the import format, so that importing the result changes nothing.
// A card with an unreadable colour is written with the default colour and named in `warnings`.
std::string exportCards(const DataDir& dataDir, std::vector<std::string>* warnings = nullptr);

} // namespace valmorka
