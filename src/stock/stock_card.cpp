#include "stock/stock_card.h"

#include "store/data_dir.h"
#include "store/errors.h"

namespace valmorka {

const std::array<std::string_view, 9> kUnits{"ks", "mg", "g", "dkg", "kg", "cl", "dcl", "ml", "l"};

const std::array<std::string_view, kCardKeyCount> kCardKeys{
    "Jmeno", "Cena",    "DefaultKusu", "SazbaDPH",          "Pismo",
    "Barva", "Skladem", "Jednotka",    "PozadovatMnozstvi", "KategorieVyber"};

namespace {

Colour readColour(const RecordDocument& doc, std::string_view key, Colour fallback,
                  std::optional<std::string>* colourError) {
    const auto text = doc.value(kCardSection, key);
    if (!text) return fallback;
    try {
        return TextNaBarvu(*text);
    } catch (const ConversionError& e) {
        if (colourError && !*colourError) *colourError = e.what();
        return fallback;
    }
}

} // namespace

StockCard readStockCard(const RecordDocument& doc, std::optional<std::string>* colourError) {
    StockCard card;
    card.Jmeno = doc.readText(kCardSection, "Jmeno", card.Jmeno);
    card.Cena = doc.readAmount(kCardSection, "Cena", card.Cena);
    card.DefaultKusu = doc.readAmount(kCardSection, "DefaultKusu", card.DefaultKusu);
    card.SazbaDPH = doc.readInteger(kCardSection, "SazbaDPH", card.SazbaDPH);
    card.Pismo = readColour(doc, "Pismo", card.Pismo, colourError);
    card.Barva = readColour(doc, "Barva", card.Barva, colourError);
    card.Skladem = doc.readAmount(kCardSection, "Skladem", card.Skladem);
    card.Jednotka = doc.readText(kCardSection, "Jednotka", card.Jednotka);
    card.PozadovatMnozstvi = doc.readBool(kCardSection, "PozadovatMnozstvi", card.PozadovatMnozstvi);
    card.KategorieVyber = doc.readText(kCardSection, "KategorieVyber", card.KategorieVyber);
    return card;
}

void writeStockCard(RecordDocument& doc, const StockCard& card, std::size_t count) {
    for (std::size_t i = 0; i < count && i < kCardKeyCount; ++i) {
        const std::string_view key = kCardKeys[i];
        switch (i) {
        case 0:
            doc.writeText(kCardSection, key, card.Jmeno);
            break;
        case 1:
            doc.writeAmount(kCardSection, key, card.Cena);
            break;
        case 2:
            doc.writeAmount(kCardSection, key, card.DefaultKusu);
            break;
        case 3:
            doc.writeInteger(kCardSection, key, card.SazbaDPH);
            break;
        case 4:
            doc.writeText(kCardSection, key, BarvaNaText(card.Pismo));
            break;
        case 5:
            doc.writeText(kCardSection, key, BarvaNaText(card.Barva));
            break;
        case 6:
            doc.writeAmount(kCardSection, key, card.Skladem);
            break;
        case 7:
            doc.writeText(kCardSection, key, card.Jednotka);
            break;
        case 8:
            doc.writeBool(kCardSection, key, card.PozadovatMnozstvi);
            break;
        case 9:
            doc.writeText(kCardSection, key, card.KategorieVyber);
            break;
        }
    }
}

void ensureDirectoryFor(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_directory(file.parent_path(), ec)) VytvoritAdresar(file.parent_path());
}

} // namespace valmorka
