#pragma once

#include "support/test_support.h"

#include "store/record_file.h"

#include <string>
#include <vector>

namespace valmorka::test {

struct StoredLine {
    std::string kusu;
    std::string jmeno;
    std::string cena;
    std::string dph;
    std::string ean = "8594000000001";
};

// Account n of the data directory as the till writes it.
inline void writeAccount(TestSystem& t, int n, const std::vector<StoredLine>& lines) {
    const RecordFile f(t.file("Ucet" + std::to_string(n) + ".dat"));
    f.edit([&lines](RecordDocument& doc) {
        doc.writeInteger("Data", "Polozek", static_cast<int64_t>(lines.size()));
        for (size_t i = 0; i < lines.size(); ++i) {
            const std::string s = "Data" + std::to_string(i + 1);
            doc.writeText(s, "Kusu", lines[i].kusu);
            doc.writeText(s, "EAN", lines[i].ean);
            doc.writeText(s, "Jmeno", lines[i].jmeno);
            doc.writeText(s, "Cena", lines[i].cena);
            doc.writeText(s, "DPH", lines[i].dph);
            doc.writeText(s, "DateTime", "1488378185");
        }
    });
}

// A VAT payer without EET that prints the VAT line of slot 1 only; account 1 selected with the given
// total (a decimal in Kč).
inline void sellWithoutEet(TestSystem& t, const std::string& total) {
    Config& c = t->settings.values;
    c.PouzivatEET = false;
    c.BezDPH = false;
    c.PouzitDPH = true;
    c.UseD = {true, false, false, false, false};
    t->till.vybranyucet = "1";
    t->till.total = AccountTotal{parseAmount(total).value(), "Kč", false};
}

} // namespace valmorka::test
