#pragma once

#include "store/data_dir.h"
#include "store/date_time.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace valmorka {

class FileCommit;

// A date-time in the workstation's short date and long time form, Czech: "1.3.2017 14:23:05".
std::string shortDateTime(const LocalDateTime& moment);
// Reads that form back (day.month.year, optionally followed by hour:minute[:second]); nothing when the
// text is no such date-time.
std::optional<LocalDateTime> parseShortDateTime(std::string_view text);

// Uzaverky.dat: when the period was last closed ("Predchozi" of section "Global").
class ClosingRecord {
public:
    explicit ClosingRecord(const DataDir& dataDir);
    const std::filesystem::path& path() const { return m_path; }

    // The last closing; `fallback` when there is none or its text does not convert.
    LocalDateTime previous(const LocalDateTime& fallback) const;
    // At once, or as part of `commit`.
    void record(const LocalDateTime& moment, FileCommit* commit = nullptr) const;

private:
    std::filesystem::path m_path;
};

} // namespace valmorka
