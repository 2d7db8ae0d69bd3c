#include "reports/archive.h"

#include "store/account_file.h"
#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/encoding.h"
#include "store/errors.h"
#include "store/list_file.h"
#include "store/record_file.h"

#include <algorithm>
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

namespace {

bool isAscii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool startsWithBom(std::string_view bytes) {
    return bytes.starts_with("\xEF\xBB\xBF") || bytes.starts_with("\xFF\xFE") ||
           bytes.starts_with("\xFE\xFF");
}

// The journal is replaced whole, as every list file is. An ASCII line after a file that ends with its
// line end is appended to the bytes as they are, which gives the same file as reading and writing back
// the lines, without converting thousands of lines at every closing.
bool appendsAsIs(const std::string& bytes, const std::string& line) {
    return isAscii(line) && !startsWithBom(bytes) && (bytes.empty() || bytes.ends_with("\r\n"));
}

std::string journalWith(const std::string& bytes, const std::string& line) {
    if (appendsAsIs(bytes, line)) return bytes + line + "\r\n";
    std::vector<std::string> lines = splitLines(decodeFileText(bytes).text);
    lines.push_back(line);
    return listFileBytes(lines);
}

} // namespace

SalesJournal::SalesJournal(const DataDir& dataDir) : m_path(dataDir.file("Reports/NextReport.dat")) {}

std::vector<std::string> SalesJournal::lines() const {
    auto lines = readListFile(m_path);
    return lines ? std::move(*lines) : std::vector<std::string>{};
}

void SalesJournal::append(const std::string& line, FileCommit& commit) const {
    // Appended in place when it can be: a closing then writes one line, not the whole journal, and
    // reads only its first and last bytes to know that it can.
    if (!commit.changes(m_path) && isAscii(line)) {
        const auto ends = readFileEnds(m_path, 3);
        if (!ends || ends->size == 0 || (!startsWithBom(ends->head) && ends->tail.ends_with("\r\n"))) {
            commit.append(m_path, line + "\r\n");
            return;
        }
    }
    const std::string bytes = commit.contentOf(m_path).value_or("");
    if (appendsAsIs(bytes, line))
        commit.append(m_path, line + "\r\n");
    else
        commit.write(m_path, journalWith(bytes, line));
}

fs::path UzavritUcetClick(const DataDir& dataDir, const AccountFile& account,
                          const std::vector<std::string>& receiptText, const LocalDateTime& now,
                          FileCommit& commit) {
    const fs::path archived = archiveFileFor(dataDir.root(), now);
    fs::path receipt = archived;
    receipt.replace_extension(".txt");
    // The account's content moves to the archive, and an empty account takes its place.
    if (const auto content = commit.contentOf(account.path())) commit.write(archived, *content);
    writeListFile(receipt, receiptText, &commit);
    SalesJournal(dataDir).append(archived.string(), commit);
    account.writeEmpty(&commit);
    return archived;
}

} // namespace valmorka
