#pragma once

#include "stock/stock_card.h"

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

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

} // namespace valmorka
