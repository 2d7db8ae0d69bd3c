/*
 * Holds the unit and key tables of a stock card and creates a file's parent directory when it is
 * missing.
 */
#include "stock/stock_card.h"

#include "store/data_dir.h"

namespace valmorka {

const std::array<std::string_view, 9> kUnits{"ks", "mg", "g", "dkg", "kg", "cl", "dcl", "ml", "l"};

// StockCardFile::write picks keys by position, so a changed order would store values under the
// wrong keys.
const std::array<std::string_view, kCardKeyCount> kCardKeys{
    "Jmeno", "Cena",    "DefaultKusu", "SazbaDPH",          "Pismo",
    "Barva", "Skladem", "Jednotka",    "PozadovatMnozstvi", "KategorieVyber"};

void ensureDirectoryFor(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_directory(file.parent_path(), ec)) VytvoritAdresar(file.parent_path());
}

} // namespace valmorka
