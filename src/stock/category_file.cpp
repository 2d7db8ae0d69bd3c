#include "stock/category_file.h"

#include "stock/stock_card.h"
#include "store/list_file.h"

namespace valmorka {

std::vector<std::string> readCategoryCodes(const std::filesystem::path& file) {
    auto lines = readListFile(file);
    return lines ? std::move(*lines) : std::vector<std::string>{};
}

std::optional<std::vector<std::string>> readCategoryCodesIfReadable(const std::filesystem::path& file) {
    return readListFile(file);
}

void writeCategoryCodes(const std::filesystem::path& file, const std::vector<std::string>& codes) {
    ensureDirectoryFor(file);
    writeListFile(file, codes);
}

} // namespace valmorka
