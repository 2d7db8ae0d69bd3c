/*
 * Keeps the list of accounts waiting for the next closing: reading makes sure the file exists,
 * removing it starts a new period.
 */
#include "reports/sales_journal.h"

#include "store/errors.h"
#include "store/list_file.h"

namespace valmorka {

SalesJournal::SalesJournal(const DataDir& dataDir) : m_path(dataDir.file("Reports") / "NextReport.dat") {}

std::vector<std::string> SalesJournal::readOrCreate() const {
    if (auto lines = readListFile(m_path)) return std::move(*lines);
    if (!VytvoritAdresar(m_path.parent_path()))
        throw InOutError("Nelze vytvořit adresář " + m_path.parent_path().string());
    writeListFile(m_path, {});
    return {};
}

void SalesJournal::remove() const {
    std::error_code ec;
    // A file that is already gone sets no error, so removing twice succeeds.
    std::filesystem::remove(m_path, ec);
    if (ec) throw InOutError("Nelze smazat " + m_path.string() + ": " + ec.message());
}

} // namespace valmorka
