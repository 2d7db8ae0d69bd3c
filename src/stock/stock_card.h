#pragma once

#include "store/amount.h"
#include "store/colour.h"

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace valmorka {

inline constexpr std::string_view kCardSection = "Global";
inline constexpr std::string_view kNoCategory = "-";
// The name the warehouse shows for a card without "Jmeno"; the lists of all cards say "beze jména".
inline constexpr std::string_view kUnnamedGoods = "nepojmenované zboží";
inline constexpr std::string_view kNamelessCard = "beze jména";
inline constexpr std::string_view kGoodsWithoutCard = "zboží bez skladové karty";

// The units a card can carry, in the order the unit chooser offers them.
extern const std::array<std::string_view, 9> kUnits;

// A stock card as the warehouse screen reads and saves it; the initial values are the warehouse's
// defaults for missing keys.
struct StockCard {
    std::string Jmeno{kUnnamedGoods};
    Amount Cena = Amount::fromRaw(0);
    Amount DefaultKusu = Amount::fromRaw(Amount::kScale);
    int SazbaDPH = 1; // 1–5; 0 when saved with no rate chosen
    Colour Pismo = rgb(0xFF, 0xFF, 0xFF);
    Colour Barva = rgb(0x00, 0x00, 0xFF);
    Amount Skladem = Amount::fromRaw(Amount::kScale);
    std::string Jednotka = "ks";
    bool PozadovatMnozstvi = false;
    std::string KategorieVyber{kNoCategory};
};

// The ten keys in the order a full save writes them.
inline constexpr std::size_t kCardKeyCount = 10;
extern const std::array<std::string_view, kCardKeyCount> kCardKeys;

// Creates SkladoveKarty's or Kategorie's directory when a write needs it (the command line runs
// without the start-up that makes them).
void ensureDirectoryFor(const std::filesystem::path& file);

} // namespace valmorka
