/*
 * Reads and edits INI-style text held as one byte string, and loads and saves it through a file
 * path. A lookup scans the lines from the top for the section, then walks on to the next section
 * line; an edit uses the same scan to get byte offsets and splices the text there. Names and
 * values are handed out as UTF-8, while the stored bytes keep an encoding that a write can move
 * from Windows-1250 to UTF-8. The typed reads and writes all rest on value() and writeText(). The
 * file class parses the bytes afresh for each call and saves by atomic replace or into a commit.
 */
#include "store/record_file.h"

#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/decimal.h"
#include "store/text.h"

#include <cstring>
#include <limits>

namespace valmorka {

namespace {

// Counted in code points after conversion to UTF-8, not in bytes of the file.
constexpr size_t kMaxValueChars = 2047;

// The two views point into the line given to classify(), so they hold only as long as the document
// text is not changed.
struct LineInfo {
    enum class Kind { Other, Section, Key } kind = Kind::Other;
    std::string_view name;
    std::string_view value;
};

// Blank lines, lines starting with ";" and lines with neither a closed bracket nor "=" are Other.
// "[ Shop ] x=1" is the section "Shop", the rest of the line being ignored. A "[" that is never
// closed falls through to the key test, so "[a=b" is the key "[a" with the value "b".
LineInfo classify(std::string_view line) {
    const std::string_view t = trimBlanks(line);
    if (t.empty() || t[0] == ';') return {};
    if (t[0] == '[') {
        const size_t close = t.find(']');
        if (close != std::string_view::npos)
            return {LineInfo::Kind::Section, trimBlanks(t.substr(1, close - 1)), {}};
    }
    // Only the first "=" splits the line: "a=b=c" is the key "a" with the value "b=c".
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return {};
    return {LineInfo::Kind::Key, trimBlanks(t.substr(0, eq)), trimBlanks(t.substr(eq + 1))};
}

// Swaps each line-break byte for one blank, so the length stays the same and CR LF becomes two
// blanks.
std::string singleLine(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

// The cast matters where char is signed: a byte such as 0xE1 would be negative there and pass for
// ASCII.
bool isAscii(std::string_view s) {
    for (char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Folds A to Z only and ignores the locale; names with other letters go through equalsIgnoreCase()
// instead.
char asciiLower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

} // namespace

// Hexadecimal takes no sign and covers all 32 bits; decimal takes one optional sign and must fit
// int32_t. The whole text has to be digits, so "12x" gives nothing, and so does a bare "0x", which
// is too short for the first branch and fails on the "x" in the second.
std::optional<int32_t> parseProfileInteger(std::string_view t) {
    if (t.size() >= 3 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        uint64_t v = 0;
        for (char c : t.substr(2)) {
            int d;
            if (c >= '0' && c <= '9')
                d = c - '0';
            else if (c >= 'a' && c <= 'f')
                d = c - 'a' + 10;
            else if (c >= 'A' && c <= 'F')
                d = c - 'A' + 10;
            else
                return std::nullopt;
            v = v * 16 + static_cast<uint64_t>(d);
            // Checked after each digit, so v is at most 32 bits wide before the next
            // multiplication and a long run of digits cannot wrap the 64-bit value.
            if (v > 0xFFFFFFFFull) return std::nullopt;
        }
        // Keeps the bit pattern instead of the magnitude: "0xFFFFFFFF" reads as -1.
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    // Empty text or a sign with no digits after it.
    if (i == t.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        v = v * 10 + (t[i] - '0');
        // Lets 2147483648 through, one above the largest int32_t, because "-2147483648" needs that
        // magnitude. The check after the sign is applied then refuses it for a positive number.
        // Stopping here also keeps v from overflowing.
        if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min())
        return std::nullopt;
    return static_cast<int32_t>(v);
}

// ---- RecordReader ----

std::string RecordReader::readText(std::string_view section, std::string_view key,
                                   std::string_view fallback) const {
    // The fallback stands in only for a missing key; a key present with nothing after "=" gives
    // empty text.
    auto v = value(section, key);
    return v ? std::move(*v) : std::string(fallback);
}

int32_t RecordReader::readInteger(std::string_view section, std::string_view key, int32_t fallback) const {
    const auto v = value(section, key);
    return v ? parseProfileInteger(*v).value_or(fallback) : fallback;
}

// Goes through the integer read, so any number but zero is true, "2" included, while a word such
// as "true" is not a number and gives the fallback.
bool RecordReader::readBool(std::string_view section, std::string_view key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

double RecordReader::readDecimal(std::string_view section, std::string_view key, double fallback) const {
    const auto v = value(section, key);
    return v ? parseDecimal(*v).value_or(fallback) : fallback;
}

Amount RecordReader::readAmount(std::string_view section, std::string_view key, Amount fallback) const {
    const auto v = value(section, key);
    return v ? parseAmount(*v).value_or(fallback) : fallback;
}

// ---- RecordDocument ----

RecordDocument RecordDocument::parse(std::string bytes) {
    RecordDocument doc;
    // The mark is taken off the text and remembered in m_encoding, otherwise it would stick to the
    // first line and hide a section there.
    if (bytes.starts_with("\xEF\xBB\xBF")) {
        doc.m_encoding = FileEncoding::Utf8Bom;
        doc.m_text = bytes.substr(3);
    } else if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) {
        // UTF-16 has to be decoded, since the line scan looks for single bytes such as "[" and
        // "=".
        DecodedText decoded = decodeFileText(bytes);
        doc.m_encoding = decoded.encoding;
        doc.m_text = std::move(decoded.text);
    } else {
        // Without a mark the bytes decide. Pure ASCII reads the same either way and counts as
        // Windows-1250 until a write brings text that does not fit; bytes that are not valid UTF-8
        // are Windows-1250 too.
        doc.m_encoding =
            isAscii(bytes) || !isValidUtf8(bytes) ? FileEncoding::Windows1250 : FileEncoding::Utf8;
        doc.m_text = std::move(bytes);
    }
    return doc;
}

std::string RecordDocument::serialize() const {
    switch (m_encoding) {
    case FileEncoding::Windows1250:
    case FileEncoding::Utf8:
        // Text that an edit brought to the top (the lines left of an erased first section) must not
        // pass for a byte-order mark when the file is read again: a blank line goes first.
        if (m_text.starts_with("\xEF\xBB\xBF") || m_text.starts_with("\xFF\xFE") ||
            m_text.starts_with("\xFE\xFF"))
            return "\r\n" + m_text;
        return m_text;
    case FileEncoding::Utf8Bom:
    case FileEncoding::Utf16LeBom:
    case FileEncoding::Utf16BeBom:
        break;
    }
    // These encodings carry a mark, and UTF-16 was converted on parsing, so the text is encoded
    // again as a whole. The two above already hold the bytes of the file.
    return encodeFileText(m_text, m_encoding);
}

// The value comes in trimmed, and blanks inside the quotes survive. Only one matching pair is
// removed, and a lone quote character stays because the size must be at least two.
std::string RecordDocument::finishValue(std::string_view v) const {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    // The limit is applied after the conversion and by code points, so a cut cannot fall inside a
    // multi-byte character.
    std::string text = toUtf8(v);
    return codePointCount(text) > kMaxValueChars ? leftCodePoints(text, kMaxValueChars) : text;
}

std::string RecordDocument::toUtf8(std::string_view raw) const {
    return m_encoding == FileEncoding::Windows1250 ? cp1250ToUtf8(raw) : std::string(raw);
}

// May convert m_text, which moves every byte after a non-ASCII letter. Line offsets taken earlier
// no longer hold then, so callers encode before they search or measure the text.
std::string RecordDocument::encode(std::string_view utf8) {
    if (m_encoding != FileEncoding::Windows1250) return std::string(utf8);
    if (fitsCp1250(utf8)) return utf8ToCp1250(utf8);
    m_text = cp1250ToUtf8(m_text);
    m_encoding = FileEncoding::Utf8;
    return std::string(utf8);
}

// Here raw is in the document's encoding and wanted is UTF-8. Two ASCII names are compared byte by
// byte, which spares the conversion for the usual case.
bool RecordDocument::nameMatches(std::string_view raw, std::string_view wanted) const {
    if (isAscii(raw) && isAscii(wanted)) {
        if (raw.size() != wanted.size()) return false;
        for (size_t i = 0; i < raw.size(); ++i) {
            if (asciiLower(raw[i]) != asciiLower(wanted[i])) return false;
        }
        return true;
    }
    return equalsIgnoreCase(toUtf8(raw), wanted);
}

// Calls visit for each line from the offset on until it returns true. CR LF, a lone LF and a lone
// CR all end a line. For "a\r\nb" the lines are {0, 1, 3} and {3, 4, 4}: a last line without a
// line end has next equal to end. The visitor must not change m_text, because its data pointer and
// size are taken once at the start.
template <typename Visit> void RecordDocument::forEachLine(size_t from, Visit&& visit) const {
    const char* data = m_text.data();
    const size_t n = m_text.size();
    size_t pos = from;
    while (pos < n) {
        const void* lf = std::memchr(data + pos, '\n', n - pos);
        size_t end = lf ? static_cast<size_t>(static_cast<const char*>(lf) - data) : n;
        size_t next = lf ? end + 1 : n;
        // A CR before the LF ends the line earlier. If the LF follows it directly, both belong to
        // one line end; if not, the next line starts right after the CR.
        if (const void* cr = std::memchr(data + pos, '\r', end - pos)) {
            end = static_cast<size_t>(static_cast<const char*>(cr) - data);
            next = (end + 1 < n && data[end + 1] == '\n') ? end + 2 : end + 1;
        }
        if (visit(Line{pos, end, next})) return;
        pos = next;
    }
}

// Returns the first matching section line; its next offset is where the section's content begins.
std::optional<RecordDocument::Line> RecordDocument::findSection(std::string_view section) const {
    std::optional<Line> found;
    forEachLine(0, [&](const Line& line) {
        const std::string_view text(m_text.data() + line.begin, line.end - line.begin);
        // A cheap test that passes over lines which cannot be a section line, without trimming or
        // splitting them.
        if (text.empty() || (text[0] != '[' && text[0] != ' ' && text[0] != '\t')) return false;
        const LineInfo info = classify(text);
        if (info.kind == LineInfo::Kind::Section && nameMatches(info.name, section)) found = line;
        return found.has_value();
    });
    return found;
}

// The scan starts below the section line and stops at the next one, so a later section of the same
// name is not searched.
std::optional<std::string> RecordDocument::value(std::string_view section, std::string_view key) const {
    const auto s = findSection(section);
    if (!s) return std::nullopt;
    std::optional<std::string> found;
    forEachLine(s->next, [&](const Line& line) {
        const LineInfo info = classify(std::string_view(m_text.data() + line.begin, line.end - line.begin));
        if (info.kind == LineInfo::Kind::Section) return true;
        if (info.kind != LineInfo::Kind::Key || !nameMatches(info.name, key)) return false;
        found = finishValue(info.value);
        return true;
    });
    return found;
}

// The result runs parallel to keys, with nothing in the places of keys that were not found.
std::vector<std::optional<std::string>> RecordDocument::values(std::string_view section,
                                                               std::span<const std::string_view> keys) const {
    std::vector<std::optional<std::string>> found(keys.size());
    const auto s = findSection(section);
    if (!s) return found;
    std::vector<bool> asciiKey(keys.size());
    for (size_t i = 0; i < keys.size(); ++i)
        asciiKey[i] = isAscii(keys[i]);
    forEachLine(s->next, [&](const Line& line) {
        const LineInfo info = classify(std::string_view(m_text.data() + line.begin, line.end - line.begin));
        if (info.kind == LineInfo::Kind::Section) return true;
        if (info.kind != LineInfo::Kind::Key) return false;
        const bool asciiName = isAscii(info.name);
        for (size_t i = 0; i < keys.size(); ++i) {
            // Two ASCII names of different length cannot match. Other names are not sorted out
            // this way, since the same name may take a different number of bytes in the file's
            // encoding than in UTF-8.
            if (asciiName && asciiKey[i] && info.name.size() != keys[i].size()) continue;
            if (nameMatches(info.name, keys[i])) {
                // A repeated key line is matched again but does not overwrite the first value.
                if (!found[i]) found[i] = finishValue(info.value);
                break;
            }
        }
        return false;
    });
    return found;
}

bool RecordDocument::hasSection(std::string_view section) const {
    return findSection(section).has_value();
}

// The ordinal counts section lines from 0, sections without keys included: with an empty [A]
// followed by [B], the keys of B come with ordinal 1. Keys above the first section are passed
// over.
void RecordDocument::forEachEntry(
    const std::function<void(size_t, const std::string&, const std::string&, std::string)>& visit) const {
    std::string section;
    size_t ordinal = 0;
    bool inSection = false;
    forEachLine(0, [&](const Line& line) {
        const LineInfo info = classify(std::string_view(m_text.data() + line.begin, line.end - line.begin));
        if (info.kind == LineInfo::Kind::Section) {
            section = toUtf8(info.name);
            ordinal += inSection ? 1 : 0;
            inSection = true;
        } else if (info.kind == LineInfo::Kind::Key && inSection) {
            visit(ordinal, section, toUtf8(info.name), finishValue(info.value));
        }
        return false;
    });
}

// Copies the values out under case-folded names, so later edits of the document do not show in the
// index.
RecordIndex::RecordIndex(const RecordDocument& doc) {
    // Only the first of equally named sections is searched, as with a direct lookup.
    std::unordered_map<std::string, size_t> firstOrdinal;
    doc.forEachEntry(
        [&](size_t ordinal, const std::string& section, const std::string& key, std::string value) {
            const std::string folded = foldCase(section);
            const auto [it, inserted] = firstOrdinal.try_emplace(folded, ordinal);
            if (it->second != ordinal) return;
            // try_emplace leaves an existing entry alone, so the first of duplicate keys stays.
            m_values[folded].try_emplace(foldCase(key), std::move(value));
        });
}

// The names must be folded the same way as in the constructor, or the lookup misses.
std::optional<std::string> RecordIndex::value(std::string_view section, std::string_view key) const {
    const auto s = m_values.find(foldCase(section));
    if (s == m_values.end()) return std::nullopt;
    const auto k = s->second.find(foldCase(key));
    if (k == s->second.end()) return std::nullopt;
    return k->second;
}

// Gives one name per section line in file order, so equally named sections appear more than once.
std::vector<std::string> RecordDocument::sectionNames() const {
    std::vector<std::string> names;
    forEachLine(0, [&](const Line& line) {
        const LineInfo info = classify(std::string_view(m_text.data() + line.begin, line.end - line.begin));
        if (info.kind == LineInfo::Kind::Section) names.push_back(toUtf8(info.name));
        return false;
    });
    return names;
}

// Equals the size of sectionNames(), without converting or storing a name.
size_t RecordDocument::sectionCount() const {
    size_t n = 0;
    forEachLine(0, [&](const Line& line) {
        if (classify(std::string_view(m_text.data() + line.begin, line.end - line.begin)).kind ==
            LineInfo::Kind::Section)
            ++n;
        return false;
    });
    return n;
}

// Lists the keys of the first section of that name, duplicates included; empty when the section is
// missing.
std::vector<std::string> RecordDocument::keyNames(std::string_view section) const {
    std::vector<std::string> names;
    const auto s = findSection(section);
    if (!s) return names;
    forEachLine(s->next, [&](const Line& line) {
        const LineInfo info = classify(std::string_view(m_text.data() + line.begin, line.end - line.begin));
        if (info.kind == LineInfo::Kind::Section) return true;
        if (info.kind == LineInfo::Kind::Key) names.push_back(toUtf8(info.name));
        return false;
    });
    return names;
}

void RecordDocument::writeText(std::string_view sectionIn, std::string_view keyIn, std::string_view valueIn) {
    const std::string section = singleLine(sectionIn);
    const std::string key = singleLine(keyIn);
    // Encoding first: it may turn the whole document into UTF-8.
    const std::string value = encode(singleLine(valueIn));
    const std::string rawSection = encode(section);
    const std::string rawKey = encode(key);

    const auto s = findSection(section);
    if (!s) {
        // An unterminated last line would otherwise run into the new section line.
        if (!m_text.empty() && m_text.back() != '\n' && m_text.back() != '\r') m_text += "\r\n";
        m_text += "[" + rawSection + "]\r\n" + rawKey + "=" + value + "\r\n";
        return;
    }
    std::optional<Line> match;
    // Starts at the section line and moves on with each key line only, so a new key lands above
    // trailing comments and blank lines. Adding b to "[S]", "a=1", "; note" puts it between a and
    // the note.
    Line last = *s;
    std::string existingName;
    forEachLine(s->next, [&](const Line& line) {
        const LineInfo info = classify(std::string_view(m_text.data() + line.begin, line.end - line.begin));
        if (info.kind == LineInfo::Kind::Section) return true;
        if (info.kind != LineInfo::Kind::Key) return false;
        if (nameMatches(info.name, key)) {
            match = line;
            // The rewritten line keeps the file's own spelling of the key, whatever case the
            // caller used.
            existingName = info.name;
            return true;
        }
        last = line;
        return false;
    });
    if (match) {
        // The range runs up to next, so the old line end is replaced as well and an LF line
        // becomes a CR LF line.
        m_text.replace(match->begin, match->next - match->begin, existingName + "=" + value + "\r\n");
        return;
    }
    // next equals end only when the last line of the file has no line end. For the text "[S]" both
    // are 3, and the line break has to go in before the new key.
    const std::string ending = last.next == last.end ? "\r\n" : "";
    m_text.insert(last.next, ending + rawKey + "=" + value + "\r\n");
}

void RecordDocument::writeInteger(std::string_view section, std::string_view key, int64_t value) {
    writeText(section, key, std::to_string(value));
}

void RecordDocument::writeBool(std::string_view section, std::string_view key, bool value) {
    writeText(section, key, value ? "1" : "0");
}

void RecordDocument::writeDecimal(std::string_view section, std::string_view key, double value) {
    writeText(section, key, formatDecimal(value));
}

void RecordDocument::writeAmount(std::string_view section, std::string_view key, Amount value) {
    writeText(section, key, formatAmount(value));
}

// Comments and blank lines of the section stay and fall to whatever stands above it. Only the
// first section of the name goes; a second one is then the one that lookups find.
void RecordDocument::eraseSection(std::string_view section) {
    const auto s = findSection(section);
    if (!s) return;
    std::string kept = m_text.substr(0, s->begin);
    // Stays at the end of the text when no other section follows, and the final append then adds
    // nothing.
    size_t tail = m_text.size();
    forEachLine(s->next, [&](const Line& line) {
        const LineInfo info = classify(std::string_view(m_text.data() + line.begin, line.end - line.begin));
        if (info.kind == LineInfo::Kind::Section) {
            tail = line.begin;
            return true;
        }
        if (info.kind != LineInfo::Kind::Key) kept.append(m_text, line.begin, line.next - line.begin);
        return false;
    });
    kept.append(m_text, tail, std::string::npos);
    m_text = std::move(kept);
}

void RecordDocument::eraseSections(const std::vector<std::string>& sections) {
    std::unordered_map<std::string, int> pending; // folded name -> how many of them to erase
    for (const auto& name : sections)
        ++pending[foldCase(name)];
    std::string kept;
    kept.reserve(m_text.size());
    bool erasing = false;
    forEachLine(0, [&](const Line& line) {
        const std::string_view text(m_text.data() + line.begin, line.end - line.begin);
        const LineInfo info = classify(text);
        if (info.kind == LineInfo::Kind::Section) {
            // Each section line ends the erasing begun by an earlier one, whether or not it is
            // erased itself.
            erasing = false;
            auto it = pending.find(foldCase(toUtf8(info.name)));
            // The count goes down with each section erased, so a name listed once removes one
            // section and a name listed twice removes the first two.
            if (it != pending.end() && it->second > 0) {
                --it->second;
                erasing = true;
                return false;
            }
        }
        // Within an erased section only key lines are dropped; its comments and blank lines are
        // copied like everything else.
        if (!(erasing && info.kind == LineInfo::Kind::Key))
            kept.append(m_text, line.begin, line.next - line.begin);
        return false;
    });
    m_text = std::move(kept);
}

void RecordDocument::appendLines(std::string_view utf8Lines) {
    const std::string bytes = encode(utf8Lines);
    // Keeps the first appended line from running on from an unterminated last one.
    if (!m_text.empty() && m_text.back() != '\n' && m_text.back() != '\r') m_text += "\r\n";
    m_text += bytes;
}

// ---- RecordFile ----

RecordFile::RecordFile(std::filesystem::path path) : m_path(std::move(path)) {}

// The error_code form makes a failed check answer false instead of throwing.
bool RecordFile::exists() const {
    std::error_code ec;
    return std::filesystem::is_regular_file(m_path, ec);
}

RecordDocument RecordFile::load() const {
    return loadExisting().value_or(RecordDocument());
}

std::optional<RecordDocument> RecordFile::loadExisting() const {
    auto bytes = readWholeFile(m_path);
    if (!bytes) return std::nullopt;
    return RecordDocument::parse(std::move(*bytes));
}

// Reads and parses the whole file for this one key; to read several, take load() once and ask the
// document.
std::optional<std::string> RecordFile::value(std::string_view section, std::string_view key) const {
    auto bytes = readWholeFile(m_path);
    if (!bytes) return std::nullopt;
    return RecordDocument::parse(std::move(*bytes)).value(section, key);
}

bool RecordFile::sectionExists(std::string_view section) const {
    return load().hasSection(section);
}

// The new content is handed over only after change has returned, so an exception from it leaves
// both the file and the commit as they were.
void RecordFile::edit(const std::function<void(RecordDocument&)>& change, FileCommit* commit) const {
    if (commit) {
        auto bytes = commit->contentOf(m_path);
        // No content yet means the edits start from an empty document, as load() does for a
        // missing file.
        RecordDocument doc = bytes ? RecordDocument::parse(std::move(*bytes)) : RecordDocument();
        change(doc);
        commit->write(m_path, doc.serialize());
        return;
    }
    RecordDocument doc = load();
    change(doc);
    replaceFileAtomically(m_path, doc.serialize());
}

// Each of these writers is a full read and replace of the file; put several changes into one
// edit() to do that once.
void RecordFile::writeText(std::string_view section, std::string_view key, std::string_view value) const {
    edit([&](RecordDocument& d) { d.writeText(section, key, value); });
}
void RecordFile::writeInteger(std::string_view section, std::string_view key, int64_t value) const {
    edit([&](RecordDocument& d) { d.writeInteger(section, key, value); });
}
void RecordFile::writeBool(std::string_view section, std::string_view key, bool value) const {
    edit([&](RecordDocument& d) { d.writeBool(section, key, value); });
}
void RecordFile::writeDecimal(std::string_view section, std::string_view key, double value) const {
    edit([&](RecordDocument& d) { d.writeDecimal(section, key, value); });
}
void RecordFile::writeAmount(std::string_view section, std::string_view key, Amount value) const {
    edit([&](RecordDocument& d) { d.writeAmount(section, key, value); });
}
// Does not go through edit(), so that a missing section costs no write and a missing file is not
// created.
void RecordFile::eraseSection(std::string_view section) const {
    RecordDocument doc = load();
    if (!doc.hasSection(section)) return;
    doc.eraseSection(section);
    replaceFileAtomically(m_path, doc.serialize());
}

} // namespace valmorka
