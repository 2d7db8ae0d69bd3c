#include "reports/archive.h"

#include "app/system.h"
#include "store/errors.h"
#include "store/list_file.h"
#include "store/record_file.h"

#include <system_error>

namespace valmorka {

namespace fs = std::filesystem;

fs::path archiveFileFor(const fs::path& dataDir, const LocalDateTime& moment) {
    const fs::path day = dataDir / "Archiv" / formatDateTime("yyyy", moment) / formatDateTime("mm", moment) /
                         formatDateTime("dd", moment);
    const std::string base = formatDateTime("hhnnss", moment);
    std::error_code ec;
    for (int n = 1;; ++n) {
        const std::string name = n == 1 ? base : base + "-" + std::to_string(n);
        const fs::path dat = day / (name + ".dat");
        if (!fs::exists(dat, ec) && !fs::exists(day / (name + ".txt"), ec)) return dat;
    }
}

fs::path UzavritUcetClick(System& system) {
    const LocalDateTime t = system.ports.clock.now();
    const fs::path archived = archiveFileFor(system.dataDir.root(), t);
    if (!VytvoritAdresar(archived.parent_path()))
        throw InOutError("Nelze vytvořit adresář " + archived.parent_path().string());

    const fs::path account = system.dataDir.file("Ucet" + system.till.vybranyucet + ".dat");
    std::error_code ec;
    if (fs::exists(account, ec)) {
        fs::rename(account, archived, ec);
        if (ec) throw InOutError("Nelze přesunout " + account.string() + " do archivu: " + ec.message());
    }
    fs::path receipt = archived;
    receipt.replace_extension(".txt");
    writeListFile(receipt, system.receiptWindow.Ucet());

    const fs::path reports = system.dataDir.file("Reports");
    if (!VytvoritAdresar(reports)) throw InOutError("Nelze vytvořit adresář " + reports.string());
    const fs::path journalFile = reports / "NextReport.dat";
    auto journal = readListFile(journalFile);
    if (!journal) {
        journal.emplace();
        writeListFile(journalFile, *journal);
    }
    journal->push_back(archived.string());
    writeListFile(journalFile, *journal);

    RecordFile(account).writeInteger("Data", "Polozek", 0);
    return archived;
}

} // namespace valmorka
