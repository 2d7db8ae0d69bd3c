/*
 * Takes one-byte locks on a file in the data directory so that a single process changes the data
 * at a time. Each lock method opens the file afresh, dropping what the object held before, and
 * then either keeps the descriptor, which carries the locks, or releases it and returns the
 * reason. The app claims its own byte before the writer's, while a changing command only looks at
 * the app's byte; a starting app thus turns new changing commands away while it waits for the
 * running one.
 */
#include "store/data_lock.h"

#include <cerrno>
#include <fcntl.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace valmorka {

namespace {

constexpr off_t kAppByte = 0;
constexpr off_t kWriterByte = 1;

struct flock range(short type, off_t start) {
    // The braces zero l_pid, which the open-file-description lock calls require.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = start;
    // The byte need not exist: a lock may lie past the end of the file, so the file can stay
    // empty.
    fl.l_len = 1;
    return fl;
}

// 1 taken, 0 held by someone else, -1 the system cannot lock it.
int tryLock(int fd, off_t byte) {
    struct flock fl = range(F_WRLCK, byte);
    for (;;) {
        if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return 1;
        if (errno == EINTR) continue;
        // The system may report a conflicting lock with either code; other errors mean that
        // waiting would not help.
        return (errno == EAGAIN || errno == EACCES) ? 0 : -1;
    }
}

// Asks without taking anything: the call overwrites `fl` with a conflicting lock, or sets its type
// to F_UNLCK when there is none. A failed query counts as not held, and the tryLock that follows
// reports the trouble.
bool heldByOther(int fd, off_t byte) {
    struct flock fl = range(F_WRLCK, byte);
    return ::fcntl(fd, F_OFD_GETLK, &fl) == 0 && fl.l_type != F_UNLCK;
}

} // namespace

DataDirLock::DataDirLock(DataDirLock&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}

DataDirLock& DataDirLock::operator=(DataDirLock&& other) noexcept {
    // Without this test, moving an object onto itself would close its own descriptor and lose the
    // lock.
    if (this != &other) {
        release();
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

DataDirLock::~DataDirLock() {
    release();
}

void DataDirLock::release() {
    if (m_fd >= 0) ::close(m_fd); // closing the description drops its locks
    m_fd = -1;
}

bool DataDirLock::open(const std::filesystem::path& dataDir) {
    release();
    // A write lock needs a descriptor open for writing. O_CLOEXEC keeps a started program from
    // inheriting the description, which would hold the locks after this process has closed it.
    m_fd = ::open((dataDir / ".valmorka-lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    return m_fd >= 0;
}

DataDirLock::Result DataDirLock::lockForApp(const std::filesystem::path& dataDir,
                                            std::chrono::milliseconds wait) {
    if (!open(dataDir)) return Result::Unavailable;
    const int app = tryLock(m_fd, kAppByte);
    if (app != 1) {
        release();
        return app == 0 ? Result::AppRunning : Result::Unavailable;
    }
    // New commands now refuse; one that is running is given time to finish.
    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        const int writer = tryLock(m_fd, kWriterByte);
        if (writer == 1) return Result::Acquired;
        if (writer < 0) {
            release();
            return Result::Unavailable;
        }
        // The clock is read after an attempt, so a wait of zero still tries once.
        if (std::chrono::steady_clock::now() >= deadline) {
            release();
            return Result::CommandRunning;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

DataDirLock::Result DataDirLock::lockForChange(const std::filesystem::path& dataDir) {
    if (!open(dataDir)) return Result::Unavailable;
    if (heldByOther(m_fd, kAppByte)) {
        release();
        return Result::AppRunning;
    }
    // Another command is waited for. The app may start meanwhile and then holds the writer's byte for
    // its whole run: each round looks for it again rather than waiting on the byte for ever.
    for (;;) {
        const int writer = tryLock(m_fd, kWriterByte);
        // An app that starts after the check above finds this byte taken and waits for it, so the
        // two do not write together.
        if (writer == 1) return Result::Acquired;
        if (writer < 0) {
            release();
            return Result::Unavailable;
        }
        if (heldByOther(m_fd, kAppByte)) {
            release();
            return Result::AppRunning;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

DataDirLock::Result DataDirLock::lockForReading(const std::filesystem::path& dataDir) {
    if (!open(dataDir)) return Result::Unavailable;
    // The app's byte need not be looked at, because a running app holds this one too.
    const int writer = tryLock(m_fd, kWriterByte);
    if (writer == 1) return Result::Acquired;
    release();
    return writer == 0 ? Result::Busy : Result::Unavailable;
}

std::string DataDirLock::message(Result result, const std::filesystem::path& dataDir, bool forApp) {
    const std::string dir = dataDir.string();
    switch (result) {
    case Result::Acquired:
    case Result::Busy:
        return {};
    case Result::AppRunning:
        if (forApp)
            return "Nad datovým adresářem " + dir +
                   " už běží jiná pokladna Valmorka. Dvě pokladny nad stejnými daty spustit nelze.";
        return "Nad datovým adresářem " + dir +
               " běží pokladna Valmorka. Příkaz, který mění data, nelze provést, dokud ji neukončíte.";
    case Result::CommandRunning:
        return "Datový adresář " + dir +
               " právě používá příkaz valmorka-cli. Počkejte, až skončí, a spusťte Valmorku znovu.";
    case Result::Unavailable:
        return "Datový adresář " + dir + " nelze zamknout pro zápis (není zapisovatelný?).";
    }
    return {};
}

} // namespace valmorka
