#pragma once

#include <string>
#include <vector>

namespace valmorka {

// What a table cell holds, for outputs that keep the kind (a spreadsheet's numeric and date cells).
enum class CellKind {
    Text,
    Number,  // a decimal in the data files' format ("2,5", "-4,2", "3")
    DateTime // "dd.mm.yyyy hh:nn:ss"
};

// A table as a grid shows it: one header row, the data rows, and the kind of each column. Rows may
// have fewer cells than the header (the missing ones are empty) or more.
struct Table {
    std::vector<std::string> header;
    std::vector<CellKind> kinds; // per column; columns past its end are Text
    std::vector<std::vector<std::string>> rows;

    CellKind kind(size_t column) const { return column < kinds.size() ? kinds[column] : CellKind::Text; }
    size_t columnCount() const;
};

// Paginated output, laid out into pages by whoever prints it (preview, PDF, printer): a title and
// either a table or lines of text.
struct Document {
    std::string title;
    Table table;
    std::vector<std::string> lines; // used when the table has no header
};

} // namespace valmorka
