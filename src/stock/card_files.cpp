#include "stock/card_files.h"

#include "store/text.h"

#include <string>

namespace valmorka {

const std::string_view kAllowedCodeCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    "+-_., */|\\$^()[]§;°`:?\"!{}@#%&=";

namespace {

constexpr size_t kMaxFileNameBytes = 255;

std::optional<std::filesystem::path> findIn(const std::filesystem::path& dir, std::string_view base) {
    auto found = findEntryIgnoringCase(dir, std::string(base) + ".dat");
    std::error_code ec;
    if (found && !std::filesystem::is_regular_file(*found, ec)) return std::nullopt;
    return found;
}

} // namespace

bool isCardCode(std::string_view code) {
    return isPlainFileName(code) && code.size() + 4 <= kMaxFileNameBytes;
}

bool isCategoryName(std::string_view name) { return name != "-" && isCardCode(name); }

std::filesystem::path cardsDir(const DataDir& dataDir) { return dataDir.file("SkladoveKarty"); }
std::filesystem::path categoriesDir(const DataDir& dataDir) { return dataDir.file("Kategorie"); }

std::optional<std::filesystem::path> findCardFile(const DataDir& dataDir, std::string_view code) {
    if (!isCardCode(code)) return std::nullopt;
    return findIn(cardsDir(dataDir), code);
}

std::optional<std::filesystem::path> findCategoryFile(const DataDir& dataDir, std::string_view name) {
    if (!isCategoryName(name)) return std::nullopt;
    return findIn(categoriesDir(dataDir), name);
}

std::optional<std::filesystem::path> cardFileFor(const DataDir& dataDir, std::string_view code) {
    if (!isCardCode(code)) return std::nullopt;
    if (auto existing = findIn(cardsDir(dataDir), code)) return existing;
    return cardsDir(dataDir) / (std::string(code) + ".dat");
}

std::optional<std::filesystem::path> categoryFileFor(const DataDir& dataDir, std::string_view name) {
    if (!isCategoryName(name)) return std::nullopt;
    if (auto existing = findIn(categoriesDir(dataDir), name)) return existing;
    return categoriesDir(dataDir) / (std::string(name) + ".dat");
}

} // namespace valmorka
