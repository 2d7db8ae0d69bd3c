#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

// A plain list of lines, read and written whole. Reading accepts CR LF, LF and CR line ends and any of
// the encodings of decodeFileText; nothing when the file does not exist; anything else that stops the
// reading (not a regular file, over `maxBytes`) throws InOutError, as readWholeFile does.
std::optional<std::vector<std::string>> readListFile(const std::filesystem::path& path,
                                                     uint64_t maxBytes = 64u << 20);
std::vector<std::string> splitLines(std::string_view text);

class FileCommit;

// Every line, the last included, ends with CR LF; Windows-1250 without BOM unless a line needs more.
// Replaces the file atomically (throws WriteError), or becomes part of `commit`.
void writeListFile(const std::filesystem::path& path, const std::vector<std::string>& lines,
                   FileCommit* commit = nullptr);
std::string joinLinesCrLf(const std::vector<std::string>& lines);
// The bytes writeListFile writes.
std::string listFileBytes(const std::vector<std::string>& lines);

} // namespace valmorka
