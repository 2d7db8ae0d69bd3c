#pragma once

#include "store/data_dir.h"
#include "store/date_time.h"

#include <filesystem>
#include <string>
#include <vector>

namespace valmorka {

class AccountFile;
class FileCommit;

// The sales journal Reports/NextReport.dat: a list file of the archived accounts' full paths, one a
// line in closing order, since the last period closing. A missing file is an empty journal.
class SalesJournal {
public:
    explicit SalesJournal(const DataDir& dataDir);
    const std::filesystem::path& path() const { return m_path; }

    std::vector<std::string> lines() const;
    // Appends `line` within the commit (a missing journal starts empty).
    void append(const std::string& line, FileCommit& commit) const;

private:
    std::filesystem::path m_path;
};

// Where the closing at `moment` archives an account: Archiv/<yyyy>/<mm>/<dd>/<hhnnss>.dat and the
// receipt text beside it as .txt. When that second is taken already (a .dat or .txt of the name
// exists), the name gains "-2", "-3", … so that no closing overwrites or shares another's files.
std::filesystem::path archiveFileFor(const std::filesystem::path& dataDir, const LocalDateTime& moment);

// Closes an account at `now`: its file moves into the day's archive directory, `receiptText` is
// written beside it, the archived path is appended to the sales journal, and an empty account takes its
// place. Returns the archived account's path. An account that never had a file archives no .dat but
// still gets its receipt text and journal line. Every change is part of `commit`, made all together.
std::filesystem::path UzavritUcetClick(const DataDir& dataDir, const AccountFile& account,
                                       const std::vector<std::string>& receiptText, const LocalDateTime& now,
                                       FileCommit& commit);

} // namespace valmorka
