#pragma once

#include "reports/report_ports.h"
#include "store/encoding.h"
#include "store/list_file.h"
#include "store/record_file.h"
#include "support/test_support.h"

#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace valmorka::test {

// One item of an archived account: the keys as they stand in the file (a key left out is missing).
using Item = std::map<std::string, std::string>;

inline Item item(const std::string& code, const std::string& name, const std::string& price,
                 const std::string& quantity, const std::string& rate = "1",
                 const std::string& time = "1488378185") {
    return {{"EAN", code},      {"Jmeno", name}, {"Cena", price},
            {"Kusu", quantity}, {"DPH", rate},   {"DateTime", time}};
}

// A data directory with archived accounts listed in the sales journal, and stock cards.
struct ReportData {
    TestSystem t;
    int archived = 0;

    ReportData() { t.make(); }

    ReportPorts ports() {
        System& s = *t;
        return ReportPorts{s.dataDir, s.settings, t.dialogs, t.printer, t.clock, t.wait, s.mail, t.work};
    }

    // An archived account with `items` (its "Polozek" = the number of items unless given), listed in the
    // journal. Returns its path.
    std::filesystem::path account(const std::vector<Item>& items, std::optional<std::string> polozek = {}) {
        const auto file =
            t.dir / "Archiv" / "2017" / "03" / "01" / ("1423" + std::to_string(10 + archived++) + ".dat");
        std::filesystem::create_directories(file.parent_path());
        RecordFile(file).edit([&](RecordDocument& doc) {
            doc.writeText("Data", "Polozek", polozek.value_or(std::to_string(items.size())));
            for (size_t i = 0; i < items.size(); ++i) {
                for (const auto& [key, value] : items[i])
                    doc.writeText("Data" + std::to_string(i + 1), key, value);
            }
        });
        journalLine(file.string());
        return file;
    }

    void journalLine(const std::string& line) {
        std::filesystem::create_directories(t.dir / "Reports");
        auto lines = readListFile(t.dir / "Reports" / "NextReport.dat").value_or(std::vector<std::string>{});
        lines.push_back(line);
        writeListFile(t.dir / "Reports" / "NextReport.dat", lines);
    }

    void card(const std::string& code, const std::string& name, const std::string& price,
              const std::string& stock) {
        std::filesystem::create_directories(t.dir / "SkladoveKarty");
        RecordFile(t.dir / "SkladoveKarty" / (code + ".dat")).edit([&](RecordDocument& doc) {
            if (!name.empty()) doc.writeText("Global", "Jmeno", name);
            doc.writeText("Global", "Cena", price);
            doc.writeText("Global", "Skladem", stock);
        });
    }

    // A report file's text as UTF-8, its CR LF line ends kept.
    std::string text(const std::string& rel) const { return cp1250ToUtf8(readBytes(t.file(rel))); }
};

} // namespace valmorka::test
