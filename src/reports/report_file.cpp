/*
 * Turns report lines into the stored text of the report files, and that text back into a grid.
 * ReportFile goes through the disk: write encodes the whole text at once, readTable decodes and
 * parses it. ReportText builds both sides together: add collects text and rows, spill converts the
 * text and writes it out, and finish closes the text and decides whether the collected grid can
 * stand or the text must be parsed after all. That decision rests on flags which add and spill
 * keep up to date line by line.
 */
#include "reports/report_file.h"

#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/csv.h"
#include "store/encoding.h"
#include "store/errors.h"
#include "store/text.h"

#include <algorithm>

namespace valmorka {

namespace {

using K = CellKind;

// reportInfo indexes this table by the enum's value, so the entries must stand in the order of
// Report. Each kinds list matches its header field for field: six for Goods, eight for Movement,
// seven for Sales.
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
    // The total is counted first, two bytes a line for CR LF, so that the appends below need no
    // reallocation.
    size_t size = text.size();
    for (const auto& l : lines)
        size += l.size() + 2;
    text.reserve(size);
    for (const auto& l : lines) {
        text += l;
        text += "\r\n";
    }
    // One encoding is chosen for the whole text, so a single name can turn every line of the file
    // into UTF-8.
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
    // The BOM goes into the returned copy only; the file keeps its bytes.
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
    // An empty text gives a grid that has its column kinds but neither header nor rows.
    if (lines.empty()) return table;
    table.header = std::move(lines[0].fields);
    table.rows.reserve(lines.size() - 1);
    for (size_t i = 1; i < lines.size(); ++i) {
        std::vector<std::string> row = std::move(lines[i].fields);
        // A record without fields still becomes a row, and needs a first cell to take the number.
        if (row.empty()) row.emplace_back();
        // Record 0 is the header, so i is already the row's number counted from 1. It replaces
        // whatever the file holds in that column.
        row[0] = std::to_string(i);
        table.rows.push_back(std::move(row));
    }
    return table;
}

namespace {

constexpr size_t kChunk = 1 << 20;

// The cast matters where char is signed: a byte such as 0xE8 would be negative there and never
// compare as 0x80 or more.
bool anyHigh(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

} // namespace

ReportText::ReportText(Report report, StagedWrite* file) : m_report(report), m_file(file) {
    const ReportInfo& info = reportInfo(report);
    m_text = info.header;
    m_text += "\r\n";
    m_fits = fitsCp1250(m_text);
    m_table.kinds = info.kinds;
    m_table.header = splitReportLine(info.header);
}

void ReportText::add(std::vector<std::string> fields) {
    // A line without fields is written as one empty field; finish then parses the text instead of
    // relying on the collected row.
    if (fields.empty()) {
        m_asFields = false;
        fields.emplace_back();
    }
    fields[0].clear();
    const std::string line = reportLine(fields);
    for (const std::string& f : fields) {
        if (f.find_first_of("\r\n") != std::string::npos) m_asFields = false;
    }
    // Once false, m_fits stays false, so later lines skip this test. m_valid matters only for a
    // UTF-8 text and is therefore checked only from the line that made it one.
    if (m_fits && !fitsCp1250(line)) m_fits = false;
    if (!m_fits && m_valid) m_valid = isValidUtf8(line);
    // Once the text needs UTF-8, what a file holds is remade from the grid at the end.
    if (m_fits || !m_file) {
        m_text += line;
        m_text += "\r\n";
        if (m_file && m_text.size() >= kChunk) spill();
    }
    // Counted before the row is added: the first line gets "1". The text line was made above,
    // while the field was still empty.
    fields[0] = std::to_string(m_table.rows.size() + 1);
    m_table.rows.push_back(std::move(fields));
}

// Chunks end with lines, whose ends are ASCII: each converts (and is checked) by itself as the whole
// text would be.
void ReportText::spill() {
    // Conversion comes first because the checks and the file offset below count converted bytes:
    // "Č" takes two bytes in UTF-8 but one in Windows-1250.
    utf8ToCp1250InPlace(m_text);
    if (anyHigh(m_text)) {
        m_high = true;
        // One invalid chunk settles it for the whole text, so the test stops there. Chunks of pure
        // ASCII are valid either way and are not tested.
        if (m_highValid) m_highValid = isValidUtf8(m_text);
    }
    if (m_file) {
        m_file->writeAt(m_written, m_text);
        m_written += m_text.size();
        m_text.clear();
    }
}

// Calls chunk with pieces of at least kChunk bytes and once more with the rest, which may be
// empty. The first field is cleared in a copy, since the grid keeps the line number there while
// the text leaves it empty.
template <class Chunk> void ReportText::remake(const Chunk& chunk) const {
    std::string text = reportInfo(m_report).header;
    text += "\r\n";
    std::vector<std::string> fields;
    for (const auto& row : m_table.rows) {
        fields = row;
        fields[0].clear();
        text += reportLine(fields);
        text += "\r\n";
        if (text.size() >= kChunk) {
            chunk(text);
            text.clear();
        }
    }
    chunk(text);
}

// Moves the text and the grid out, so the object is spent afterwards.
ReportText::Made ReportText::finish() && {
    Made made;
    if (m_fits) {
        // Without a file this only converts m_text in place and keeps it, ready to be handed over
        // below.
        spill();
    } else if (m_file) {
        // UTF-8 is never shorter than Windows-1250: the text written so far is covered whole.
        m_written = 0;
        remake([this](const std::string& text) {
            m_file->writeAt(m_written, text);
            m_written += text.size();
        });
    }
    // Windows-1250 bytes that happen to be valid UTF-8 are read back as UTF-8; invalid UTF-8 is read
    // back as Windows-1250.
    const bool exact = m_asFields && (m_fits ? !(m_high && m_highValid) : m_valid);
    if (!m_file) made.bytes = std::move(m_text);
    // The collected grid is used only when reading the bytes back would give the same cells.
    if (exact) {
        made.table = std::move(m_table);
        return made;
    }
    // The bytes are in the file by now, so the text is rebuilt in memory, encoded by the same rule
    // and parsed as a reader of the file would.
    if (m_file) {
        std::string text;
        remake([&text](const std::string& chunk) { text += chunk; });
        made.table = parseReportTable(encodeFileText(text, encodingForNewText(text)), m_report);
    } else {
        made.table = parseReportTable(made.bytes, m_report);
    }
    return made;
}

} // namespace valmorka
