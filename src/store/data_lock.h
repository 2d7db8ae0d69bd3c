#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace valmorka {

// One writer at a time on a data directory. The lock lives in the file ".valmorka-lock" of the
// directory as two open-file-description locks, which the system drops when the process ends however
// it ends, so a crash never leaves the shop locked out: the app holds the first byte ("the app runs")
// and both take the second ("data are being changed") for as long as they write.
class DataDirLock {
public:
    enum class Result {
        Acquired,
        AppRunning,     // the app holds the directory
        CommandRunning, // a command of valmorka-cli holds it (the app waited for it in vain)
        Busy,           // a reading command found the directory held; it reads without the lock
        Unavailable     // the lock file cannot be made or locked (a directory that cannot be written)
    };

    DataDirLock() = default;
    DataDirLock(DataDirLock&& other) noexcept;
    DataDirLock& operator=(DataDirLock&& other) noexcept;
    DataDirLock(const DataDirLock&) = delete;
    DataDirLock& operator=(const DataDirLock&) = delete;
    ~DataDirLock();

    // The app, for its whole run: refused while another app runs on the directory; a command that is
    // running is waited for, at most `wait`.
    Result lockForApp(const std::filesystem::path& dataDir, std::chrono::milliseconds wait);
    // A command that changes data: refused while the app runs; waits for another command.
    Result lockForChange(const std::filesystem::path& dataDir);
    // A command that only reads: takes the lock when it is free (and may then recover the data), never
    // waits.
    Result lockForReading(const std::filesystem::path& dataDir);

    bool held() const { return m_fd >= 0; }
    void release();

    // The Czech text for a refusal of the app (`forApp`) or of a command, naming the directory.
    static std::string message(Result result, const std::filesystem::path& dataDir, bool forApp);

private:
    bool open(const std::filesystem::path& dataDir);
    int m_fd = -1;
};

} // namespace valmorka
