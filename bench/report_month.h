#pragma once

#include <filesystem>

namespace valmorka::bench {

// A month of sales in `dir`: 9,000 archived accounts of 5 items each (45,000 items over 2,000 codes,
// two prices per code), listed in the sales journal, and 10,000 stock cards.
void writeMonth(const std::filesystem::path& dir);

} // namespace valmorka::bench
