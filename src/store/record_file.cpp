#include "store/record_file.h"

#include "store/atomic_file.h"
#include "store/decimal.h"
#include "store/text.h"

#include <limits>

namespace valmorka {

namespace {

constexpr size_t kMaxValueChars = 2047;

struct LineInfo {
    enum class Kind { Other, Section, Key } kind = Kind::Other;
    std::string_view name;
    std::string_view value;
};

LineInfo classify(std::string_view line) {
    const std::string_view t = trimBlanks(line);
    if (t.empty() || t[0] == ';') return {};
    if (t[0] == '[') {
        const size_t close = t.find(']');
        if (close != std::string_view::npos) return {LineInfo::Kind::Section, trimBlanks(t.substr(1, close - 1)), {}};
    }
    const size_t eq = t.find('=');
    if (eq == std::string_view::npos) return {};
    return {LineInfo::Kind::Key, trimBlanks(t.substr(0, eq)), trimBlanks(t.substr(eq + 1))};
}

std::string finishValue(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return codePointCount(v) > kMaxValueChars ? leftCodePoints(v, kMaxValueChars) : std::string(v);
}

// Calls `visit(lineText)` for every line of `text`; stops when it returns true.
template <typename Visit> void forEachLine(std::string_view text, Visit&& visit) {
    size_t start = 0;
    const size_t n = text.size();
    while (start < n) {
        size_t end = start;
        while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
        if (visit(text.substr(start, end - start))) return;
        if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ++end;
        start = end + 1;
    }
}

std::optional<std::string> findValue(std::string_view text, std::string_view section, std::string_view key) {
    std::optional<std::string> found;
    bool inSection = false;
    bool sectionSeen = false;
    forEachLine(text, [&](std::string_view line) {
        const LineInfo info = classify(line);
        if (info.kind == LineInfo::Kind::Section) {
            if (sectionSeen) return true; // only the first of duplicate sections is searched
            inSection = equalsIgnoreCase(info.name, section);
            sectionSeen = inSection;
            return false;
        }
        if (inSection && info.kind == LineInfo::Kind::Key && equalsIgnoreCase(info.name, key)) {
            found = finishValue(info.value);
            return true;
        }
        return false;
    });
    return found;
}

std::string singleLine(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}

} // namespace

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
            if (v > 0xFFFFFFFFull) return std::nullopt;
        }
        return static_cast<int32_t>(static_cast<uint32_t>(v));
    }
    size_t i = 0;
    bool negative = false;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
    if (i == t.size()) return std::nullopt;
    int64_t v = 0;
    for (; i < t.size(); ++i) {
        if (t[i] < '0' || t[i] > '9') return std::nullopt;
        v = v * 10 + (t[i] - '0');
        if (v > static_cast<int64_t>(std::numeric_limits<int32_t>::max()) + 1) return std::nullopt;
    }
    if (negative) v = -v;
    if (v > std::numeric_limits<int32_t>::max() || v < std::numeric_limits<int32_t>::min()) return std::nullopt;
    return static_cast<int32_t>(v);
}

// ---- RecordDocument ----

RecordDocument RecordDocument::parse(std::string_view bytes) {
    RecordDocument doc;
    DecodedText decoded = decodeFileText(bytes);
    doc.m_encoding = decoded.encoding;
    const std::string_view text = decoded.text;
    size_t start = 0;
    const size_t n = text.size();
    while (start < n) {
        size_t end = start;
        while (end < n && text[end] != '\r' && text[end] != '\n') ++end;
        Line line{std::string(text.substr(start, end - start)), Eol::None};
        if (end < n) {
            if (text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') {
                line.eol = Eol::CrLf;
                ++end;
            } else {
                line.eol = text[end] == '\r' ? Eol::Cr : Eol::Lf;
            }
        }
        doc.m_lines.push_back(std::move(line));
        start = end + 1;
    }
    return doc;
}

std::string RecordDocument::serialize() const {
    std::string text;
    for (const Line& line : m_lines) {
        text += line.text;
        switch (line.eol) {
        case Eol::None:
            break;
        case Eol::CrLf:
            text += "\r\n";
            break;
        case Eol::Lf:
            text += '\n';
            break;
        case Eol::Cr:
            text += '\r';
            break;
        }
    }
    return encodeFileText(text, m_encoding.value_or(encodingForNewText(text)));
}

long RecordDocument::findSection(std::string_view section) const {
    for (size_t i = 0; i < m_lines.size(); ++i) {
        const LineInfo info = classify(m_lines[i].text);
        if (info.kind == LineInfo::Kind::Section && equalsIgnoreCase(info.name, section)) return static_cast<long>(i);
    }
    return -1;
}

std::optional<std::string> RecordDocument::value(std::string_view section, std::string_view key) const {
    const long s = findSection(section);
    if (s < 0) return std::nullopt;
    for (size_t i = static_cast<size_t>(s) + 1; i < m_lines.size(); ++i) {
        const LineInfo info = classify(m_lines[i].text);
        if (info.kind == LineInfo::Kind::Section) break;
        if (info.kind == LineInfo::Kind::Key && equalsIgnoreCase(info.name, key)) return finishValue(info.value);
    }
    return std::nullopt;
}

bool RecordDocument::hasSection(std::string_view section) const { return findSection(section) >= 0; }

std::vector<std::string> RecordDocument::sectionNames() const {
    std::vector<std::string> names;
    for (const Line& line : m_lines) {
        const LineInfo info = classify(line.text);
        if (info.kind == LineInfo::Kind::Section) names.emplace_back(info.name);
    }
    return names;
}

std::vector<std::string> RecordDocument::keyNames(std::string_view section) const {
    std::vector<std::string> names;
    const long s = findSection(section);
    if (s < 0) return names;
    for (size_t i = static_cast<size_t>(s) + 1; i < m_lines.size(); ++i) {
        const LineInfo info = classify(m_lines[i].text);
        if (info.kind == LineInfo::Kind::Section) break;
        if (info.kind == LineInfo::Kind::Key) names.emplace_back(info.name);
    }
    return names;
}

std::string RecordDocument::readText(std::string_view section, std::string_view key, std::string_view fallback) const {
    auto v = value(section, key);
    return v ? std::move(*v) : std::string(fallback);
}

int32_t RecordDocument::readInteger(std::string_view section, std::string_view key, int32_t fallback) const {
    const auto v = value(section, key);
    if (!v) return fallback;
    return parseProfileInteger(*v).value_or(fallback);
}

bool RecordDocument::readBool(std::string_view section, std::string_view key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

double RecordDocument::readDecimal(std::string_view section, std::string_view key, double fallback) const {
    const auto v = value(section, key);
    if (!v) return fallback;
    return parseDecimal(*v).value_or(fallback);
}

Amount RecordDocument::readAmount(std::string_view section, std::string_view key, Amount fallback) const {
    const auto v = value(section, key);
    if (!v) return fallback;
    return parseAmount(*v).value_or(fallback);
}

void RecordDocument::writeText(std::string_view sectionIn, std::string_view keyIn, std::string_view valueIn) {
    const std::string section = singleLine(sectionIn);
    const std::string key = singleLine(keyIn);
    const std::string value = singleLine(valueIn);
    auto terminate = [this](size_t index) {
        if (m_lines[index].eol == Eol::None) m_lines[index].eol = Eol::CrLf;
    };
    const long s = findSection(section);
    if (s < 0) {
        if (!m_lines.empty()) terminate(m_lines.size() - 1);
        m_lines.push_back({"[" + section + "]", Eol::CrLf});
        m_lines.push_back({key + "=" + value, Eol::CrLf});
        return;
    }
    size_t lastKey = static_cast<size_t>(s);
    for (size_t i = static_cast<size_t>(s) + 1; i < m_lines.size(); ++i) {
        const LineInfo info = classify(m_lines[i].text);
        if (info.kind == LineInfo::Kind::Section) break;
        if (info.kind != LineInfo::Kind::Key) continue;
        if (equalsIgnoreCase(info.name, key)) {
            m_lines[i].text = std::string(info.name) + "=" + value;
            m_lines[i].eol = Eol::CrLf;
            return;
        }
        lastKey = i;
    }
    terminate(lastKey);
    m_lines.insert(m_lines.begin() + static_cast<long>(lastKey) + 1, Line{key + "=" + value, Eol::CrLf});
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

void RecordDocument::eraseSection(std::string_view section) {
    const long s = findSection(section);
    if (s < 0) return;
    std::vector<Line> kept;
    kept.reserve(m_lines.size());
    for (size_t i = 0; i < static_cast<size_t>(s); ++i) kept.push_back(std::move(m_lines[i]));
    size_t i = static_cast<size_t>(s) + 1;
    for (; i < m_lines.size(); ++i) {
        const LineInfo info = classify(m_lines[i].text);
        if (info.kind == LineInfo::Kind::Section) break;
        if (info.kind != LineInfo::Kind::Key) kept.push_back(std::move(m_lines[i]));
    }
    for (; i < m_lines.size(); ++i) kept.push_back(std::move(m_lines[i]));
    m_lines = std::move(kept);
}

// ---- RecordFile ----

RecordFile::RecordFile(std::filesystem::path path) : m_path(std::move(path)) {}

bool RecordFile::exists() const {
    std::error_code ec;
    return std::filesystem::is_regular_file(m_path, ec);
}

RecordDocument RecordFile::load() const {
    const auto bytes = readWholeFile(m_path);
    return bytes ? RecordDocument::parse(*bytes) : RecordDocument();
}

std::optional<std::string> RecordFile::rawValue(std::string_view section, std::string_view key) const {
    const auto bytes = readWholeFile(m_path);
    if (!bytes) return std::nullopt;
    return findValue(decodeFileText(*bytes).text, section, key);
}

std::string RecordFile::readText(std::string_view section, std::string_view key, std::string_view fallback) const {
    auto v = rawValue(section, key);
    return v ? std::move(*v) : std::string(fallback);
}

int32_t RecordFile::readInteger(std::string_view section, std::string_view key, int32_t fallback) const {
    const auto v = rawValue(section, key);
    return v ? parseProfileInteger(*v).value_or(fallback) : fallback;
}

bool RecordFile::readBool(std::string_view section, std::string_view key, bool fallback) const {
    return readInteger(section, key, fallback ? 1 : 0) != 0;
}

double RecordFile::readDecimal(std::string_view section, std::string_view key, double fallback) const {
    const auto v = rawValue(section, key);
    return v ? parseDecimal(*v).value_or(fallback) : fallback;
}

Amount RecordFile::readAmount(std::string_view section, std::string_view key, Amount fallback) const {
    const auto v = rawValue(section, key);
    return v ? parseAmount(*v).value_or(fallback) : fallback;
}

bool RecordFile::sectionExists(std::string_view section) const { return load().hasSection(section); }

void RecordFile::edit(const std::function<void(RecordDocument&)>& change) const {
    RecordDocument doc = load();
    change(doc);
    replaceFileAtomically(m_path, doc.serialize());
}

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
void RecordFile::eraseSection(std::string_view section) const {
    RecordDocument doc = load();
    if (!doc.hasSection(section)) return;
    doc.eraseSection(section);
    replaceFileAtomically(m_path, doc.serialize());
}

} // namespace valmorka
