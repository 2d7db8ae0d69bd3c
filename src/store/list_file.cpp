/*
 * Converts between a file's bytes and a list of UTF-8 lines, decoding before the split and
 * encoding after the join. The original line ends are not kept, so a list read and written back
 * ends its lines with CR LF.
 */
#include "store/list_file.h"

#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/encoding.h"

namespace valmorka {

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' || text[i] == '\n') {
            lines.emplace_back(text.substr(start, i - start));
            // Takes CR LF as one line end; otherwise its LF would add an empty line.
            if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            start = i + 1;
        }
    }
    // A final line end adds no empty line: "a\n\nb\n" gives "a", "" and "b".
    if (start < text.size()) lines.emplace_back(text.substr(start));
    return lines;
}

std::optional<std::vector<std::string>> readListFile(const std::filesystem::path& path, uint64_t maxBytes) {
    const auto bytes = readWholeFile(path, maxBytes);
    if (!bytes) return std::nullopt;
    return splitLines(decodeFileText(*bytes).text);
}

std::string joinLinesCrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const auto& line : lines) {
        text += line;
        text += "\r\n";
    }
    return text;
}

std::string listFileBytes(const std::vector<std::string>& lines) {
    const std::string text = joinLinesCrLf(lines);
    // The encoding is chosen from the whole text, so one character can change it for every line.
    return encodeFileText(text, encodingForNewText(text));
}

void writeListFile(const std::filesystem::path& path, const std::vector<std::string>& lines,
                   FileCommit* commit) {
    if (commit)
        commit->write(path, listFileBytes(lines));
    else
        replaceFileAtomically(path, listFileBytes(lines));
}

} // namespace valmorka
