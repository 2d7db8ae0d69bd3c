#include "reports/report_file.h"

#include "store/atomic_file.h"
#include "store/encoding.h"
#include "store/list_file.h"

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

bool needsQuotes(std::string_view field) {
    return field.find(';') != std::string_view::npos || field.starts_with('"');
}

} // namespace

const ReportInfo& reportInfo(Report report) {
    return kReports[static_cast<size_t>(report)];
}

std::string reportLine(const std::vector<std::string>& fields) {
    std::string line;
    for (const auto& f : fields) {
        if (needsQuotes(f)) {
            line += '"';
            for (char c : f) {
                if (c == '"') line += '"';
                line += c;
            }
            line += '"';
        } else {
            line += f;
        }
        line += ';';
    }
    return line;
}

std::vector<std::string> splitReportLine(std::string_view line) {
    std::vector<std::string> fields;
    size_t pos = 0;
    while (pos < line.size()) {
        std::string field;
        if (line[pos] == '"') {
            ++pos;
            while (pos < line.size()) {
                if (line[pos] == '"') {
                    if (pos + 1 < line.size() && line[pos + 1] == '"') {
                        field += '"';
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                field += line[pos++];
            }
            // Anything between the closing quote and the separator belongs to the field too.
            const size_t end = line.find(';', pos);
            field.append(
                line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
            pos = end == std::string_view::npos ? line.size() : end + 1;
        } else {
            const size_t end = line.find(';', pos);
            field.assign(
                line.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
            pos = end == std::string_view::npos ? line.size() : end + 1;
        }
        fields.push_back(std::move(field));
    }
    return fields;
}

ReportFile::ReportFile(const std::filesystem::path& dataDir, Report report)
    : m_path(dataDir / reportInfo(report).fileName), m_report(report) {}

void ReportFile::write(const std::vector<std::string>& lines) const {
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
    replaceFileAtomically(m_path, encodeFileText(text, encodingForNewText(text)));
}

std::optional<std::string> ReportFile::bytes() const {
    return readWholeFile(m_path);
}

std::optional<Table> ReportFile::readTable() const {
    const auto b = bytes();
    if (!b) return std::nullopt;
    return parseReportTable(*b, m_report);
}

Table parseReportTable(std::string_view bytes, Report report) {
    Table table;
    table.kinds = reportInfo(report).kinds;
    const std::vector<std::string> lines = splitLines(decodeFileText(bytes).text);
    if (lines.empty()) return table;
    table.header = splitReportLine(lines[0]);
    table.rows.reserve(lines.size() - 1);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> row = splitReportLine(lines[i]);
        if (row.empty()) row.emplace_back();
        row[0] = std::to_string(i);
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace valmorka
