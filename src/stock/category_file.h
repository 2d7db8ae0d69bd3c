#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

class FileCommit;

// A category file is a plain list of codes, one a line, in the order of the goods buttons. A missing
// file is an empty category.
std::vector<std::string> readCategoryCodes(const std::filesystem::path& file);
// The same, but nothing when the file cannot be read (the caller keeps the list it has).
std::optional<std::vector<std::string>> readCategoryCodesIfReadable(const std::filesystem::path& file);
// Writes the whole list (every line ending with CR LF) in one atomic replace (throws WriteError), or
// as part of `commit`.
void writeCategoryCodes(const std::filesystem::path& file, const std::vector<std::string>& codes,
                        FileCommit* commit = nullptr);
// The list as it will stand once `commit` is made.
std::vector<std::string> readCategoryCodes(const std::filesystem::path& file, const FileCommit& commit);

} // namespace valmorka
