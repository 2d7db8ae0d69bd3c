#include "reports/table_export.h"

#include "store/atomic_file.h"
#include "store/csv.h"
#include "store/encoding.h"
#include "store/text.h"

#include <algorithm>

namespace valmorka {

namespace {

// Where an export is made: a string, or a staged file filled in chunks of about a megabyte, so that
// a year's copies (hundreds of megabytes) are never held whole. Chunks end with rows, whose ends
// are ASCII: each converts to Windows-1250 by itself as the whole text would.
class ExportSink {
public:
    explicit ExportSink(StagedWrite* file = nullptr) : m_file(file) {}
    std::string out;
    bool toCp1250 = false;

    void rowDone() {
        if (m_file && out.size() >= kChunk) spill();
    }
    // The string's export, or the rest of the file's.
    std::string finish() {
        if (m_file) {
            spill();
            return {};
        }
        if (toCp1250) utf8ToCp1250InPlace(out);
        return std::move(out);
    }

private:
    static constexpr size_t kChunk = 1 << 20;
    void spill() {
        if (toCp1250) utf8ToCp1250InPlace(out);
        m_file->writeAt(m_offset, out);
        m_offset += out.size();
        out.clear();
    }
    StagedWrite* m_file;
    uint64_t m_offset = 0;
};

bool csvNeedsQuotes(std::string_view f) {
    if (f.empty()) return false;
    if (f.front() == ' ' || f.back() == ' ' || f.front() == '\t' || f.back() == '\t') return true;
    return f.find_first_of(";\"\r\n") != std::string_view::npos;
}

void appendCsvField(std::string& out, std::string_view cell) {
    const std::string safe = spreadsheetText(cell);
    const std::string_view f = safe;
    if (!csvNeedsQuotes(f)) {
        out += f;
        return;
    }
    out += '"';
    for (char c : f) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
}

void appendCsvRow(std::string& out, const std::vector<std::string>& cells, size_t columns) {
    for (size_t i = 0; i < columns; ++i) {
        if (i) out += ';';
        if (i < cells.size()) appendCsvField(out, cells[i]);
    }
    out += "\r\n";
}

// RTF text of one cell: control characters of RTF escaped, everything outside ASCII as \uN (UTF-16
// code units as signed 16-bit numbers) followed by the letter's Windows-1250 byte (\'xx) for readers
// that take the fallback, "?" (\'3f) only for a letter that code page lacks.
void appendRtfText(std::string& out, std::string_view text) {
    size_t pos = 0;
    while (pos < text.size()) {
        const unsigned char b = static_cast<unsigned char>(text[pos]);
        if (b < 0x80) {
            ++pos;
            if (b == '\\' || b == '{' || b == '}') {
                out += '\\';
                out += static_cast<char>(b);
            } else if (b == '\t') {
                out += "\\tab ";
            } else if (b >= 0x20) {
                out += static_cast<char>(b);
            }
            continue;
        }
        char32_t cp = nextCodePoint(text, pos);
        auto unit = [&out](unsigned u, int fallback) {
            static constexpr char kHex[] = "0123456789abcdef";
            out += "\\u";
            out += std::to_string(static_cast<int16_t>(static_cast<uint16_t>(u)));
            // "?" where the code page lacks the letter, written as a byte too: a literal "?" makes
            // unrtf drop the character after it.
            if (fallback < 0) fallback = '?';
            out += "\\'";
            out += kHex[fallback >> 4];
            out += kHex[fallback & 15];
        };
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10), -1);
            unit(0xDC00 + (cp & 0x3FF), -1);
        } else {
            unit(cp, cp1250ByteOf(cp));
        }
    }
}

} // namespace

namespace {

void csvTo(const Table& table, ExportSink& sink) {
    const size_t columns = table.columnCount();
    // Windows-1250 unless a cell holds a character it lacks: what stands between the cells (and the
    // apostrophe of a guarded one) is ASCII.
    auto fits = [columns](const std::vector<std::string>& cells) {
        for (size_t i = 0; i < columns && i < cells.size(); ++i) {
            if (!fitsCp1250(cells[i])) return false;
        }
        return true;
    };
    sink.toCp1250 = fits(table.header) && std::all_of(table.rows.begin(), table.rows.end(), fits);
    if (!sink.toCp1250) sink.out = "\xEF\xBB\xBF";
    appendCsvRow(sink.out, table.header, columns);
    for (const auto& row : table.rows) {
        appendCsvRow(sink.out, row, columns);
        sink.rowDone();
    }
}

} // namespace

std::string tableCsv(const Table& table) {
    ExportSink sink;
    sink.out.reserve(64 * (table.rows.size() + 1));
    csvTo(table, sink);
    return sink.finish();
}

namespace {

void rtfTo(const Table& table, ExportSink& sink) {
    std::string& out = sink.out;
    const size_t columns = std::max<size_t>(table.columnCount(), 1);
    // Column widths from the longest text, within what a page can take.
    std::vector<size_t> chars(columns, 2);
    auto measure = [&chars](const std::vector<std::string>& cells) {
        for (size_t i = 0; i < cells.size() && i < chars.size(); ++i)
            chars[i] = std::max(chars[i], codePointCount(cells[i]));
    };
    measure(table.header);
    for (const auto& row : table.rows)
        measure(row);
    constexpr int kTwipsPerChar = 110; // 9-point Arial
    constexpr int kMaxColumn = 4800;
    // The borders once per row, for every cell of it: a month's movement stays small enough to mail.
    std::string rowDefinition = "\\trowd\\trgaph60\\trleft0\\trbrdrt\\brdrs\\brdrw10\\trbrdrl\\brdrs\\brdrw10"
                                "\\trbrdrb\\brdrs\\brdrw10\\trbrdrr\\brdrs\\brdrw10\\trbrdrh\\brdrs\\brdrw10"
                                "\\trbrdrv\\brdrs\\brdrw10";
    std::string headerDefinition = rowDefinition + "\\trhdr";
    int right = 0;
    for (size_t i = 0; i < columns; ++i) {
        right += std::clamp(static_cast<int>(chars[i]) * kTwipsPerChar + 240, 500, kMaxColumn);
        rowDefinition += "\\cellx" + std::to_string(right);
        headerDefinition += "\\clbrdrb\\brdrs\\brdrw15\\cellx" + std::to_string(right);
    }
    // Wider than a portrait page: landscape.
    const bool landscape = right > 9638;
    out = "{\\rtf1\\ansi\\ansicpg1250\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset238 Arial;}}";
    out += landscape ? "\\paperw16838\\paperh11906\\landscape" : "\\paperw11906\\paperh16838";
    out += "\\margl850\\margr850\\margt850\\margb850\\f0\\fs18\r\n";

    // A row's paragraphs share \pard\intbl; each cell sets only its alignment.
    auto appendRow = [&](const std::vector<std::string>& cells, bool header) {
        out += header ? headerDefinition : rowDefinition;
        out += "\r\n\\pard\\intbl";
        for (size_t i = 0; i < columns; ++i) {
            const bool number = !header && table.kind(i) == CellKind::Number;
            out += number ? "\\qr " : "\\ql ";
            if (header) out += "{\\b ";
            if (i < cells.size()) appendRtfText(out, cells[i]);
            if (header) out += '}';
            out += "\\cell";
        }
        out += "\\row\r\n";
    };
    appendRow(table.header, true);
    for (const auto& row : table.rows) {
        appendRow(row, false);
        sink.rowDone();
    }
    out += "\\pard\\par}\r\n";
}

} // namespace

std::string tableRtf(const Table& table) {
    ExportSink sink;
    rtfTo(table, sink);
    return sink.finish();
}

std::string exportBytes(const Table& table, ExportFormat format) {
    switch (format) {
    case ExportFormat::Csv:
        return tableCsv(table);
    case ExportFormat::Xls:
        return tableXls(table);
    case ExportFormat::Rtf:
        return tableRtf(table);
    }
    return {};
}

void writeExport(const std::filesystem::path& file, const Table& table, ExportFormat format) {
    StagedFile staged(file, [&table, format](StagedWrite& out) {
        if (format == ExportFormat::Xls) {
            writeXls(table, out);
            return;
        }
        ExportSink sink(&out);
        if (format == ExportFormat::Csv)
            csvTo(table, sink);
        else
            rtfTo(table, sink);
        sink.finish();
    });
    staged.install();
    syncDirectory(file.has_parent_path() ? file.parent_path() : std::filesystem::path("."));
}

} // namespace valmorka
