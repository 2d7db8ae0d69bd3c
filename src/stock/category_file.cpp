/*
 * Reads and writes a category's codes as a list of lines, from disk or as a pending commit would
 * leave them. Two of the readers turn a list that could not be had into an empty one;
 * readCategoryCodesIfReadable passes the difference on.
 */
#include "stock/category_file.h"

#include "stock/stock_card.h"
#include "store/commit.h"
#include "store/encoding.h"
#include "store/list_file.h"

namespace valmorka {

std::vector<std::string> readCategoryCodes(const std::filesystem::path& file) {
    auto lines = readListFile(file);
    return lines ? std::move(*lines) : std::vector<std::string>{};
}

std::optional<std::vector<std::string>> readCategoryCodesIfReadable(const std::filesystem::path& file) {
    return readListFile(file);
}

std::vector<std::string> readCategoryCodes(const std::filesystem::path& file, const FileCommit& commit) {
    // The commit hands over bytes and not a file, so they are decoded and split here.
    const auto bytes = commit.contentOf(file);
    return bytes ? splitLines(decodeFileText(*bytes).text) : std::vector<std::string>{};
}

void writeCategoryCodes(const std::filesystem::path& file, const std::vector<std::string>& codes,
                        FileCommit* commit) {
    if (!commit) ensureDirectoryFor(file); // a commit makes the directories it needs
    writeListFile(file, codes, commit);
}

} // namespace valmorka
