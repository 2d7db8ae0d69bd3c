#include "reports/table_export.h"

#include "store/date_time.h"
#include "store/decimal.h"
#include "store/errors.h"
#include "store/text.h"

#include "store/atomic_file.h"

#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-memory.h>
#include <gsf/gsf-utils.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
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
// The texts are those of the table being written, which outlives it.
struct SharedStrings {
    std::vector<std::string_view> list;
    std::unordered_map<std::string_view, uint32_t> index;
    uint32_t total = 0;

    void add(std::string_view s) {
        ++total;
        if (index.try_emplace(s, static_cast<uint32_t>(list.size())).second) list.push_back(s);
    }
    uint32_t find(std::string_view s) const { return index.find(s)->second; }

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

// A number in the data files' format; nothing for any other text. An amount of at most 15 digits
// without an exponent (nearly every cell) is its digits over a power of ten: both exact doubles, so the
// one division rounds as the full conversion does.
std::optional<double> numberCell(const std::string& text) {
    static constexpr double kPowers[] = {1e0, 1e1, 1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                         1e8, 1e9, 1e10, 1e11, 1e12, 1e13, 1e14, 1e15};
    size_t i = text.empty() || (text[0] != '-' && text[0] != '+') ? 0 : 1;
    uint64_t digits = 0;
    int count = 0, fraction = -1;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            digits = digits * 10 + static_cast<unsigned>(c - '0');
            ++count;
            if (fraction >= 0) ++fraction;
        } else if (c == ',' && fraction < 0) {
            fraction = 0;
        } else {
            break;
        }
    }
    if (i != text.size() || count == 0 || count > 15) return parseDecimal(text);
    const double magnitude = static_cast<double>(digits) / kPowers[fraction < 0 ? 0 : fraction];
    return text[0] == '-' ? -magnitude : magnitude;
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

// Where the compound file goes: libgsf's own memory, or a staged file through the write layer, in
// runs of contiguous bytes (the compound file's allocation table comes four bytes at a time).
struct SinkTarget {
    StagedWrite* file = nullptr;
    std::string run;
    uint64_t runStart = 0;
    std::exception_ptr error;

    bool flush() {
        if (run.empty()) return true;
        try {
            file->writeAt(runStart, run);
        } catch (...) {
            error = std::current_exception();
            return false;
        }
        runStart += run.size();
        run.clear();
        return true;
    }
};

struct StagedSink {
    GsfOutput base;
    SinkTarget* target;
};
struct StagedSinkClass {
    GsfOutputClass base;
};

G_DEFINE_TYPE(StagedSink, staged_sink, GSF_OUTPUT_TYPE)

gboolean stagedSinkWrite(GsfOutput* output, size_t size, const guint8* data) {
    SinkTarget& t = *reinterpret_cast<StagedSink*>(output)->target;
    const uint64_t at = static_cast<uint64_t>(output->cur_offset);
    if (at != t.runStart + t.run.size()) {
        if (!t.flush()) return FALSE;
        t.runStart = at;
    }
    t.run.append(reinterpret_cast<const char*>(data), size);
    return t.run.size() < (1u << 20) || t.flush();
}

gboolean stagedSinkSeek(GsfOutput*, gsf_off_t, GSeekType) {
    return TRUE; // the next write says where it goes
}

gboolean stagedSinkClose(GsfOutput* output) {
    return reinterpret_cast<StagedSink*>(output)->target->flush();
}

void staged_sink_init(StagedSink* sink) {
    sink->target = nullptr;
}

void staged_sink_class_init(StagedSinkClass* c) {
    c->base.Write = stagedSinkWrite;
    c->base.Seek = stagedSinkSeek;
    c->base.Close = stagedSinkClose;
}

// A sheet's records as one run of bytes: the cells' records are of fixed sizes, so a sheet's length is
// known from its counts before any of it is made.
constexpr size_t kLabelRecord = 4 + 10, kNumberRecord = 4 + 14;
size_t sheetLength(size_t columns, size_t labels, size_t numbers) {
    return 4 + 16 + 4 + 14 + columns * (4 + 12) + labels * kLabelRecord + numbers * kNumberRecord + 4 + 18 +
           4;
}

class Workbook {
public:
    explicit Workbook(const Table& table)
        : m_table(table), m_columns(std::min(std::max<size_t>(table.columnCount(), 1), kMaxColumns)),
          m_sheets(std::max<size_t>(1, (table.rows.size() + kDataPerSheet - 1) / kDataPerSheet)),
          m_widths(m_columns, 4) {
        plan();
    }

    // The workbook stream into `out`, one sheet at a time.
    void write(GsfOutput* out) {
        std::string globals = globalsStream();
        put(out, globals);
        globals = {};
        std::string buffer;
        buffer.reserve(kChunk + 64);
        for (size_t sheet = 0; sheet < m_sheets; ++sheet)
            sheetStream(out, sheet, buffer);
        put(out, buffer);
    }

private:
    static constexpr size_t kDataPerSheet = kRowsPerSheet - 1;
    static constexpr size_t kChunk = 1u << 20;

    static void put(GsfOutput* out, std::string_view bytes) {
        if (!bytes.empty() &&
            !gsf_output_write(out, bytes.size(), reinterpret_cast<const guint8*>(bytes.data())))
            throw InOutError("Sešit XLS nelze zapsat.");
    }

    // A cell's number, or nothing for a text cell.
    std::optional<double> number(size_t column, const std::string& text) const {
        const CellKind kind = m_table.kind(column);
        if (kind == CellKind::Number) return numberCell(text);
        if (kind == CellKind::DateTime) return dateCell(text);
        return std::nullopt;
    }

    const std::vector<std::string>& row(size_t sheet, size_t r) const {
        return r == 0 ? m_table.header : m_table.rows[sheet * kDataPerSheet + r - 1];
    }
    size_t rowsOf(size_t sheet) const {
        const size_t first = sheet * kDataPerSheet;
        return std::min(m_table.rows.size(), first + kDataPerSheet) - first + 1;
    }

    // Column widths, the shared strings and each sheet's length.
    void plan() {
        for (size_t sheet = 0; sheet < m_sheets; ++sheet) {
            size_t labels = 0, numbers = 0;
            const size_t rows = rowsOf(sheet);
            for (size_t r = 0; r < rows; ++r) {
                const auto& cells = row(sheet, r);
                for (size_t c = 0; c < cells.size() && c < m_columns; ++c) {
                    const std::string& text = cells[c];
                    if (text.empty()) continue;
                    // A text has no more characters than bytes.
                    if ((sheet == 0 || r > 0) && text.size() > m_widths[c])
                        m_widths[c] = std::max<unsigned>(
                            m_widths[c], static_cast<unsigned>(std::min<size_t>(codePointCount(text), 60)));
                    if (r > 0 && number(c, text)) {
                        ++numbers;
                    } else {
                        m_strings.add(text);
                        ++labels;
                    }
                }
            }
            m_sheetLengths.push_back(sheetLength(m_columns, labels, numbers));
        }
        for (unsigned& w : m_widths)
            w = (w + 2) * 256;
    }

    void sheetStream(GsfOutput* out, size_t sheet, std::string& s) const {
        const size_t rows = rowsOf(sheet);
        record(s, kBof, bof(0x0010));
        Bytes dim;
        dim.u32(0);
        dim.u32(static_cast<uint32_t>(rows));
        dim.u16(0);
        dim.u16(static_cast<unsigned>(m_columns));
        dim.u16(0);
        record(s, kDimensions, dim.data);
        for (size_t c = 0; c < m_columns; ++c) {
            Bytes ci;
            ci.u16(static_cast<unsigned>(c));
            ci.u16(static_cast<unsigned>(c));
            ci.u16(m_widths[c]);
            ci.u16(kXfDefault);
            ci.u16(0);
            ci.u16(0);
            record(s, kColInfo, ci.data);
        }
        for (size_t r = 0; r < rows; ++r) {
            const auto& cells = row(sheet, r);
            for (size_t c = 0; c < cells.size() && c < m_columns; ++c) {
                const std::string& text = cells[c];
                if (text.empty()) continue;
                const std::optional<double> v = r > 0 ? number(c, text) : std::nullopt;
                char b[kNumberRecord];
                if (v) {
                    const uint16_t style = m_table.kind(c) == CellKind::DateTime ? kXfDate : kXfNumber;
                    cellRecord(b, kNumber, 14, r, c, style);
                    uint64_t bits;
                    std::memcpy(&bits, &*v, sizeof bits);
                    for (int i = 0; i < 8; ++i)
                        b[10 + i] = static_cast<char>((bits >> (8 * i)) & 0xFF);
                    s.append(b, kNumberRecord);
                } else {
                    cellRecord(b, kLabelSst, 10, r, c, r == 0 ? kXfHeader : kXfDefault);
                    const uint32_t index = m_strings.find(text);
                    for (int i = 0; i < 4; ++i)
                        b[10 + i] = static_cast<char>((index >> (8 * i)) & 0xFF);
                    s.append(b, kLabelRecord);
                }
            }
            if (s.size() >= kChunk) {
                put(out, s);
                s.clear();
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
    }

    // A cell record's header, row, column and style.
    static void cellRecord(char* b, uint16_t type, unsigned length, size_t r, size_t c, uint16_t style) {
        const unsigned fields[] = {type, length, static_cast<unsigned>(r), static_cast<unsigned>(c), style};
        for (unsigned f : fields) {
            *b++ = static_cast<char>(f & 0xFF);
            *b++ = static_cast<char>((f >> 8) & 0xFF);
        }
    }

    // Globals, with the sheets' positions known from their lengths.
    std::string globalsStream() const {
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
        for (size_t sheet = 0; sheet < m_sheets; ++sheet) {
            Bytes bs;
            bs.u32(0);
            bs.u8(0);
            bs.u8(0);
            bs.raw(unicodeString("List" + std::to_string(sheet + 1), true));
            patch.push_back(globals.size() + 4);
            record(globals, kBoundSheet, bs.data);
        }
        globals += m_strings.records(globals.size());
        record(globals, kEof, "");

        size_t offset = globals.size();
        for (size_t sheet = 0; sheet < m_sheets; ++sheet) {
            Bytes pos;
            pos.u32(static_cast<uint32_t>(offset));
            globals.replace(patch[sheet], 4, pos.data);
            offset += m_sheetLengths[sheet];
        }
        return globals;
    }

    const Table& m_table;
    const size_t m_columns;
    const size_t m_sheets;
    std::vector<unsigned> m_widths;
    SharedStrings m_strings;
    std::vector<size_t> m_sheetLengths;
};

// The workbook in an OLE2 compound file written into `sink`, which is closed and released.
void compoundFile(const Table& table, GsfOutput* sink) {
    static std::once_flag initialised;
    std::call_once(initialised, [] { gsf_init(); });
    GsfOutfile* ole = gsf_outfile_msole_new(sink);
    GsfOutput* stream = gsf_outfile_new_child(ole, "Workbook", FALSE);
    std::exception_ptr error;
    if (stream) {
        try {
            Workbook(table).write(stream);
        } catch (...) {
            error = std::current_exception();
        }
        if (!gsf_output_close(stream) && !error)
            error = std::make_exception_ptr(InOutError("Sešit XLS nelze zapsat."));
        g_object_unref(stream);
    }
    const bool closed = gsf_output_close(GSF_OUTPUT(ole));
    g_object_unref(ole);
    if (error) std::rethrow_exception(error);
    if (!stream || !closed) throw InOutError("Sešit XLS nelze sestavit.");
}

} // namespace

std::string tableXls(const Table& table) {
    GsfOutput* memory = gsf_output_memory_new();
    std::string bytes;
    try {
        compoundFile(table, memory);
        const guint8* data = gsf_output_memory_get_bytes(GSF_OUTPUT_MEMORY(memory));
        bytes.assign(reinterpret_cast<const char*>(data), static_cast<size_t>(gsf_output_size(memory)));
    } catch (...) {
        g_object_unref(memory);
        throw;
    }
    g_object_unref(memory);
    return bytes;
}

void writeXls(const Table& table, StagedWrite& file) {
    SinkTarget target;
    target.file = &file;
    auto* sink = static_cast<StagedSink*>(g_object_new(staged_sink_get_type(), nullptr));
    sink->target = &target;
    try {
        compoundFile(table, GSF_OUTPUT(sink));
    } catch (...) {
        g_object_unref(sink);
        if (target.error) std::rethrow_exception(target.error);
        throw;
    }
    g_object_unref(sink);
    if (target.error) std::rethrow_exception(target.error);
}

} // namespace valmorka
