/*
 * Converts text between UTF-8, UTF-16 and the code pages 1250 and 852, and recognises the encoding
 * of a file from its contents. Each code page has one table from byte to code point, and the
 * reverse map is built from it at first use, so both directions agree. decodeFileText returns the
 * encoding along with the text; handing it to encodeFileText writes a changed text back in the
 * form the file had, or as UTF-8 when code page 1250 cannot hold it.
 */
#include "store/encoding.h"

#include "store/text.h"

#include <algorithm>
#include <array>
#include <unordered_map>

namespace valmorka {

namespace {

// Indexed by the byte less 0x80. Bytes without a character, such as 0x81, map to the control code
// of the same number, so they survive the way to UTF-8 and back.
constexpr std::array<char16_t, 128> kCp1250High = {
    0x20AC, 0x0081, 0x201A, 0x0083, 0x201E, 0x2026, 0x2020, 0x2021, 0x0088, 0x2030, 0x0160, 0x2039, 0x015A,
    0x0164, 0x017D, 0x0179, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x0098, 0x2122,
    0x0161, 0x203A, 0x015B, 0x0165, 0x017E, 0x017A, 0x00A0, 0x02C7, 0x02D8, 0x0141, 0x00A4, 0x0104, 0x00A6,
    0x00A7, 0x00A8, 0x00A9, 0x015E, 0x00AB, 0x00AC, 0x00AD, 0x00AE, 0x017B, 0x00B0, 0x00B1, 0x02DB, 0x0142,
    0x00B4, 0x00B5, 0x00B6, 0x00B7, 0x00B8, 0x0105, 0x015F, 0x00BB, 0x013D, 0x02DD, 0x013E, 0x017C, 0x0154,
    0x00C1, 0x00C2, 0x0102, 0x00C4, 0x0139, 0x0106, 0x00C7, 0x010C, 0x00C9, 0x0118, 0x00CB, 0x011A, 0x00CD,
    0x00CE, 0x010E, 0x0110, 0x0143, 0x0147, 0x00D3, 0x00D4, 0x0150, 0x00D6, 0x00D7, 0x0158, 0x016E, 0x00DA,
    0x0170, 0x00DC, 0x00DD, 0x0162, 0x00DF, 0x0155, 0x00E1, 0x00E2, 0x0103, 0x00E4, 0x013A, 0x0107, 0x00E7,
    0x010D, 0x00E9, 0x0119, 0x00EB, 0x011B, 0x00ED, 0x00EE, 0x010F, 0x0111, 0x0144, 0x0148, 0x00F3, 0x00F4,
    0x0151, 0x00F6, 0x00F7, 0x0159, 0x016F, 0x00FA, 0x0171, 0x00FC, 0x00FD, 0x0163, 0x02D9,
};

// Code page 852 (Latin 2 of DOS), which receipt printers carry.
constexpr std::array<char16_t, 128> kCp852High = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x016F, 0x0107, 0x00E7, 0x0142, 0x00EB, 0x0150, 0x0151, 0x00EE,
    0x0179, 0x00C4, 0x0106, 0x00C9, 0x0139, 0x013A, 0x00F4, 0x00F6, 0x013D, 0x013E, 0x015A, 0x015B, 0x00D6,
    0x00DC, 0x0164, 0x0165, 0x0141, 0x00D7, 0x010D, 0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x0104, 0x0105, 0x017D,
    0x017E, 0x0118, 0x0119, 0x00AC, 0x017A, 0x010C, 0x015F, 0x00AB, 0x00BB, 0x2591, 0x2592, 0x2593, 0x2502,
    0x2524, 0x00C1, 0x00C2, 0x011A, 0x015E, 0x2563, 0x2551, 0x2557, 0x255D, 0x017B, 0x017C, 0x2510, 0x2514,
    0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x0102, 0x0103, 0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550,
    0x256C, 0x00A4, 0x0111, 0x0110, 0x010E, 0x00CB, 0x010F, 0x0147, 0x00CD, 0x00CE, 0x011B, 0x2518, 0x250C,
    0x2588, 0x2584, 0x0162, 0x016E, 0x2580, 0x00D3, 0x00DF, 0x00D4, 0x0143, 0x0144, 0x0148, 0x0160, 0x0161,
    0x0154, 0x00DA, 0x0155, 0x0170, 0x00FD, 0x00DD, 0x0163, 0x00B4, 0x00AD, 0x02DD, 0x02DB, 0x02C7, 0x02D8,
    0x00A7, 0x00F7, 0x00B8, 0x00B0, 0x00A8, 0x02D9, 0x0171, 0x0158, 0x0159, 0x25A0, 0x00A0,
};

using ReverseTable = std::unordered_map<char32_t, char>;

// Holds the upper half only; ASCII has the same values in both code pages and is handled before
// the lookup.
ReverseTable reversed(const std::array<char16_t, 128>& high) {
    ReverseTable t;
    for (size_t i = 0; i < high.size(); ++i)
        t.emplace(high[i], static_cast<char>(0x80 + i));
    return t;
}

const ReverseTable& reverseTable() {
    // Built at the first call, which is thread-safe for a local static and does not depend on the
    // order in which files initialise their globals.
    static const ReverseTable table = reversed(kCp1250High);
    return table;
}

int byteIn(const ReverseTable& table, char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    const auto it = table.find(cp);
    // The cast through unsigned char gives 128 to 255 even where char is signed, so -1 stays free
    // to mean that there is no such byte.
    return it == table.end() ? -1 : static_cast<unsigned char>(it->second);
}

bool hasHighByte(std::string_view s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
}

} // namespace

std::string cp1250ToUtf8(std::string_view bytes) {
    std::string out;
    // Allows for about one byte in eight growing; text with more Czech letters just makes the
    // string grow again.
    out.reserve(bytes.size() + bytes.size() / 8);
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        if (b < 0x80)
            out += c;
        else
            appendUtf8(out, kCp1250High[b - 0x80]);
    }
    return out;
}

std::string utf8ToCp1250(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    const auto& table = reverseTable();
    for (size_t pos = 0; pos < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[pos]);
        if (b < 0x80) {
            out += utf8[pos++];
            continue;
        }
        const char32_t cp = nextCodePoint(utf8, pos);
        auto it = table.find(cp);
        // A character missing from the code page becomes one question mark, however many bytes it
        // took; fitsCp1250 tells beforehand whether that would happen.
        out += it == table.end() ? '?' : it->second;
    }
    return out;
}

void utf8ToCp1250InPlace(std::string& text) {
    const auto& table = reverseTable();
    // The view reads the buffer that is being written. This works because each character gives one
    // byte and takes at least one, so `out` does not pass `pos`: after a two-byte "č", `out` is 1
    // and `pos` is 2.
    const std::string_view in = text;
    size_t out = 0;
    for (size_t pos = 0; pos < in.size();) {
        const auto b = static_cast<unsigned char>(in[pos]);
        if (b < 0x80) {
            text[out++] = in[pos++];
            continue;
        }
        const char32_t cp = nextCodePoint(in, pos);
        auto it = table.find(cp);
        text[out++] = it == table.end() ? '?' : it->second;
    }
    // Shortened only at the end, as the view still needs the old length during the loop.
    text.resize(out);
}

int cp1250ByteOf(char32_t cp) {
    return byteIn(reverseTable(), cp);
}

int cp852ByteOf(char32_t cp) {
    static const ReverseTable table = reversed(kCp852High);
    return byteIn(table, cp);
}

bool fitsCp1250(std::string_view utf8) {
    const auto& table = reverseTable();
    for (size_t pos = 0; pos < utf8.size();) {
        if (static_cast<unsigned char>(utf8[pos]) < 0x80) {
            ++pos;
            continue;
        }
        // Stops at the first character the table lacks, the same test by which utf8ToCp1250 writes
        // a question mark; ASCII passes without a lookup.
        if (!table.contains(nextCodePoint(utf8, pos))) return false;
    }
    return true;
}

std::string utf8ToUtf16Le(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size() * 2);
    // Splits each unit by shifts, low byte first, so the result does not depend on the byte order
    // of the machine. No byte order mark is added here.
    auto unit = [&out](char32_t u) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>((u >> 8) & 0xFF);
    };
    for (size_t pos = 0; pos < utf8.size();) {
        char32_t cp = nextCodePoint(utf8, pos);
        if (cp >= 0x10000) {
            // Characters above 0xFFFF take two units with ten bits in each: U+1F600 leaves 0xF600,
            // which gives 0xD83D and 0xDE00.
            cp -= 0x10000;
            unit(0xD800 + (cp >> 10));
            unit(0xDC00 + (cp & 0x3FF));
        } else {
            unit(cp);
        }
    }
    return out;
}

std::string utf16ToUtf8(std::string_view bytes, bool bigEndian) {
    std::string out;
    out.reserve(bytes.size());
    auto unitAt = [&](size_t i) -> char32_t {
        const auto a = static_cast<unsigned char>(bytes[i]);
        const auto b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? (a << 8 | b) : (b << 8 | a);
    };
    // An odd byte at the end is no whole unit and is dropped.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        char32_t u = unitAt(i);
        // The length test makes sure that a second unit can be read; a high surrogate at the very
        // end falls through to the replacement below.
        if (u >= 0xD800 && u <= 0xDBFF && i + 3 < bytes.size()) {
            const char32_t low = unitAt(i + 2);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00));
                // Skips the low half of the pair; the loop itself steps over the high half.
                i += 2;
                continue;
            }
        }
        // Half a pair is not a character and has no valid UTF-8 form, so U+FFFD takes its place.
        appendUtf8(out, (u >= 0xD800 && u <= 0xDFFF) ? 0xFFFD : u);
    }
    return out;
}

DecodedText decodeFileText(std::string_view bytes) {
    // Byte order marks are tested first because they settle the question, and they are removed
    // from the text; encodeFileText puts them back.
    if (bytes.starts_with("\xEF\xBB\xBF")) return {std::string(bytes.substr(3)), FileEncoding::Utf8Bom};
    if (bytes.starts_with("\xFF\xFE")) return {utf16ToUtf8(bytes.substr(2), false), FileEncoding::Utf16LeBom};
    if (bytes.starts_with("\xFE\xFF")) return {utf16ToUtf8(bytes.substr(2), true), FileEncoding::Utf16BeBom};
    // Pure ASCII would be valid UTF-8 too, but without a high byte it is reported as Windows-1250.
    // Text in that code page rarely forms valid UTF-8: a lone 0xE9 for "é" already fails.
    if (hasHighByte(bytes) && isValidUtf8(bytes)) return {std::string(bytes), FileEncoding::Utf8};
    return {cp1250ToUtf8(bytes), FileEncoding::Windows1250};
}

std::string encodeFileText(std::string_view utf8, FileEncoding encoding) {
    switch (encoding) {
    case FileEncoding::Windows1250:
        // One character outside the code page turns the whole text into UTF-8 rather than losing
        // it to a question mark. Valid text of that kind has high bytes, so decodeFileText
        // recognises it as UTF-8 next time.
        return fitsCp1250(utf8) ? utf8ToCp1250(utf8) : std::string(utf8);
    case FileEncoding::Utf8:
        return std::string(utf8);
    case FileEncoding::Utf8Bom:
        return "\xEF\xBB\xBF" + std::string(utf8);
    case FileEncoding::Utf16LeBom:
        return "\xFF\xFE" + utf8ToUtf16Le(utf8);
    case FileEncoding::Utf16BeBom: {
        std::string le = utf8ToUtf16Le(utf8);
        // Swaps the bytes within each unit and leaves the units in order, so surrogate pairs stay
        // intact.
        for (size_t i = 0; i + 1 < le.size(); i += 2)
            std::swap(le[i], le[i + 1]);
        return "\xFE\xFF" + le;
    }
    }
    return std::string(utf8);
}

FileEncoding encodingForNewText(std::string_view utf8) {
    // Pure ASCII counts as Windows-1250 here as well, in agreement with decodeFileText.
    return fitsCp1250(utf8) ? FileEncoding::Windows1250 : FileEncoding::Utf8;
}

} // namespace valmorka
