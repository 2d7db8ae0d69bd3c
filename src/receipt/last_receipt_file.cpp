/*
 * Keeps the lines of the last receipt in LastReceipt.txt in the data directory, through the list
 * file functions.
 */
#include "receipt/last_receipt_file.h"

#include "store/list_file.h"

namespace valmorka {

LastReceiptFile::LastReceiptFile(const DataDir& dataDir) : m_path(dataDir.file("LastReceipt.txt")) {}

std::optional<std::vector<std::string>> LastReceiptFile::read() const {
    return readListFile(m_path);
}

void LastReceiptFile::write(const std::vector<std::string>& lines, FileCommit* commit) const {
    writeListFile(m_path, lines, commit);
}

} // namespace valmorka
