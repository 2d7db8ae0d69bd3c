#pragma once

#include "ports/clock.h"
#include "store/data_dir.h"

#include <exception>
#include <filesystem>
#include <string>

namespace valmorka {

// The daily error log Logs/yyyy.mm.dd_errors.log: UTF-16LE without BOM, two CR LF lines per entry,
// only ever appended. Appending never fails: an entry that cannot be written is dropped.
class ErrorLog {
public:
    ErrorLog(const DataDir& dataDir, Clock& clock);

    void append(const std::string& typeName, const std::string& message, const std::string& componentName,
                const std::string& componentClass) noexcept;
    void append(const std::exception& error, const std::string& componentName,
                const std::string& componentClass) noexcept;

    std::filesystem::path fileFor(const LocalDateTime& moment) const;
    static std::string entryText(const LocalDateTime& moment, const std::string& typeName,
                                 const std::string& message, const std::string& componentName,
                                 const std::string& componentClass);

private:
    const DataDir& m_dataDir;
    Clock& m_clock;
};

} // namespace valmorka
