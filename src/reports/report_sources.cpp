#include "reports/report_sources.h"

#include "stock/card_files.h"
#include "stock/stock_card.h"
#include "store/atomic_file.h"
#include "store/record_file.h"

#include <algorithm>

namespace valmorka {

std::optional<std::vector<SoldItem>> readArchivedItems(const std::filesystem::path& file) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    auto bytes = readWholeFile(file);
    if (!bytes) return std::nullopt;
    const RecordDocument doc = RecordDocument::parse(std::move(*bytes));
    const RecordIndex index(doc);
    const int64_t stored = index.readInteger("Data", "Polozek", 0);
    const int64_t sections = static_cast<int64_t>(doc.sectionCount()) - (doc.hasSection("Data") ? 1 : 0);
    const int64_t n = std::clamp<int64_t>(stored, 0, std::max<int64_t>(sections, 0));
    std::vector<SoldItem> items;
    items.reserve(static_cast<size_t>(n));
    for (int64_t i = 1; i <= n; ++i) {
        const std::string s = "Data" + std::to_string(i);
        SoldItem item;
        item.price = index.readAmount(s, "Cena", Amount());
        item.quantity = index.readAmount(s, "Kusu", Amount());
        item.rate = index.readInteger(s, "DPH", 1);
        item.code = index.readText(s, "EAN", "NOEAN");
        item.name = index.readText(s, "Jmeno", "?");
        item.time = index.readInteger(s, "DateTime", 0);
        items.push_back(std::move(item));
    }
    return items;
}

CardFigures readCardFigures(const std::string& code, const std::filesystem::path& file) {
    CardFigures card;
    card.code = code;
    auto bytes = readWholeFile(file);
    const RecordDocument doc = bytes ? RecordDocument::parse(std::move(*bytes)) : RecordDocument();
    card.name = doc.readText(kCardSection, "Jmeno", kNamelessCard);
    card.stock = doc.readAmount(kCardSection, "Skladem", Amount());
    card.price = doc.readAmount(kCardSection, "Cena", Amount());
    return card;
}

std::vector<CardFigures> readAllCardFigures(const DataDir& dataDir) {
    std::vector<CardFigures> cards;
    for (const NamedFile& f : listCards(dataDir))
        cards.push_back(readCardFigures(f.name, f.path));
    return cards;
}

} // namespace valmorka
