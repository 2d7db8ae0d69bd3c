/*
 * Maps goods codes and category names to .dat files in two directories, ignoring letter case when
 * it looks for a file and keeping the given spelling when it names a new one. Each lookup checks
 * the name first, so text that cannot name a file never becomes part of a path. The free functions
 * search the directory on each call, while the index searches once, answers from memory and must
 * be told of files created later.
 */
#include "stock/card_files.h"

#include "store/text.h"

#include <algorithm>
#include <string>

namespace valmorka {

const std::string_view kAllowedCodeCharacters =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"
    "+-_., */|\\$^()[]§;°`:?\"!{}@#%&=";

namespace {

constexpr size_t kMaxFileNameBytes = 255;
// A file is written through a temporary ".NAME.XXXXXX" beside it, which must fit the limit too.
constexpr size_t kTemporaryNameExtra = 1 + 7;

std::optional<std::filesystem::path> findIn(const std::filesystem::path& dir, std::string_view base) {
    auto found = findEntryIgnoringCase(dir, std::string(base) + ".dat");
    std::error_code ec;
    // A directory is no card; a FIFO, a device or a link to one is found, and reading it names it.
    if (found && std::filesystem::is_directory(*found, ec)) return std::nullopt;
    return found;
}

std::vector<NamedFile> listNamed(const std::filesystem::path& dir, bool (*valid)(std::string_view)) {
    struct Entry {
        std::string folded;
        NamedFile file;
    };
    std::vector<Entry> entries;
    std::error_code ec;
    std::filesystem::directory_iterator it(dir, ec);
    // A directory that cannot be opened gives an empty list and no error; a failure midway keeps
    // what was found so far.
    if (ec) return {};
    for (; it != std::filesystem::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        const std::string fileName = it->path().filename().string();
        // `<= 4` also drops a file called just ".dat", whose code would be empty.
        if (fileName.size() <= 4 || foldCase(fileName.substr(fileName.size() - 4)) != ".dat") continue;
        std::string name = fileName.substr(0, fileName.size() - 4);
        if (!valid(name)) continue;
        std::error_code statEc;
        if (it->is_directory(statEc)) continue;
        entries.push_back({foldCase(name), {std::move(name), it->path()}});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        // Names equal but for letter case are ordered by exact spelling, so the result does not
        // depend on the order the directory gives.
        return a.folded != b.folded ? a.folded < b.folded : a.file.name < b.file.name;
    });
    std::vector<NamedFile> out;
    out.reserve(entries.size());
    for (auto& e : entries)
        out.push_back(std::move(e.file));
    return out;
}

} // namespace

bool isCardCode(std::string_view code) {
    // Four bytes for ".dat" and eight for the temporary name leave 243 for the code: 243 + 4 + 8 =
    // 255. Bytes count here, so an accented letter in UTF-8 takes two or more.
    return isPlainFileName(code) && code.size() + 4 + kTemporaryNameExtra <= kMaxFileNameBytes;
}

bool isCategoryName(std::string_view name) {
    return name != "-" && isCardCode(name);
}

std::filesystem::path cardsDir(const DataDir& dataDir) {
    return dataDir.file("SkladoveKarty");
}
std::filesystem::path categoriesDir(const DataDir& dataDir) {
    return dataDir.file("Kategorie");
}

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
    // With "ABC.dat" on disk, the code "abc" is written to that file and no second one appears
    // beside it.
    if (auto existing = findIn(cardsDir(dataDir), code)) return existing;
    return cardsDir(dataDir) / (std::string(code) + ".dat");
}

std::optional<std::filesystem::path> categoryFileFor(const DataDir& dataDir, std::string_view name) {
    if (!isCategoryName(name)) return std::nullopt;
    if (auto existing = findIn(categoriesDir(dataDir), name)) return existing;
    return categoriesDir(dataDir) / (std::string(name) + ".dat");
}

std::vector<NamedFile> listCards(const DataDir& dataDir) {
    return listNamed(cardsDir(dataDir), isCardCode);
}

std::vector<NamedFile> listCategories(const DataDir& dataDir) {
    return listNamed(categoriesDir(dataDir), isCategoryName);
}

CardIndex CardIndex::scan(const DataDir& dataDir) {
    CardIndex index;
    index.m_dir = cardsDir(dataDir);
    for (const auto& card : listCards(dataDir))
        index.add(card.name, card.path);
    return index;
}

std::optional<std::filesystem::path> CardIndex::find(std::string_view code) const {
    if (!isCardCode(code)) return std::nullopt;
    const auto it = m_byFoldedName.find(foldCase(code));
    if (it == m_byFoldedName.end()) return std::nullopt;
    // Where the file system tells letter case apart, "AB.dat" and "ab.dat" may both exist. The
    // exact spelling is preferred, so "ab" gets its own file, while "Ab" gets the first recorded,
    // after a scan "AB.dat".
    const std::string exact = std::string(code) + ".dat";
    for (const auto& path : it->second) {
        if (path.filename() == exact) return path;
    }
    return it->second.front();
}

std::optional<std::filesystem::path> CardIndex::fileFor(std::string_view code) const {
    if (!isCardCode(code)) return std::nullopt;
    if (auto existing = find(code)) return existing;
    // Only a proposed path: nothing is created or recorded until the caller writes the file and
    // calls add().
    return m_dir / (std::string(code) + ".dat");
}

void CardIndex::add(std::string_view code, const std::filesystem::path& path) {
    auto& paths = m_byFoldedName[foldCase(code)];
    // Adding the same path again changes nothing, so an update of a known card is harmless here.
    if (std::find(paths.begin(), paths.end(), path) == paths.end()) paths.push_back(path);
}

} // namespace valmorka
