#include "reports/table_export.h"

#include "store/date_time.h"
#include "store/decimal.h"
#include "store/errors.h"
#include "store/text.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <unordered_map>

// BIFF8 as Excel 97–2003 reads it: a workbook globals substream (fonts, formats, cell styles, the sheet
// directory and the shared strings) followed by one substream per sheet with its cells.

namespace valmorka {

namespace {

constexpr size_t kMaxRecordData = 8224;
constexpr size_t kRowsPerSheet = 65536; // header included
constexpr size_t kMaxColumns = 256;
constexpr size_t kMaxCellChars = 32767;

constexpr uint16_t kBof = 0x0809, kEof = 0x000A, kCodepage = 0x0042, kWindow1 = 0x003D, kDateMode = 0x0022,
                   kFont = 0x0031, kFormat = 0x041E, kXf = 0x00E0, kStyle = 0x0293, kBoundSheet = 0x0085,
                   kSst = 0x00FC, kContinue = 0x003C, kExtSst = 0x00FF, kDimensions = 0x0200,
                   kColInfo = 0x007D, kWindow2 = 0x023E, kLabelSst = 0x00FD, kNumber = 0x0203;

// Cell styles after the sixteen built-in ones.
constexpr uint16_t kXfDefault = 15, kXfHeader = 16, kXfDate = 17, kXfNumber = 18;
constexpr uint16_t kFormatDate = 164;
constexpr uint16_t kFontBold = 5; // font index 4 does not exist in BIFF

class Bytes {
public:
    std::string data;
    void u8(unsigned v) { data += static_cast<char>(v & 0xFF); }
    void u16(unsigned v) {
        u8(v);
        u8(v >> 8);
    }
    void u32(uint32_t v) {
        u16(v & 0xFFFF);
        u16(v >> 16);
    }
    void f64(double v) {
        uint64_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        u32(static_cast<uint32_t>(bits));
        u32(static_cast<uint32_t>(bits >> 32));
    }
    void raw(std::string_view s) { data += s; }
};

void record(std::string& stream, uint16_t type, const std::string& payload) {
    // Readers take a longer record for a broken file (and its 16-bit length would wrap).
    if (payload.size() > kMaxRecordData)
        throw InOutError("Záznam XLS typu " + std::to_string(type) + " je delší než " +
                         std::to_string(kMaxRecordData) + " bajtů.");
    Bytes header;
    header.u16(type);
    header.u16(static_cast<unsigned>(payload.size()));
    stream += header.data;
    stream += payload;
}

std::u16string utf16(std::string_view utf8) {
    std::u16string out;
    size_t pos = 0;
    while (pos < utf8.size() && out.size() < kMaxCellChars) {
        char32_t cp = nextCodePoint(utf8, pos);
        if (cp > 0xFFFF) {
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

bool highBytes(const std::u16string& s) {
    return std::any_of(s.begin(), s.end(), [](char16_t c) { return c > 0xFF; });
}

void chars(Bytes& b, const std::u16string& s, bool high, size_t from = 0,
           size_t count = std::u16string::npos) {
    const size_t end = count == std::u16string::npos ? s.size() : std::min(s.size(), from + count);
    for (size_t i = from; i < end; ++i) {
        if (high)
            b.u16(s[i]);
        else
            b.u8(s[i]);
    }
}

// XLUnicodeString with a 16-bit or 8-bit length.
std::string unicodeString(std::string_view utf8, bool shortLength) {
    const std::u16string s = utf16(utf8);
    const bool high = highBytes(s);
    Bytes b;
    if (shortLength)
        b.u8(static_cast<unsigned>(std::min<size_t>(s.size(), 255)));
    else
        b.u16(static_cast<unsigned>(s.size()));
    b.u8(high ? 1 : 0);
    chars(b, s, high, 0, shortLength ? 255 : std::u16string::npos);
    return b.data;
}

std::string bof(unsigned kind) {
    Bytes b;
    b.u16(0x0600);
    b.u16(kind);
    b.u16(0x0DBB);
    b.u16(0x07CC);
    b.u32(0);
    b.u32(0x00000006);
    return b.data;
}

std::string font(bool bold) {
    Bytes b;
    b.u16(200); // 10 points
    b.u16(0);
    b.u16(0x7FFF);
    b.u16(bold ? 700 : 400);
    b.u16(0);
    b.u8(0);
    b.u8(2);   // swiss family
    b.u8(238); // Central European character set
    b.u8(0);
    b.raw(unicodeString("Arial", true));
    return b.data;
}

std::string xf(uint16_t fontIndex, uint16_t formatIndex, bool style, unsigned horizontal = 0) {
    Bytes b;
    b.u16(fontIndex);
    b.u16(formatIndex);
    b.u16(style ? 0xFFF5 : 0x0001); // locked; a style has no parent
    b.u8(horizontal | (2 << 4));    // bottom-aligned
    b.u8(0);
    b.u8(0);
    b.u8(style ? 0x00 : 0xF8); // a cell style sets its own number format, font, alignment, borders, fill
    b.u32(0);
    b.u32(0);
    b.u16(0x20C0); // automatic pattern colours
    return b.data;
}

// The shared string table, split into SST and CONTINUE records where it passes the record size. A
// string's length and flags never straddle two records; its characters may, and the next record then
// starts with the flags again.
struct SharedStrings {
    std::vector<std::string> list;
    std::unordered_map<std::string, uint32_t> index;
    uint32_t total = 0;

    uint32_t add(const std::string& s) {
        ++total;
        auto [it, added] = index.try_emplace(s, static_cast<uint32_t>(list.size()));
        if (added) list.push_back(s);
        return it->second;
    }

    // Records for the stream at `streamOffset`; EXTSST points at the first string of each bucket, of
    // which there may be at most 128 with at least 8 strings each.
    std::string records(size_t streamOffset) const {
        std::string stream;
        Bytes current;
        current.u32(total);
        current.u32(static_cast<uint32_t>(list.size()));
        uint16_t type = kSst;
        size_t recordStart = streamOffset; // where the current record's header is
        const size_t perBucket = std::max<size_t>(8, (list.size() + 127) / 128);
        Bytes ext;
        ext.u16(static_cast<unsigned>(perBucket));
        auto flush = [&](uint16_t next) {
            record(stream, type, current.data);
            recordStart = streamOffset + stream.size();
            current.data.clear();
            type = next;
        };
        for (size_t i = 0; i < list.size(); ++i) {
            const std::u16string s = utf16(list[i]);
            const bool high = highBytes(s);
            const size_t unit = high ? 2 : 1;
            if (current.data.size() + 3 + unit > kMaxRecordData) flush(kContinue);
            if (i % perBucket == 0) {
                ext.u32(static_cast<uint32_t>(recordStart + 4 + current.data.size()));
                ext.u16(static_cast<unsigned>(4 + current.data.size()));
                ext.u16(0);
            }
            current.u16(static_cast<unsigned>(s.size()));
            current.u8(high ? 1 : 0);
            size_t done = 0;
            while (done < s.size()) {
                const size_t room = (kMaxRecordData - current.data.size()) / unit;
                if (room == 0) {
                    flush(kContinue);
                    current.u8(high ? 1 : 0);
                    continue;
                }
                const size_t n = std::min(room, s.size() - done);
                chars(current, s, high, done, n);
                done += n;
            }
        }
        flush(kContinue);
        record(stream, kExtSst, ext.data);
        return stream;
    }
};

// A number in the data files' format; nothing for any other text.
std::optional<double> numberCell(const std::string& text) {
    return parseDecimal(text);
}

// "dd.mm.yyyy hh:nn:ss" as days since 1899-12-30 (Excel's 1900 date system).
std::optional<double> dateCell(const std::string& text) {
    // Digits at the positions of "dd.mm.yyyy hh:nn:ss", the separators between them.
    static constexpr std::string_view kShape = "00.00.0000 00:00:00";
    if (text.size() != kShape.size()) return std::nullopt;
    for (size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == '0' ? !digit : text[i] != kShape[i]) return std::nullopt;
    }
    auto number = [&text](size_t at, size_t length) {
        int v = 0;
        for (size_t i = at; i < at + length; ++i)
            v = v * 10 + (text[i] - '0');
        return v;
    };
    const int d = number(0, 2), mo = number(3, 2), y = number(6, 4);
    const int h = number(11, 2), mi = number(14, 2), s = number(17, 2);
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 59 || y < 1900) return std::nullopt;
    const auto days1970 = daysFromCivil(y, mo, d);
    const double serial = static_cast<double>(days1970 + 25569);
    if (serial < 61) return std::nullopt; // Excel's phantom 29 February 1900 lies before
    return serial + (h * 3600 + mi * 60 + s) / 86400.0;
}

struct Cell {
    uint16_t row;
    uint16_t column;
    uint16_t style;
    bool number;
    double value;
    uint32_t string;
};

std::string sheetStream(const std::vector<Cell>& cells, size_t rows, size_t columns,
                        const std::vector<unsigned>& widths) {
    std::string s;
    record(s, kBof, bof(0x0010));
    Bytes dim;
    dim.u32(0);
    dim.u32(static_cast<uint32_t>(rows));
    dim.u16(0);
    dim.u16(static_cast<unsigned>(columns));
    dim.u16(0);
    record(s, kDimensions, dim.data);
    for (size_t c = 0; c < columns; ++c) {
        Bytes ci;
        ci.u16(static_cast<unsigned>(c));
        ci.u16(static_cast<unsigned>(c));
        ci.u16(widths[c]);
        ci.u16(kXfDefault);
        ci.u16(0);
        ci.u16(0);
        record(s, kColInfo, ci.data);
    }
    s.reserve(s.size() + cells.size() * 18 + 64);
    for (const Cell& cell : cells) {
        Bytes b;
        b.u16(cell.row);
        b.u16(cell.column);
        b.u16(cell.style);
        if (cell.number) {
            b.f64(cell.value);
            record(s, kNumber, b.data);
        } else {
            b.u32(cell.string);
            record(s, kLabelSst, b.data);
        }
    }
    Bytes w2;
    w2.u16(0x06B6); // gridlines, headings, zeros, outline symbols; selected and shown
    w2.u16(0);
    w2.u16(0);
    w2.u16(64);
    w2.u16(0);
    w2.u16(0);
    w2.u16(0);
    w2.u32(0);
    record(s, kWindow2, w2.data);
    record(s, kEof, "");
    return s;
}

std::string compoundFile(const std::string& workbook) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { gsf_init(); });
    GsfOutput* memory = gsf_output_memory_new();
    GsfOutfile* ole = gsf_outfile_msole_new(memory);
    GsfOutput* stream = gsf_outfile_new_child(ole, "Workbook", FALSE);
    const bool written =
        stream && gsf_output_write(stream, workbook.size(), reinterpret_cast<const guint8*>(workbook.data()));
    if (stream) {
        gsf_output_close(stream);
        g_object_unref(stream);
    }
    gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    std::string bytes;
    if (written) {
        const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
        bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(gsf_output_size(memory)));
    }
    g_object_unref(memory); // closed with the compound file
    if (!written) throw InOutError("Sešit XLS nelze sestavit.");
    return bytes;
}

} // namespace

std::string tableXls(const Table& table) {
    const size_t columns = std::min(std::max<size_t>(table.columnCount(), 1), kMaxColumns);
    const size_t dataPerSheet = kRowsPerSheet - 1;
    const size_t sheets = std::max<size_t>(1, (table.rows.size() + dataPerSheet - 1) / dataPerSheet);

    std::vector<unsigned> widths(columns, 4);
    auto measure = [&widths, columns](const std::vector<std::string>& cells) {
        for (size_t c = 0; c < cells.size() && c < columns; ++c)
            widths[c] = std::max<unsigned>(
                widths[c], static_cast<unsigned>(std::min<size_t>(codePointCount(cells[c]), 60)));
    };
    measure(table.header);
    for (const auto& row : table.rows)
        measure(row);
    for (unsigned& w : widths)
        w = (w + 2) * 256;

    SharedStrings strings;
    std::vector<std::vector<Cell>> sheetCells(sheets);
    std::vector<size_t> sheetRows(sheets);
    for (size_t sheet = 0; sheet < sheets; ++sheet) {
        std::vector<Cell>& cells = sheetCells[sheet];
        auto addRow = [&](const std::vector<std::string>& row, uint16_t r, bool header) {
            for (size_t c = 0; c < row.size() && c < columns; ++c) {
                const std::string& text = row[c];
                if (text.empty()) continue;
                Cell cell{r, static_cast<uint16_t>(c), header ? kXfHeader : kXfDefault, false, 0, 0};
                if (!header) {
                    const CellKind kind = table.kind(c);
                    std::optional<double> v;
                    if (kind == CellKind::Number) v = numberCell(text);
                    if (kind == CellKind::DateTime) v = dateCell(text);
                    if (v) {
                        cell.number = true;
                        cell.value = *v;
                        cell.style = kind == CellKind::DateTime ? kXfDate : kXfNumber;
                    }
                }
                if (!cell.number) cell.string = strings.add(text);
                cells.push_back(cell);
            }
        };
        addRow(table.header, 0, true);
        const size_t first = sheet * dataPerSheet;
        const size_t last = std::min(table.rows.size(), first + dataPerSheet);
        for (size_t i = first; i < last; ++i)
            addRow(table.rows[i], static_cast<uint16_t>(i - first + 1), false);
        sheetRows[sheet] = last - first + 1;
    }

    std::vector<std::string> sheetStreams;
    for (size_t sheet = 0; sheet < sheets; ++sheet)
        sheetStreams.push_back(sheetStream(sheetCells[sheet], sheetRows[sheet], columns, widths));

    // Globals, with the sheets' positions patched in once the globals' size is known.
    std::string globals;
    record(globals, kBof, bof(0x0005));
    Bytes cp;
    cp.u16(1200); // UTF-16
    record(globals, kCodepage, cp.data);
    Bytes w1;
    w1.u16(0);
    w1.u16(0);
    w1.u16(0x4000);
    w1.u16(0x2000);
    w1.u16(0x0038);
    w1.u16(0);
    w1.u16(0);
    w1.u16(1);
    w1.u16(0x0258);
    record(globals, kWindow1, w1.data);
    Bytes dm;
    dm.u16(0);
    record(globals, kDateMode, dm.data);
    for (int i = 0; i < 4; ++i)
        record(globals, kFont, font(false));
    record(globals, kFont, font(true));
    Bytes fmt;
    fmt.u16(kFormatDate);
    fmt.raw(unicodeString("dd\\.mm\\.yyyy\\ hh:mm:ss", false));
    record(globals, kFormat, fmt.data);
    record(globals, kXf, xf(0, 0, true));
    for (int i = 1; i < 15; ++i)
        record(globals, kXf, xf(i < 3 ? 1 : i < 5 ? 2 : 0, 0, true));
    record(globals, kXf, xf(0, 0, false));            // 15: default cell
    record(globals, kXf, xf(kFontBold, 0, false, 2)); // 16: header, centred
    record(globals, kXf, xf(0, kFormatDate, false));  // 17: date and time
    record(globals, kXf, xf(0, 0, false, 3));         // 18: number, right-aligned
    Bytes st;
    st.u16(0x8000);
    st.u8(0);
    st.u8(0xFF);
    record(globals, kStyle, st.data);
    std::vector<size_t> patch;
    for (size_t sheet = 0; sheet < sheets; ++sheet) {
        Bytes bs;
        bs.u32(0);
        bs.u8(0);
        bs.u8(0);
        bs.raw(unicodeString("List" + std::to_string(sheet + 1), true));
        patch.push_back(globals.size() + 4);
        record(globals, kBoundSheet, bs.data);
    }
    globals += strings.records(globals.size());
    record(globals, kEof, "");

    size_t offset = globals.size();
    for (size_t sheet = 0; sheet < sheets; ++sheet) {
        Bytes pos;
        pos.u32(static_cast<uint32_t>(offset));
        globals.replace(patch[sheet], 4, pos.data);
        offset += sheetStreams[sheet].size();
    }
    std::string workbook = std::move(globals);
    for (const auto& s : sheetStreams)
        workbook += s;
    return compoundFile(workbook);
}

} // namespace valmorka
