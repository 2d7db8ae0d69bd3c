#pragma once

#include "store/data_dir.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace valmorka {

// The 93 characters a valid goods code consists of. Only the code field's colour depends on it.
extern const std::string_view kAllowedCodeCharacters;

// A goods code or category name that can name a file of its own directory: a plain file name that,
// with ".dat" and with the temporary name ".NAME.XXXXXX" a write goes through, fits the file
// system's name limit. Anything else names no card and no category.
bool isCardCode(std::string_view code);
bool isCategoryName(std::string_view name); // also not "-"

std::filesystem::path cardsDir(const DataDir& dataDir);      // SkladoveKarty
std::filesystem::path categoriesDir(const DataDir& dataDir); // Kategorie

// The existing file of the code or category, whatever its letter case; nothing when there is none
// or the code cannot name one.
std::optional<std::filesystem::path> findCardFile(const DataDir& dataDir, std::string_view code);
std::optional<std::filesystem::path> findCategoryFile(const DataDir& dataDir, std::string_view name);

// Where the card or category is written: its existing file, else a new one spelt as given. Nothing
// when the code or name cannot name a file.
std::optional<std::filesystem::path> cardFileFor(const DataDir& dataDir, std::string_view code);
std::optional<std::filesystem::path> categoryFileFor(const DataDir& dataDir, std::string_view name);

// A card or category file as a directory search finds it.
struct NamedFile {
    std::string name;           // the code or category name: the file name without ".dat"
    std::filesystem::path path; // the file as spelt on disk
};

// The cards of SkladoveKarty and the categories of Kategorie in the order an NTFS directory search
// returns them (by name, ignoring case). Files whose name cannot be a code or category name are left
// out: nothing could open them.
std::vector<NamedFile> listCards(const DataDir& dataDir);
std::vector<NamedFile> listCategories(const DataDir& dataDir);

// The card files of SkladoveKarty read with one directory search, for work that looks up many codes
// in a row (an import): the same answers as findCardFile and cardFileFor without a search per code.
class CardIndex {
public:
    static CardIndex scan(const DataDir& dataDir);

    std::optional<std::filesystem::path> find(std::string_view code) const;
    std::optional<std::filesystem::path> fileFor(std::string_view code) const;
    // Records a card file that has just been created.
    void add(std::string_view code, const std::filesystem::path& path);

private:
    std::filesystem::path m_dir;
    std::unordered_map<std::string, std::vector<std::filesystem::path>> m_byFoldedName;
};

} // namespace valmorka
