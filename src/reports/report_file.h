#pragma once

#include "ports/document.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace valmorka {

class FileCommit;

// The reports of the closing and stock report screens.
enum class Report { Goods, Movement, Sales, Stock };

struct ReportInfo {
    Report report;
    const char* fileName; // the report file in the data directory: "Grid.csv"
    const char* baseName; // the mail's export files: "Grid" + ".xls" / ".rtf"
    const char* copyName; // per-closing copies: "ReportZbozi"; empty for the stock report
    const char* title;    // the panel caption, also the printed title
    const char* header;   // the header line as written
    std::vector<CellKind> kinds;
};

const ReportInfo& reportInfo(Report report);

// One line of a report file (the kReportCsv dialect): every field followed by ";". A field that holds
// ";" or starts with a quote is quoted (quotes doubled), so that a name with a semicolon cannot shift
// the columns; every other field is written as it is.
std::string reportLine(const std::vector<std::string>& fields);
// The fields of one line, quotes removed; a final ";" ends the last field rather than starting one.
std::vector<std::string> splitReportLine(std::string_view line);

// A report file: semicolon-separated lines, the header first, CR LF line ends, Windows-1250 without BOM
// (UTF-8 only when a name holds characters Windows-1250 lacks). The one place that writes and reads
// Grid.csv, Grid2.csv, Grid3.csv and Report.csv.
class ReportFile {
public:
    ReportFile(const std::filesystem::path& dataDir, Report report);

    const std::filesystem::path& path() const { return m_path; }
    Report report() const { return m_report; }

    // Replaces the file with the header and `lines` (each made by reportLine) in one atomic write, or
    // as a part of `commit`.
    void write(const std::vector<std::string>& lines, FileCommit* commit = nullptr) const;
    // Clears the report text: the file is removed (a missing file is fine).
    void remove() const;
    // The report text as it stands in the file; nothing when there is no file.
    std::optional<std::string> bytes() const;
    // The CSV export of the report ("CSV Export", `report export … csv`): the file's text, with a
    // UTF-8 BOM in front when the file is UTF-8, so that a reader expecting the Czech ANSI code page
    // (Excel, LibreOffice's import dialog) takes it as UTF-8; nothing when there is no file.
    std::optional<std::string> csvExport() const;
    // The grid's cells: the header, then every data line with its first column numbered 1, 2, …
    // Nothing when there is no file.
    std::optional<Table> readTable() const;

private:
    std::filesystem::path m_path;
    Report m_report;
};

// The grid of a report text (the bytes of a report file).
Table parseReportTable(std::string_view bytes, Report report);

// A report file's bytes and its grid made together, line by line: the bytes are those ReportFile::write
// makes of the same lines, the grid the one readTable reads back from them. A year's movement is
// half a million lines: parsing them back would take longer than making them.
class StagedWrite;
class ReportText {
public:
    // The bytes are made in memory or, with `file`, written into it in chunks as the lines come: then
    // only the grid is held.
    explicit ReportText(Report report, StagedWrite* file = nullptr);

    // One line of the fields as reportLine takes them. The first is written empty; in the grid it is
    // the line's number.
    void add(std::vector<std::string> fields);

    struct Made {
        std::string bytes; // empty when they went into the file
        Table table;
    };
    Made finish() &&;

private:
    void spill();
    // The whole text again from the grid's rows, in UTF-8.
    template <class Chunk> void remake(const Chunk& chunk) const;

    Report m_report;
    StagedWrite* m_file;
    uint64_t m_written = 0;
    std::string m_text; // in memory: all of it; into a file: what is not written yet
    Table m_table;
    bool m_fits = true;  // Windows-1250 can hold the text
    bool m_valid = true; // the text is valid UTF-8
    // The Windows-1250 bytes so far: any above ASCII, all valid UTF-8 (such a file reads as UTF-8).
    bool m_high = false;
    bool m_highValid = true;
    // The grid holds the fields as they are: none breaks a line, which would split a row in the file.
    bool m_asFields = true;
};

} // namespace valmorka
