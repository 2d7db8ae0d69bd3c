#pragma once

#include "stock/card_files.h"
#include "stock/stock_card.h"

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace valmorka {

class FileCommit;

// A stock card file SkladoveKarty/<code>.dat: the ten keys of section "Global", each with its type.
// Every reader passes its own defaults for missing keys (the warehouse takes a missing Skladem as 1,
// the till and the reports as 0); every write is one atomic replace of the file.
class StockCardFile {
public:
    explicit StockCardFile(std::filesystem::path path);
    const std::filesystem::path& path() const { return m_path; }
    bool exists() const;

    // Every key with one read of the file; a missing key, or one that does not read as its type,
    // takes the value of `defaults`. A colour that is not RRGGBB keeps the default colour, and its
    // conversion error is put into `colourError` (the first one only) for the caller to raise.
    // As read, but a price, preset quantity or stock that is there and is no amount throws
    // ConversionError naming the file and the key: what a sale is made from.
    StockCard readForSale(const StockCard& defaults) const;
    StockCard read(const StockCard& defaults, std::optional<std::string>* colourError = nullptr) const;
    // What a goods button shows (name, price, colours, stock) in the same way, the other fields as in
    // `defaults`; nothing when the file is missing or cannot be read.
    std::optional<StockCard> readShown(const StockCard& defaults,
                                       std::optional<std::string>* colourError = nullptr) const;
    // Only the name, for lists of many cards.
    std::string name(std::string_view fallback) const;

    // The writes below replace the file at once, or, with a commit, become part of it.

    // Every key, in the order a save writes them.
    void write(const StockCard& card, FileCommit* commit = nullptr) const;
    // A new card holds only its name.
    void create(const std::string& name) const;
    // Skladem grows by `change` (a missing Skladem counts as 0).
    void addToStock(Amount change, FileCommit* commit = nullptr) const;
    void writeCategory(std::string_view category, FileCommit* commit = nullptr) const;

private:
    std::filesystem::path m_path;
};

// A card of listCards with the name its file gives (`fallback` where it has none).
struct NamedCard {
    std::string code;
    std::string name;
};
// Every card of listCards, in its order, with its name. The names are kept in an index in the user's
// cache directory ($XDG_CACHE_HOME or ~/.cache), one per card directory, each with the identity of the
// file it was read from (inode, size, modification and change times): only a card whose file is new or
// differs from its entry is read, and the index is written again when anything differed. A missing or
// unreadable index is made anew; the card files stay the only record. File times advance in ticks of
// a few milliseconds, so a file changed twice within one could keep its stamp: only files unchanged for
// `quiet` are indexed.
std::vector<NamedCard> listCardNames(const DataDir& dataDir, std::string_view fallback,
                                     std::chrono::nanoseconds quiet = std::chrono::seconds(2));

} // namespace valmorka
