/*
 * Sums up sold items by goods code and lays them out as the text of a record file with sections.
 * The map leads from the case-folded code to a position in the entry vector, so the vector keeps
 * the order of first sales while a repeated code only raises a quantity. fileBytes numbers the
 * codes in that same order.
 */
#include "reports/goods_aggregation.h"

#include "store/atomic_file.h"
#include "store/record_file.h"
#include "store/text.h"

namespace valmorka {

namespace {
constexpr std::string_view kGlobal = "Global";

// A line break inside a code or name would begin a new line in the file and be read as another key
// or section.
std::string oneLine(std::string_view s) {
    std::string out(s);
    for (char& c : out) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return out;
}
} // namespace

std::filesystem::path GoodsAggregation::file(const std::filesystem::path& dataDir) {
    return dataDir / "Reports" / "Datka.dat";
}

void GoodsAggregation::add(std::string_view code, std::string_view name, int32_t rate, Amount quantity,
                           Amount price) {
    // The current size is the position the push_back below will fill. Positions stay valid when
    // the vector grows, which pointers to its entries would not.
    auto [it, added] = m_byFoldedCode.try_emplace(foldCase(code), m_entries.size());
    if (!added) {
        m_entries[it->second].quantity += quantity;
        return;
    }
    m_entries.push_back(Entry{std::string(code), std::string(name), rate, quantity, price});
}

std::string GoodsAggregation::fileBytes() const {
    std::string global = "[Global]\r\nPolozek=" + std::to_string(m_entries.size()) + "\r\n";
    std::string sections;
    std::vector<const Entry*> inGlobal; // a code spelt "Global" shares that section
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        global += "EAN" + std::to_string(i + 1) + "=" + oneLine(e.code) + "\r\n";
        if (equalsIgnoreCase(e.code, kGlobal)) {
            inGlobal.push_back(&e);
            continue;
        }
        sections += "[" + oneLine(e.code) + "]\r\nSazba=" + std::to_string(e.rate) +
                    "\r\nKs=" + formatAmount(e.quantity) + "\r\nCena=" + formatAmount(e.price) +
                    "\r\nJmeno=" + oneLine(e.name) + "\r\n";
    }
    RecordDocument doc;
    doc.appendLines(global + sections);
    // Written through the parsed document, so these keys join Polozek and the EAN keys in the one
    // existing section.
    for (const Entry* e : inGlobal) {
        doc.writeInteger(kGlobal, "Sazba", e->rate);
        doc.writeAmount(kGlobal, "Ks", e->quantity);
        doc.writeAmount(kGlobal, "Cena", e->price);
        doc.writeText(kGlobal, "Jmeno", e->name);
    }
    return doc.serialize();
}

} // namespace valmorka
