#include "stock/stock_card_file.h"

#include "store/errors.h"
#include "store/record_file.h"

namespace valmorka {

namespace {

// The keys in the order the reads take them: what a goods button shows first, so that its read is a
// prefix of the full one.
enum Key : size_t {
    kJmeno,
    kCena,
    kPismo,
    kBarva,
    kSkladem,
    kDefaultKusu,
    kSazbaDPH,
    kJednotka,
    kPozadovat,
    kKategorie
};
constexpr std::array<std::string_view, kCardKeyCount> kReadOrder{
    "Jmeno",         "Cena",     "Pismo",
    "Barva",         "Skladem",  "DefaultKusu",
    "SazbaDPH",      "Jednotka", "PozadovatMnozstvi",
    "KategorieVyber"};
constexpr std::size_t kShownKeys = kSkladem + 1;

Colour colourOf(const std::optional<std::string>& text, Colour fallback,
                std::optional<std::string>* colourError) {
    if (!text) return fallback;
    try {
        return TextNaBarvu(*text);
    } catch (const ConversionError& e) {
        if (colourError && !*colourError) *colourError = e.what();
        return fallback;
    }
}

Amount amountOf(const std::optional<std::string>& text, Amount fallback) {
    return text ? parseAmount(*text).value_or(fallback) : fallback;
}

int32_t integerOf(const std::optional<std::string>& text, int32_t fallback) {
    return text ? parseProfileInteger(*text).value_or(fallback) : fallback;
}

// The first `keys` keys of the read order; the others as in `defaults`.
StockCard typed(const RecordDocument& doc, const StockCard& defaults, std::optional<std::string>* colourError,
                std::size_t keys) {
    const auto v = doc.values(kCardSection, std::span(kReadOrder).first(keys));
    StockCard card = defaults;
    card.Jmeno = v[kJmeno].value_or(defaults.Jmeno);
    card.Cena = amountOf(v[kCena], defaults.Cena);
    card.Pismo = colourOf(v[kPismo], defaults.Pismo, colourError);
    card.Barva = colourOf(v[kBarva], defaults.Barva, colourError);
    card.Skladem = amountOf(v[kSkladem], defaults.Skladem);
    if (keys == kShownKeys) return card;
    card.DefaultKusu = amountOf(v[kDefaultKusu], defaults.DefaultKusu);
    card.SazbaDPH = integerOf(v[kSazbaDPH], defaults.SazbaDPH);
    card.Jednotka = v[kJednotka].value_or(defaults.Jednotka);
    card.PozadovatMnozstvi = integerOf(v[kPozadovat], defaults.PozadovatMnozstvi ? 1 : 0) != 0;
    card.KategorieVyber = v[kKategorie].value_or(defaults.KategorieVyber);
    return card;
}

} // namespace

StockCardFile::StockCardFile(std::filesystem::path path) : m_path(std::move(path)) {}

bool StockCardFile::exists() const {
    return RecordFile(m_path).exists();
}

StockCard StockCardFile::read(const StockCard& defaults, std::optional<std::string>* colourError) const {
    return typed(RecordFile(m_path).load(), defaults, colourError, kCardKeyCount);
}

StockCard StockCardFile::readForSale(const StockCard& defaults) const {
    const RecordDocument doc = RecordFile(m_path).load();
    StockCard card = typed(doc, defaults, nullptr, kCardKeyCount);
    // A figure that is there but reads as nothing would sell at the default (0 Kč) without a word.
    const std::string file = m_path.string();
    // (An amount out of a sale's range is refused by the sale itself, as a typed one is.)
    for (const char* key : {"Cena", "DefaultKusu", "Skladem"}) {
        if (auto v = doc.value(kCardSection, key)) (void)storedFigure(file, key, *v);
    }
    return card;
}

std::optional<StockCard> StockCardFile::readShown(const StockCard& defaults,
                                                  std::optional<std::string>* colourError) const {
    std::optional<RecordDocument> doc;
    try {
        doc = RecordFile(m_path).loadExisting();
    } catch (const InOutError&) {
        // A button shows what can be read; the sale of that card names the file.
    }
    if (!doc) return std::nullopt;
    return typed(*doc, defaults, colourError, kShownKeys);
}

std::string StockCardFile::name(std::string_view fallback) const {
    return RecordFile(m_path).readText(kCardSection, "Jmeno", fallback);
}

void StockCardFile::write(const StockCard& card, FileCommit* commit) const {
    RecordFile(m_path).edit(
        [&](RecordDocument& doc) {
            doc.writeText(kCardSection, kCardKeys[0], card.Jmeno);
            doc.writeAmount(kCardSection, kCardKeys[1], card.Cena);
            doc.writeAmount(kCardSection, kCardKeys[2], card.DefaultKusu);
            doc.writeInteger(kCardSection, kCardKeys[3], card.SazbaDPH);
            doc.writeText(kCardSection, kCardKeys[4], BarvaNaText(card.Pismo));
            doc.writeText(kCardSection, kCardKeys[5], BarvaNaText(card.Barva));
            doc.writeAmount(kCardSection, kCardKeys[6], card.Skladem);
            doc.writeText(kCardSection, kCardKeys[7], card.Jednotka);
            doc.writeBool(kCardSection, kCardKeys[8], card.PozadovatMnozstvi);
            doc.writeText(kCardSection, kCardKeys[9], card.KategorieVyber);
        },
        commit);
}

void StockCardFile::create(const std::string& name) const {
    RecordFile(m_path).writeText(kCardSection, "Jmeno", name);
}

void StockCardFile::addToStock(Amount change, FileCommit* commit) const {
    RecordFile(m_path).edit(
        [&](RecordDocument& doc) {
            doc.writeAmount(kCardSection, "Skladem",
                            doc.readAmount(kCardSection, "Skladem", Amount()) + change);
        },
        commit);
}

void StockCardFile::writeCategory(std::string_view category, FileCommit* commit) const {
    RecordFile(m_path).edit(
        [&](RecordDocument& doc) { doc.writeText(kCardSection, "KategorieVyber", category); }, commit);
}

} // namespace valmorka
