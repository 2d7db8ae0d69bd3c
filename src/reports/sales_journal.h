#pragma once

#include "store/data_dir.h"

#include <filesystem>
#include <string>
#include <vector>

namespace valmorka {

// The sales journal Reports/NextReport.dat as the reports and the period closing use it: the paths of
// the archived accounts closed since the last closing, in closing order. (The account closing appends
// to it.)
class SalesJournal {
public:
    explicit SalesJournal(const DataDir& dataDir);
    const std::filesystem::path& path() const { return m_path; }

    // The lines of the journal; a missing journal is created empty first. InOutError or WriteError when
    // Reports or the journal cannot be made.
    std::vector<std::string> readOrCreate() const;
    // Ends the period: the journal is deleted. InOutError when it stays.
    void remove() const;

private:
    std::filesystem::path m_path;
};

} // namespace valmorka
