/*
 * Decodes, encodes, measures, folds and filters UTF-8 text. nextCodePoint is the centre: counting,
 * cutting, folding, the allowed-character test and the file name test loop over it with a byte
 * position it advances, and bad input costs them one byte and a U+FFFD instead of an error.
 * isValidUtf8 decodes for itself, since a U+FFFD result alone cannot tell a bad byte from that
 * character genuinely present. The two control filters work byte by byte.
 */
#include "store/text.h"

#include <algorithm>
#include <vector>

namespace valmorka {

// The caller keeps `pos` below `s.size()`: the first byte is read without a check. Every path
// moves `pos` forward, so loops over it end.
char32_t nextCodePoint(std::string_view s, size_t& pos) {
    const auto b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int len = 0;
    char32_t cp = 0;
    if ((b0 & 0xE0) == 0xC0) {
        len = 2;
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4;
        cp = b0 & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    // A sequence cut off by the end of the text gives up one byte, and the rest is judged afresh:
    // a lone E2 82 yields two U+FFFD.
    if (pos + len > s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i < len; ++i) {
        const auto b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // Indexed by length: the smallest value that needs that many bytes. C0 AF decodes to 0x2F,
    // below 0x80, so this overlong slash is refused, as are surrogates.
    static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
        ++pos;
        return 0xFFFD;
    }
    pos += len;
    return cp;
}

// The range picks the shortest form: Č, U+010C, becomes C4 8C. The value is not checked; a
// surrogate would come out as bytes that isValidUtf8 rejects.
void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

size_t codePointCount(std::string_view s) {
    size_t n = 0;
    for (size_t pos = 0; pos < s.size();) {
        nextCodePoint(s, pos);
        ++n;
    }
    return n;
}

// Cuts only after a whole decoded code point, so no valid letter is split; a shorter text comes
// back whole.
std::string leftCodePoints(std::string_view s, size_t count) {
    size_t pos = 0;
    for (size_t n = 0; n < count && pos < s.size(); ++n)
        nextCodePoint(s, pos);
    return std::string(s.substr(0, pos));
}

bool isValidUtf8(std::string_view s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        size_t len;
        char32_t cp;
        if ((p[i] & 0xE0) == 0xC0) {
            len = 2;
            cp = p[i] & 0x1F;
        } else if ((p[i] & 0xF0) == 0xE0) {
            len = 3;
            cp = p[i] & 0x0F;
        } else if ((p[i] & 0xF8) == 0xF0) {
            len = 4;
            cp = p[i] & 0x07;
        } else {
            return false;
        }
        // Must precede the loop, which reads the continuation bytes without a bounds check.
        if (i + len > n) return false;
        for (size_t k = 1; k < len; ++k) {
            if ((p[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (p[i + k] & 0x3F);
        }
        static constexpr char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < minimum[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

char32_t foldCodePoint(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    // × (0xD7) lies among the capitals but is no letter; adding 32 would make it ÷.
    if (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7) return cp + 32;
    // Even values move to the next odd one: Č 0x10C becomes 0x10D, which itself stays.
    if (cp >= 0x100 && cp <= 0x137) return cp | 1;
    // The parity turns round here: Ň 0x147 becomes 0x148. 0x138 and 0x149 fall between the ranges
    // and stay as they are.
    if (cp >= 0x139 && cp <= 0x148) return (cp & 1) ? cp + 1 : cp;
    if (cp >= 0x14A && cp <= 0x177) return cp | 1;
    if (cp == 0x178) return 0xFF;
    if (cp >= 0x179 && cp <= 0x17E) return (cp & 1) ? cp + 1 : cp;
    return cp;
}

std::string foldCase(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (size_t pos = 0; pos < s.size();) {
        const auto b = static_cast<unsigned char>(s[pos]);
        if (b < 0x80) {
            out += static_cast<char>((b >= 'A' && b <= 'Z') ? b + 32 : b);
            ++pos;
            continue;
        }
        const size_t start = pos;
        const char32_t cp = nextCodePoint(s, pos);
        // Undecodable bytes are copied as they stand; written as U+FFFD, names differing only in a
        // bad byte would compare equal.
        if (cp == 0xFFFD)
            out.append(s.substr(start, pos - start));
        else
            appendUtf8(out, foldCodePoint(cp));
    }
    return out;
}

bool equalsIgnoreCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads as many bytes from `b` as
    // `a` has.
    if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin())) return true;
    return foldCase(a) == foldCase(b);
}

// The result points into the caller's text and lives no longer than it; a text of blanks gives an
// empty view.
std::string_view trimBlanks(std::string_view s) {
    size_t b = 0;
    size_t e = s.size();
    while (b < e && (s[b] == ' ' || s[b] == '\t'))
        ++b;
    while (e > b && (s[e - 1] == ' ' || s[e - 1] == '\t'))
        --e;
    return s.substr(b, e - b);
}

bool JenPovoleneZnaky(std::string_view text, std::string_view allowed) {
    std::vector<char32_t> set;
    for (size_t pos = 0; pos < allowed.size();)
        set.push_back(nextCodePoint(allowed, pos));
    // binary_search needs the sorted order; duplicates in `allowed` do no harm.
    std::sort(set.begin(), set.end());
    for (size_t pos = 0; pos < text.size();) {
        if (!std::binary_search(set.begin(), set.end(), nextCodePoint(text, pos))) return false;
    }
    return true;
}

bool isPlainFileName(std::string_view name) {
    if (name.empty()) return false;
    bool onlyDots = true;
    for (size_t pos = 0; pos < name.size();) {
        const char32_t cp = nextCodePoint(name, pos);
        // U+FFFD stands for undecodable bytes, so a name that is not valid UTF-8 is refused too.
        if (cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0) || cp == 0xFFFD) return false;
        switch (cp) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return false;
        default:
            break;
        }
        if (cp != '.') onlyDots = false;
    }
    // Refuses "." and "..", but ".a" passes.
    return !onlyDots;
}

// Filtering single bytes cannot damage a letter, as every byte of a multi-byte sequence is 0x80 or
// above. CR LF becomes two blanks.
std::string withoutControls(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\t' || u == '\r' || u == '\n')
            out += ' ';
        else if (u >= 0x20 && u != 0x7f)
            out += c;
    }
    return out;
}

// Controls go before the counting, so removed characters use up none of `most`.
std::string peerText(std::string_view s, size_t most) {
    std::string clean;
    clean.reserve(std::min(s.size(), most * 4));
    for (const char c : s) {
        const auto u = static_cast<unsigned char>(c);
        if (u == '\r' || u == '\n' || u == '\t')
            clean += ' ';
        else if (u >= 0x20 && u != 0x7f)
            clean += c;
    }
    return codePointCount(clean) > most ? leftCodePoints(clean, most) + "…" : clean;
}

} // namespace valmorka
