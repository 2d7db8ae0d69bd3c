/*
 * Formats error entries and appends them to the log file of the current day. The exception
 * overload reduces an error to type name and text and goes through the string overload, which does
 * the writing. The data directory and the clock are kept by reference and must outlive the log.
 */
#include "app/error_log.h"

#include "store/atomic_file.h"
#include "store/encoding.h"
#include "store/errors.h"

namespace valmorka {

ErrorLog::ErrorLog(const DataDir& dataDir, Clock& clock) : m_dataDir(dataDir), m_clock(clock) {}

std::filesystem::path ErrorLog::fileFor(const LocalDateTime& moment) const {
    return m_dataDir.file("Logs") / (formatDateTime("yyyy.mm.dd", moment) + "_errors.log");
}

std::string ErrorLog::entryText(const LocalDateTime& moment, const std::string& typeName,
                                const std::string& message, const std::string& componentName,
                                const std::string& componentClass) {
    return formatDateTime("dd.mm.yyyy hh:nn:ss", moment) + " : " + typeName + " - " + message + "\r\n" +
           " Component Name: " + componentName + " Component ClassName: " + componentClass + "\r\n";
}

void ErrorLog::append(const std::string& typeName, const std::string& message,
                      const std::string& componentName, const std::string& componentClass) noexcept {
    try {
        // Read once, so that an entry made around midnight carries the same day as the file it
        // goes to.
        const LocalDateTime now = m_clock.now();
        if (!VytvoritAdresar(m_dataDir.file("Logs"))) return;
        appendToFile(fileFor(now),
                     utf8ToUtf16Le(entryText(now, typeName, message, componentName, componentClass)));
    } catch (...) {
        // The log is the last resort: nothing may escape it.
    }
}

void ErrorLog::append(const std::exception& error, const std::string& componentName,
                      const std::string& componentClass) noexcept {
    // The strings are built before the inner append's own try begins; an exception leaving a
    // noexcept function would end the program.
    try {
        append(errorTypeName(error), error.what(), componentName, componentClass);
    } catch (...) {
    }
}

} // namespace valmorka
