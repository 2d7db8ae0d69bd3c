#pragma once

#include "ports/document.h"

#include <filesystem>
#include <string>

namespace valmorka {

// Exports of a grid's cells: the header row, then the data rows as the grid shows them.

// Plain CSV: fields separated by ";", a field quoted (quotes doubled) only when it holds ";", a quote,
// a line break or blanks at either end; CR LF after every row; Windows-1250, or UTF-8 with BOM when a
// cell holds characters Windows-1250 lacks.
std::string tableCsv(const Table& table);

// An RTF document with one table, the header row bold and repeated on every page, numbers right-aligned;
// characters outside ASCII as \uN? escapes, so any reader shows Czech letters whatever its code page.
std::string tableRtf(const Table& table);

// An Excel 97–2003 workbook (BIFF8 in an OLE2 compound file): text cells in the shared string table,
// Number cells as numbers, DateTime cells as dates shown dd.mm.yyyy hh:mm:ss. A sheet holds at most
// 65,536 rows; longer tables go on to further sheets, each starting with the header row.
std::string tableXls(const Table& table);
// The same written into a staged file as it is made: besides the table, only the shared strings and a
// part of a sheet are held in memory.
class StagedWrite;
void writeXls(const Table& table, StagedWrite& file);

enum class ExportFormat { Csv, Xls, Rtf };
std::string exportBytes(const Table& table, ExportFormat format);
// Writes the export in one atomic replace; WriteError when it cannot.
void writeExport(const std::filesystem::path& file, const Table& table, ExportFormat format);

} // namespace valmorka
