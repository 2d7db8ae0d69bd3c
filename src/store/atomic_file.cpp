/*
 * Reads files under a size limit and replaces them so that their name leads to either the old
 * content or the new. New content goes to a temporary file beside the target, is flushed and
 * closed, and is then renamed over it; flushing the directory makes the rename last. A StagedFile
 * owns its temporary file until install, discard or the destructor ends that. Writes, flushes and
 * renames ask dataFileCallFails first and are reported with recordDataFileCall once they succeed.
 * Staging fails with WriteError, while the plain helpers return false.
 */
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

// `offset` is where the file's position stands (kAtTheEnd for a file opened to append), for the record.
bool writeAll(int fd, std::string_view bytes, std::string_view path, uint64_t offset) {
    size_t done = 0;
    // write may take fewer bytes than it was given, so the loop goes on from where it stopped. An
    // interrupted call is repeated; empty content succeeds without a call.
    while (done < bytes.size()) {
        if (dataFileCallFails()) return false;
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // kAtTheEnd is a marker and no position, so it is passed on as it is; adding done to it
        // would make a false offset.
        recordDataFileCall(DataFileCall::Write, path, bytes.substr(done, static_cast<size_t>(n)),
                           offset == kAtTheEnd ? kAtTheEnd : offset + done);
        done += static_cast<size_t>(n);
    }
    return true;
}

mode_t currentUmask() {
    // There is no standard call that only reads the mask, so it is set to 0 and put straight back.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

fs::path directoryOf(const fs::path& path) {
    // A bare file name has an empty parent; "." stands for the working directory, where such a
    // file lies.
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

} // namespace

std::optional<std::string> readWholeFile(const fs::path& path, uint64_t maxBytes) {
    ReadRefusal why = ReadRefusal::Missing;
    auto bytes = readLimitedFile(path, maxBytes, &why);
    // Absence is the one refusal returned as an empty result. The others throw, so a caller cannot
    // take an unreadable file for a missing one.
    if (!bytes && why != ReadRefusal::Missing)
        throw InOutError("Soubor " + path.string() + " nelze přečíst: " + readRefusalText(why) + ".");
    return bytes;
}

void requireReadableFile(const fs::path& path, uint64_t maxBytes) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) {
        // ENOTDIR means that a part of the path is no directory, so the file cannot exist either.
        // An absent file passes, as it does in readWholeFile.
        if (errno == ENOENT || errno == ENOTDIR) return;
        throw InOutError("Soubor " + path.string() +
                         " nelze přečíst: " + readRefusalText(ReadRefusal::Unreadable) + ".");
    }
    // The type is tested before the size, since st_size is the length of the content only for a
    // regular file.
    const char* reason = !S_ISREG(st.st_mode) ? readRefusalText(ReadRefusal::NotARegularFile)
                         : static_cast<uint64_t>(st.st_size) > maxBytes
                             ? readRefusalText(ReadRefusal::TooLarge)
                             : nullptr;
    if (reason) throw InOutError("Soubor " + path.string() + " nelze přečíst: " + reason + ".");
}

std::optional<std::string> readLimitedFile(const fs::path& path, uint64_t maxBytes, ReadRefusal* why) {
    // The reason is optional, and the caller's variable is left alone on success.
    const auto refuse = [why](ReadRefusal r) -> std::optional<std::string> {
        if (why) *why = r;
        return std::nullopt;
    };
    // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer for ever.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return refuse(errno == ENOENT || errno == ENOTDIR ? ReadRefusal::Missing : ReadRefusal::Unreadable);
    struct stat st {};
    // The open descriptor is asked, not the path, so the file tested is the one read even if the
    // name is given to another file meanwhile.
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
        // read needs room, because a request for zero bytes returns 0 and would pass for the end.
        // A 100-byte file fills the buffer in full, the buffer grows by 4096, and the next read
        // finds the real end.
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
    // Cuts off the room that was added only to find the end.
    out.resize(done);
    return out;
}

std::optional<FileEnds> readFileEnds(const fs::path& path, size_t n, uint64_t maxBytes) {
    // This always throws, so the code after a call to it runs only when nothing was refused. The
    // descriptor must be closed before the call.
    const auto refuse = [&](ReadRefusal why) {
        throw InOutError("Soubor " + path.string() + " nelze přečíst: " + readRefusalText(why) + ".");
    };
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        refuse(ReadRefusal::Unreadable);
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        refuse(ReadRefusal::NotARegularFile);
    }
    FileEnds ends;
    ends.size = static_cast<uint64_t>(st.st_size);
    if (ends.size > maxBytes) {
        ::close(fd);
        refuse(ReadRefusal::TooLarge);
    }
    const auto readAt = [&](std::string& out, uint64_t from, size_t count) {
        out.resize(count);
        size_t done = 0;
        while (done < count) {
            // pread takes its own offset and leaves the file position alone, so the head and the
            // tail need no seek between them.
            const ssize_t got = ::pread(fd, out.data() + done, count - done, static_cast<off_t>(from + done));
            if (got < 0 && errno == EINTR) continue;
            // An early end means that the file has shrunk since fstat. The text is cut to what
            // arrived and the caller gets false.
            if (got <= 0) break;
            done += static_cast<size_t>(got);
        }
        out.resize(done);
        return done == count;
    };
    // With n = 4 and 10 bytes, the head is bytes 0 to 3 and the tail 6 to 9. A file shorter than n
    // is returned whole as both, and an empty one gives two empty strings.
    const size_t count = static_cast<size_t>(std::min<uint64_t>(n, ends.size));
    const bool ok = readAt(ends.head, 0, count) && readAt(ends.tail, ends.size - count, count);
    ::close(fd);
    if (!ok) refuse(ReadRefusal::Unreadable); // cut short while it was read
    return ends;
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
        // Leaves the switch for the last return, which also serves a value outside the
        // enumeration.
        break;
    }
    return "nelze jej přečíst";
}

// Afterwards the content is on disk under the temporary name and the target is untouched. The
// destructor does not run for a constructor that throws, so create and finish remove the temporary
// file themselves when they fail.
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
        // 130 files go in groups of 64, 64 and 2; in each group every file is written before the
        // first is flushed.
        for (size_t from = 0; from < contents.size(); from += kOpenAtOnce) {
            const size_t to = std::min(contents.size(), from + kOpenAtOnce);
            for (size_t i = from; i < to; ++i) {
                StagedFile s;
                s.m_target = contents[i].first;
                int fd = -1;
                s.create(contents[i].second, fd);
                // One entry goes into fds for each staged file, so an index means the same file in
                // both vectors.
                fds.push_back(fd);
                staged.push_back(std::move(s));
            }
            // The entry becomes -1 before finish runs. finish closes the descriptor even when it
            // fails, and the handler below must not close that number again, as it may by then
            // belong to another file.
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

void StagedFile::open(int& fd) {
    // The temporary file lies in the target's own directory because rename cannot cross file
    // systems. Its form, such as .Ucet1.dat.a1B2c3, is the one isStagedFileName recognizes.
    std::string tmpl = (directoryOf(m_target) / ("." + m_target.filename().string() + ".XXXXXX")).string();
    fd = dataFileCallFails() ? -1 : ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) throw WriteError(m_target.string(), errno);
    recordDataFileCall(DataFileCall::Create, tmpl);
    // Stored only once the file exists, so unlinkTemporary never acts on a bare template.
    m_temporary = std::move(tmpl);

    struct stat old {};
    // mkostemp makes a file that only its owner can use. It takes the mode of the file it will
    // replace or, for a new one, 0666 less the umask: 0644 under a umask of 022.
    const mode_t mode =
        ::stat(m_target.c_str(), &old) == 0 ? (old.st_mode & 07777) : (0666 & ~currentUmask());
    if (::fchmod(fd, mode) != 0) {
        // Saved first, since close and unlink may change errno before the exception is built.
        const int error = errno;
        ::close(fd);
        fd = -1;
        unlinkTemporary();
        throw WriteError(m_target.string(), error);
    }
}

// On success the descriptor stays open for finish to flush and close. On failure it is closed here
// and set to -1, so that stageAll does not close it again.
void StagedFile::create(std::string_view bytes, int& fd) {
    open(fd);
    if (!writeAll(fd, bytes, m_temporary, 0)) {
        const int error = errno;
        ::close(fd);
        fd = -1;
        unlinkTemporary();
        throw WriteError(m_target.string(), error);
    }
}

StagedFile::StagedFile(const fs::path& target, const std::function<void(StagedWrite&)>& fill)
    : m_target(target) {
    int fd = -1;
    // Stands outside the try block, because open cleans up after its own failure and leaves no
    // descriptor to close.
    open(fd);
    try {
        StagedWrite out(fd, m_temporary, m_target);
        // Whatever fill throws is passed on unchanged once the temporary file is gone, so
        // half-written content never reaches finish.
        fill(out);
    } catch (...) {
        ::close(fd);
        unlinkTemporary();
        throw;
    }
    finish(fd);
}

void StagedWrite::writeAt(uint64_t offset, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // The offset counts from the start of the file, so pieces may come in any order; a stretch
        // skipped below the last byte reads as zeros.
        const ssize_t n = dataFileCallFails() ? -1
                                              : ::pwrite(m_fd, bytes.data() + done, bytes.size() - done,
                                                         static_cast<off_t>(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw WriteError(m_target.string(), errno);
        }
        recordDataFileCall(DataFileCall::Write, m_temporary, bytes.substr(done, static_cast<size_t>(n)),
                           offset + done);
        done += static_cast<size_t>(n);
    }
}

void StagedFile::finish(int fd) {
    // The flush must succeed before install renames the file, or a crash could leave the target's
    // name on content that never reached the disk.
    bool ok = !dataFileCallFails() && ::fsync(fd) == 0;
    int error = ok ? 0 : errno;
    if (ok) recordDataFileCall(DataFileCall::Flush, m_temporary);
    // close runs whether or not the flush worked, but its error is kept only if the flush
    // succeeded, so the first cause is the one reported.
    if (::close(fd) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        unlinkTemporary();
        throw WriteError(m_target.string(), error);
    }
}

void StagedFile::unlinkTemporary() {
    if (!m_temporary.empty() && ::unlink(m_temporary.c_str()) == 0)
        recordDataFileCall(DataFileCall::Remove, m_temporary);
    // Cleared even if the unlink failed, so a later call from the destructor does nothing.
    m_temporary.clear();
}

StagedFile StagedFile::adopt(const fs::path& target, const fs::path& written) {
    StagedFile s;
    s.m_target = target;
    // mkostemp gives a name no one else takes; the written file then replaces the empty one.
    std::string tmpl = (directoryOf(target) / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = dataFileCallFails() ? -1 : ::mkostemp(tmpl.data(), O_CLOEXEC);
    if (fd < 0) throw WriteError(target.string(), errno);
    ::close(fd);
    recordDataFileCall(DataFileCall::Create, tmpl);
    s.m_temporary = std::move(tmpl);
    // The written file is moved, not copied, so it must lie on the target's file system. If the
    // rename fails, it stays where it was.
    if (!settleFinishedCommit() || dataFileCallFails() ||
        ::rename(written.c_str(), s.m_temporary.c_str()) != 0)
        throw WriteError(target.string(), errno); // the empty staged file goes with `s`
    recordDataFileCall(DataFileCall::Rename, written.native(), {}, 0, s.m_temporary);
    return s;
}

StagedFile::StagedFile(StagedFile&& other) noexcept
    : m_target(std::move(other.m_target)), m_temporary(std::move(other.m_temporary)), m_kept(other.m_kept) {
    // A moved-from string may still hold its text. Left so, both objects could own the same
    // temporary file, and the first destructor would remove it from under the other.
    other.m_temporary.clear();
}

StagedFile::~StagedFile() {
    if (!m_kept) unlinkTemporary();
}

void StagedFile::discard() {
    unlinkTemporary();
}

void StagedFile::install() {
    if (!settleFinishedCommit() || dataFileCallFails() ||
        ::rename(m_temporary.c_str(), m_target.c_str()) != 0)
        throw WriteError(m_target.string(), errno);
    recordDataFileCall(DataFileCall::Rename, m_temporary, {}, 0, m_target.native());
    // Ends the ownership, so the destructor finds nothing to remove. After a failed rename the
    // name is still set and the temporary file goes with the object. Flushing the directory is
    // left to the caller.
    m_temporary.clear();
}

bool syncDirectory(const fs::path& dir) {
    const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return false;
    // EINVAL and ENOTSUP mean that this file system cannot flush a directory, which is taken as
    // success.
    bool ok = !dataFileCallFails() && (::fsync(dfd) == 0 || errno == EINVAL || errno == ENOTSUP);
    // Kept across close, so that a caller can still read why the flush failed.
    const int error = errno;
    if (ok) recordDataFileCall(DataFileCall::FlushDirectory, dir.native());
    ::close(dfd);
    errno = error;
    return ok;
}

void replaceFileAtomically(const fs::path& path, std::string_view bytes) {
    // The constructor has flushed the content before install gives it the real name, and the
    // directory follows last.
    StagedFile staged(path, bytes);
    staged.install();
    syncDirectory(directoryOf(path));
}

bool removeFile(const fs::path& path) {
    if (!settleFinishedCommit() || dataFileCallFails()) return false;
    // A file that is already gone is what the caller wanted, so ENOENT counts as success.
    if (::unlink(path.c_str()) != 0) return errno == ENOENT;
    recordDataFileCall(DataFileCall::Remove, path.native());
    return true;
}

bool removeFileDurably(const fs::path& path) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(path, ec))) return true;
    return removeFile(path) && syncDirectory(directoryOf(path));
}

bool renameFile(const fs::path& from, const fs::path& to) {
    if (!settleFinishedCommit() || dataFileCallFails() || ::rename(from.c_str(), to.c_str()) != 0)
        return false;
    recordDataFileCall(DataFileCall::Rename, from.native(), {}, 0, to.native());
    // A move between directories changes both. The one with the new name is flushed first, before
    // the loss of the old name is forced out. False can therefore also mean that the file has
    // moved but a flush failed.
    return syncDirectory(directoryOf(to)) &&
           (directoryOf(from) == directoryOf(to) || syncDirectory(directoryOf(from)));
}

void removeTree(const fs::path& dir) {
    std::error_code ec;
    // A link to a directory is not followed, so nothing outside the tree is removed through it.
    if (!fs::is_directory(fs::symlink_status(dir, ec))) return;
    std::vector<fs::path> entries;
    // The names are gathered before anything is removed, since it is unspecified whether an
    // iterator notices changes made during the walk.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
        entries.push_back(it->path());
    for (const fs::path& e : entries) {
        std::error_code statEc;
        if (fs::is_directory(fs::symlink_status(e, statEc)))
            removeTree(e);
        else
            removeFile(e);
    }
    // rmdir takes only an empty directory, so one with an entry that could not be removed stays.
    if (settleFinishedCommit() && !dataFileCallFails() && ::rmdir(dir.c_str()) == 0)
        recordDataFileCall(DataFileCall::Remove, dir.native());
}

bool makeDirectories(const fs::path& dir) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) return true;
    const fs::path parent = dir.parent_path();
    // Missing parents are made first, from the top down. The comparison ends the recursion at the
    // root, which is its own parent.
    if (!parent.empty() && parent != dir && !makeDirectories(parent)) return false;
    if (!settleFinishedCommit() || dataFileCallFails()) return false;
    // Another process may have made it since the test above; that is success if it is a directory
    // and not a file.
    if (::mkdir(dir.c_str(), 0777) != 0) return errno == EEXIST && fs::is_directory(dir, ec);
    recordDataFileCall(DataFileCall::MakeDirectory, dir.native());
    return syncDirectory(parent.empty() ? fs::path(".") : parent);
}

int openRegularForWriting(const fs::path& path, int flags, unsigned mode) {
    // With O_NONBLOCK, opening a FIFO that has no reader fails at once with ENXIO instead of
    // waiting.
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, static_cast<mode_t>(mode));
    if (fd < 0) return fd;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        // Set after close, which could change it, and the same error that a FIFO without a reader
        // gives.
        errno = ENXIO;
        return -1;
    }
    // Back to blocking writes, which a regular file does anyway; the flag only kept the open from waiting.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

bool appendToFile(const fs::path& path, std::string_view bytes) {
    if (!settleFinishedCommit()) return false;
    // Tried without O_CREAT first, so that a file made here is known to be new and is recorded as
    // created.
    int fd = openRegularForWriting(path, O_WRONLY | O_APPEND);
    if (fd < 0 && errno == ENOENT) {
        fd = openRegularForWriting(path, O_WRONLY | O_CREAT | O_APPEND);
        if (fd >= 0) recordDataFileCall(DataFileCall::Create, path.native());
    }
    if (fd < 0) return false;
    // The bytes go into the file itself, without a staged copy; O_APPEND puts each write at the
    // end as it stands at that moment.
    const bool ok = writeAll(fd, bytes, path.native(), kAtTheEnd);
    // close stands first in the expression, so the descriptor is released even when the write
    // failed.
    return (::close(fd) == 0) && ok;
}

fs::path stagingDirectoryFor(const fs::path& dir, std::string_view name) {
    return dir / ("." + std::string(name) + ".staging");
}

bool isStagingDirectoryName(std::string_view name) {
    // The dot and the eight characters of ".staging" make nine, so a longer name has at least one
    // character between them.
    return name.size() > 1 + 8 && name[0] == '.' && name.ends_with(".staging");
}

bool isStagedFileName(std::string_view name) {
    // "." + NAME + "." + six characters of mkostemp's alphabet.
    if (name.size() < 1 + 1 + 1 + 6 || name[0] != '.' || name[name.size() - 7] != '.') return false;
    for (char c : name.substr(name.size() - 6)) {
        const bool alnum = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alnum) return false;
    }
    // Takes off the first dot and the last seven characters: .Ucet1.dat.a1B2c3 has 17, and the 9
    // from position 1 are Ucet1.dat.
    const std::string_view base = name.substr(1, name.size() - 8);
    const size_t dot = base.rfind('.');
    // A name without an extension, or with nothing before it, is not taken for a staged file.
    if (dot == std::string_view::npos || dot == 0) return false;
    // Other programs may leave dot files with a similar ending; the name must also carry one of
    // these extensions to count.
    static constexpr std::array<std::string_view, 7> kExtensions{"dat", "txt", "cfg", "csv",
                                                                 "xls", "rtf", "htm"};
    const std::string ext = foldCase(base.substr(dot + 1));
    for (std::string_view e : kExtensions) {
        if (ext == e) return true;
    }
    return false;
}

} // namespace valmorka
