#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace valmorka {

// The directory that holds every file the system keeps.
class DataDir {
public:
    explicit DataDir(std::filesystem::path root);

    const std::filesystem::path& root() const { return m_root; }
    // The directory with a trailing separator, as shown and as written into the sales journal.
    std::string SystemDir() const;
    std::filesystem::path file(std::string_view relative) const;

private:
    std::filesystem::path m_root;
};

// Creates the directory with every missing parent, each flushed into its parent (makeDirectories);
// true when it exists afterwards.
bool VytvoritAdresar(const std::filesystem::path& path);

// Base names (without the extension) of the regular files in `dir` whose name ends in `extension`
// (compared without regard to case), in the order an NTFS directory search returns them: by name,
// ignoring case. A missing directory gives an empty list.
std::vector<std::string> listFileBases(const std::filesystem::path& dir, std::string_view extension);

// The entry of `dir` whose name equals `name` ignoring case (the exact spelling wins); nothing when
// there is none. Keeps lookups case-insensitive on case-sensitive file systems.
std::optional<std::filesystem::path> findEntryIgnoringCase(const std::filesystem::path& dir,
                                                           std::string_view name);

} // namespace valmorka
