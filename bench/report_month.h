#pragma once

#include <filesystem>

namespace valmorka::bench {

// A month of sales in `dir`: 9,000 archived accounts of 5 items each (45,000 items over 2,000 codes,
// two prices per code), listed in the sales journal, and 10,000 stock cards.
void writeMonth(const std::filesystem::path& dir);

// A year of sales: twelve such months (108,000 accounts, 540,000 items) in one journal, 100,000 stock
// cards and 1,000 categories of 100 codes each.
void writeYear(const std::filesystem::path& dir);

// 100,000 stock cards and 1,000 categories of 100 codes each, no sales.
void writeShop(const std::filesystem::path& dir);

// `count` stock cards 859<4000000 + i> (the codes the sales use come first).
void writeCards(const std::filesystem::path& dir, int count);

} // namespace valmorka::bench
