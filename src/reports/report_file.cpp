#include "reports/report_file.h"

#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/csv.h"
#include "store/encoding.h"
#include "store/errors.h"

namespace valmorka {

namespace {

using K = CellKind;

const ReportInfo kReports[] = {
    {Report::Goods,
     "Grid.csv",
     "Grid",
     "ReportZbozi",
     "Report zboží:",
     "Č.:;EAN:;Jméno zboží:;Kusů:;Cena/ks:;Hodnota:",
     {K::Number, K::Text, K::Text, K::Number, K::Number, K::Number}},
    {Report::Movement,
     "Grid2.csv",
     "Grid2",
     "PohybZbozi",
     "Pohyb Zboží:",
     "Č.:;EAN:;Jméno zboží:;Datum a čas prodeje:;Kusů:;Cena:;Celkem:;Sazba DPH:",
     {K::Number, K::Text, K::Text, K::DateTime, K::Number, K::Number, K::Number, K::Text}},
    {Report::Sales,
     "Grid3.csv",
     "Grid3",
     "ReportTrzeb",
     "Report tržeb:",
     "Č.:;EAN:;Jméno zboží:;Kusů:;Cena ks:;Cena Celkem:;Sazba DPH:",
     {K::Number, K::Text, K::Text, K::Number, K::Number, K::Number, K::Text}},
    {Report::Stock,
     "Report.csv",
     "Report",
     "",
     "Report zboží:",
     "Č.:;EAN:;Jméno zboží:;Kusů:;Cena/ks:;Hodnota:",
     {K::Number, K::Text, K::Text, K::Number, K::Number, K::Number}},
};

} // namespace

const ReportInfo& reportInfo(Report report) {
    return kReports[static_cast<size_t>(report)];
}

std::string reportLine(const std::vector<std::string>& fields) {
    return formatCsvRecord(fields, kReportCsv);
}

std::vector<std::string> splitReportLine(std::string_view line) {
    auto records = parseCsv(line, kReportCsv);
    return records.empty() ? std::vector<std::string>{} : std::move(records.front().fields);
}

ReportFile::ReportFile(const std::filesystem::path& dataDir, Report report)
    : m_path(dataDir / reportInfo(report).fileName), m_report(report) {}

void ReportFile::write(const std::vector<std::string>& lines, FileCommit* commit) const {
    std::string text = reportInfo(m_report).header;
    text += "\r\n";
    size_t size = text.size();
    for (const auto& l : lines)
        size += l.size() + 2;
    text.reserve(size);
    for (const auto& l : lines) {
        text += l;
        text += "\r\n";
    }
    std::string bytes = encodeFileText(text, encodingForNewText(text));
    if (commit)
        commit->write(m_path, std::move(bytes));
    else
        replaceFileAtomically(m_path, bytes);
}

void ReportFile::remove() const {
    if (!removeFileDurably(m_path))
        throw InOutError("Nelze smazat soubor " + m_path.string() + ": " + writeFailureReason(errno));
}

std::optional<std::string> ReportFile::bytes() const {
    return readWholeFile(m_path);
}

std::optional<std::string> ReportFile::csvExport() const {
    auto b = bytes();
    if (b && decodeFileText(*b).encoding == FileEncoding::Utf8) b->insert(0, "\xEF\xBB\xBF");
    return b;
}

std::optional<Table> ReportFile::readTable() const {
    const auto b = bytes();
    if (!b) return std::nullopt;
    return parseReportTable(*b, m_report);
}

Table parseReportTable(std::string_view bytes, Report report) {
    Table table;
    table.kinds = reportInfo(report).kinds;
    std::vector<CsvRecord> lines = parseCsv(decodeFileText(bytes).text, kReportCsv);
    if (lines.empty()) return table;
    table.header = std::move(lines[0].fields);
    table.rows.reserve(lines.size() - 1);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> row = std::move(lines[i].fields);
        if (row.empty()) row.emplace_back();
        row[0] = std::to_string(i);
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace valmorka
