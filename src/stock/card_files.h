#pragma once

#include "store/data_dir.h"

#include <filesystem>
#include <optional>
#include <string_view>

namespace valmorka {

// The 93 characters a valid goods code consists of. Only the code field's colour depends on it.
extern const std::string_view kAllowedCodeCharacters;

// A goods code or category name that can name a file of its own directory: a plain file name that,
// with ".dat", fits the file system's name limit. Anything else names no card and no category.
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

} // namespace valmorka
