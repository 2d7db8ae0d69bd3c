#include "store/atomic_file.h"

#include "store/commit.h"
#include "store/errors.h"
#include "store/fault_injection.h"
#include "store/text.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace valmorka {

namespace fs = std::filesystem;

namespace {

bool writeAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        if (dataFileCallFails()) return false;
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

mode_t currentUmask() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

fs::path directoryOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

} // namespace

std::optional<std::string> readWholeFile(const fs::path& path) {
    return readLimitedFile(path, UINT64_MAX);
}

std::optional<std::string> readLimitedFile(const fs::path& path, uint64_t maxBytes, ReadRefusal* why) {
    const auto refuse = [why](ReadRefusal r) -> std::optional<std::string> {
        if (why) *why = r;
        return std::nullopt;
    };
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return refuse(errno == ENOENT || errno == ENOTDIR ? ReadRefusal::Missing : ReadRefusal::Unreadable);
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(ReadRefusal::NotARegularFile);
    }
    if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return refuse(ReadRefusal::TooLarge);
    }
    std::string out;
    out.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    for (;;) {
        if (done == out.size()) out.resize(out.size() + 4096);
        const ssize_t n = ::read(fd, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return refuse(ReadRefusal::Unreadable);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
        // A file that grows while it is read is held to the limit all the same.
        if (done > maxBytes) {
            ::close(fd);
            return refuse(ReadRefusal::TooLarge);
        }
    }
    ::close(fd);
    out.resize(done);
    return out;
}

const char* readRefusalText(ReadRefusal why) {
    switch (why) {
    case ReadRefusal::Missing:
        return "neexistuje";
    case ReadRefusal::NotARegularFile:
        return "není to obyčejný soubor";
    case ReadRefusal::TooLarge:
        return "je příliš velký";
    case ReadRefusal::Unreadable:
        break;
    }
    return "nelze jej přečíst";
}

StagedFile::StagedFile(const fs::path& target, std::string_view bytes) : m_target(target) {
    int fd = -1;
    create(bytes, fd);
    finish(fd);
}

std::vector<StagedFile>
StagedFile::stageAll(const std::vector<std::pair<fs::path, std::string_view>>& contents) {
    // Written in groups, so that a commit of thousands of files never holds too many open at once.
    constexpr size_t kOpenAtOnce = 64;
    std::vector<StagedFile> staged;
    staged.reserve(contents.size());
    std::vector<int> fds;
    try {
        for (size_t from = 0; from < contents.size(); from += kOpenAtOnce) {
            const size_t to = std::min(contents.size(), from + kOpenAtOnce);
            for (size_t i = from; i < to; ++i) {
                StagedFile s;
                s.m_target = contents[i].first;
                int fd = -1;
                s.create(contents[i].second, fd);
                fds.push_back(fd);
                staged.push_back(std::move(s));
            }
            for (size_t i = from; i < to; ++i)
                staged[i].finish(std::exchange(fds[i], -1));
        }
    } catch (...) {
        for (int fd : fds) {
            if (fd >= 0) ::close(fd);
        }
        throw; // the staged files remove their temporary files as they go
    }
    return staged;
}

void StagedFile::create(std::string_view bytes, int& fd) {
    std::string tmpl = (directoryOf(m_target) / ("." + m_target.filename().string() + ".XXXXXX")).string();
    fd = dataFileCallFails() ? -1 : ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) throw WriteError(m_target.string(), errno);
    m_temporary = std::move(tmpl);

    struct stat old {};
    const mode_t mode =
        ::stat(m_target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(fd, mode) != 0 || !writeAll(fd, bytes)) {
        const int error = errno;
        ::close(fd);
        fd = -1;
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
        throw WriteError(m_target.string(), error);
    }
}

void StagedFile::finish(int fd) {
    bool ok = !dataFileCallFails() && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(m_temporary.c_str());
        m_temporary.clear();
        throw WriteError(m_target.string(), error);
    }
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_target(std::move(other.m_target)), m_temporary(std::move(other.m_temporary)) {
    other.m_temporary.clear();
}

StagedFile::~StagedFile() {
    if (!m_temporary.empty()) ::unlink(m_temporary.c_str());
}

void StagedFile::install() {
    if (dataFileCallFails() || ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        throw WriteError(m_target.string(), errno);
    m_temporary.clear();
}

void syncDirectory(const fs::path& dir) {
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    if (!dataFileCallFails()) ::fsync(dfd);
    ::close(dfd);
}

void replaceFileAtomically(const fs::path& path, std::string_view bytes) {
    settleFinishedCommit();
    StagedFile staged(path, bytes);
    staged.install();
    syncDirectory(directoryOf(path));
}

bool removeFile(const fs::path& path) {
    if (dataFileCallFails()) return false;
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool makeDirectories(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    const fs::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir && !makeDirectories(parent)) return false;
    if (dataFileCallFails()) return false;
    if (::mkdir(dir.c_str(), 0777) != 0 && errno != EEXIST) return false;
    syncDirectory(parent.empty() ? fs::path(".") : parent);
    return fs::is_directory(dir, ec);
}

bool appendToFile(const fs::path& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    const bool ok = writeAll(fd, bytes);
    return (::close(fd) == 0) && ok;
}

fs::path stagingDirectoryFor(const fs::path& dir, std::string_view name) {
    return dir / ("." + std::string(name) + ".staging");
}

bool isStagingDirectoryName(std::string_view name) {
    return name.size() > 1 + 8 && name[0] == '.' && name.ends_with(".staging");
}

bool isStagedFileName(std::string_view name) {
    // "." + NAME + "." + six characters of mkostemp's alphabet.
    if (name.size() < 1 + 1 + 1 + 6 || name[0] != '.' || name[name.size() - 7] != '.') return false;
    for (char c : name.substr(name.size() - 6)) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    const std::string_view base = name.substr(1, name.size() - 8);
    const size_t dot = base.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return false;
    static constexpr std::array<std::string_view, 7> kExtensions{"dat", "txt", "cfg", "csv",
                                                                 "xls", "rtf", "htm"};
    const std::string ext = foldCase(base.substr(dot + 1));
    for (std::string_view e : kExtensions) {
        if (ext == e) return true;
    }
    return false;
}

} // namespace valmorka
