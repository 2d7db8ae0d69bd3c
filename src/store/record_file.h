#pragma once

#include "store/amount.h"
#include "store/encoding.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace valmorka {

class FileCommit;

// Parsing rules of a stored number, shared by the file and the in-memory document.
// Whole number in decimal, or hexadecimal after "0x"/"0X" (three or more characters); nothing otherwise.
std::optional<int32_t> parseProfileInteger(std::string_view text);

// The typed reads of a record file, all on top of one value lookup: a missing key or a value that
// does not read gives the caller's default.
class RecordReader {
public:
    virtual ~RecordReader() = default;
    // The value after the first "=", trimmed, one pair of enclosing quotes removed, at most 2047
    // characters; nothing when the section or key is missing.
    virtual std::optional<std::string> value(std::string_view section, std::string_view key) const = 0;

    std::string readText(std::string_view section, std::string_view key, std::string_view fallback) const;
    int32_t readInteger(std::string_view section, std::string_view key, int32_t fallback) const;
    bool readBool(std::string_view section, std::string_view key, bool fallback) const;
    double readDecimal(std::string_view section, std::string_view key, double fallback) const;
    Amount readAmount(std::string_view section, std::string_view key, Amount fallback) const;
};

// An INI-style record file held in memory, edited the way the Windows profile functions edit it:
// sections and keys compare without regard to case, the first of duplicates wins, an edit keeps every
// untouched byte as it was and writes CR LF. The text is kept in the file's own encoding, so reading a
// key or writing one costs a scan and a splice, not a conversion of the whole file.
class RecordDocument : public RecordReader {
public:
    RecordDocument() = default;
    static RecordDocument parse(std::string bytes);
    std::string serialize() const;

    std::optional<std::string> value(std::string_view section, std::string_view key) const override;
    // What value() gives for each of `keys` of one section, with one pass over it.
    std::vector<std::optional<std::string>> values(std::string_view section,
                                                   std::span<const std::string_view> keys) const;
    bool hasSection(std::string_view section) const;
    std::vector<std::string> sectionNames() const;
    size_t sectionCount() const;
    std::vector<std::string> keyNames(std::string_view section) const;
    // Every key of every section in file order, duplicates included: the ordinal of its section line,
    // the section name, the key and the value as value() returns it, all UTF-8.
    void forEachEntry(
        const std::function<void(size_t, const std::string&, const std::string&, std::string)>& visit) const;

    // Replaces an existing key in place, else appends it after the last key of its section, else
    // appends the section at the end. Line breaks in names or values become blanks, so a value can
    // never add lines of its own.
    void writeText(std::string_view section, std::string_view key, std::string_view value);
    void writeInteger(std::string_view section, std::string_view key, int64_t value);
    void writeBool(std::string_view section, std::string_view key, bool value);
    void writeDecimal(std::string_view section, std::string_view key, double value);
    void writeAmount(std::string_view section, std::string_view key, Amount value);
    // Removes the section line and its key lines; nothing when the section is missing.
    void eraseSection(std::string_view section);
    // The same as erasing each of `sections` in turn, in one pass.
    void eraseSections(const std::vector<std::string>& sections);
    // Appends text made of whole lines (each ending with CR LF) at the end of the file.
    void appendLines(std::string_view utf8Lines);

private:
    struct Line {
        size_t begin; // first byte
        size_t end;   // one past the last byte before the line end
        size_t next;  // first byte of the next line
    };
    template <typename Visit> void forEachLine(size_t from, Visit&& visit) const;
    std::optional<Line> findSection(std::string_view section) const;
    bool nameMatches(std::string_view raw, std::string_view wanted) const;
    std::string toUtf8(std::string_view raw) const;
    std::string finishValue(std::string_view raw) const;
    // The UTF-8 text in the document's byte encoding; a Windows-1250 document that cannot hold it
    // becomes UTF-8 first.
    std::string encode(std::string_view utf8);

    std::string m_text; // Windows-1250 or UTF-8 bytes (UTF-16 files are held as UTF-8)
    FileEncoding m_encoding = FileEncoding::Windows1250;
};

// Every value of a document looked up by section and key at once: for readers that take many keys of
// a large file (an account of a thousand lines).
class RecordIndex : public RecordReader {
public:
    explicit RecordIndex(const RecordDocument& doc);
    std::optional<std::string> value(std::string_view section, std::string_view key) const override;

private:
    std::unordered_map<std::string, std::unordered_map<std::string, std::string>> m_values;
};

// One record file on disk. Every operation opens the file, does its one read or write and leaves it
// closed; every write replaces the file atomically and is on disk when it returns (WriteError
// otherwise). Reads never fail: a missing file, section or key, or an unreadable value gives the
// caller's default.
class RecordFile : public RecordReader {
public:
    explicit RecordFile(std::filesystem::path path);
    const std::filesystem::path& path() const { return m_path; }

    bool exists() const;
    // The whole file, for reading many keys with one file read; empty when missing.
    RecordDocument load() const;
    // The same, nothing when the file is missing or is not a readable regular file: one open instead of
    // asking first whether it is there.
    std::optional<RecordDocument> loadExisting() const;

    std::optional<std::string> value(std::string_view section, std::string_view key) const override;
    bool sectionExists(std::string_view section) const;

    void writeText(std::string_view section, std::string_view key, std::string_view value) const;
    void writeInteger(std::string_view section, std::string_view key, int64_t value) const;
    void writeBool(std::string_view section, std::string_view key, bool value) const;
    void writeDecimal(std::string_view section, std::string_view key, double value) const;
    void writeAmount(std::string_view section, std::string_view key, Amount value) const;
    void eraseSection(std::string_view section) const;

    // Several edits in one atomic replace; the file ends up as the same edits made one by one would
    // leave it. With a commit, the edits start from the content the commit gives the file and become
    // part of it instead of being written at once.
    void edit(const std::function<void(RecordDocument&)>& change, FileCommit* commit = nullptr) const;

private:
    std::filesystem::path m_path;
};

} // namespace valmorka
