#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace valmorka {

// The largest record or list file the program reads: a year of a shop's data is a few megabytes.
constexpr uint64_t kMaxDataFileBytes = 64u << 20;

// The whole content of a regular file; nothing when it does not exist. A file that is not a regular
// file (a FIFO or a device is never opened for reading, so nothing can hang on it), is over `maxBytes`
// or cannot be read throws InOutError naming the file and the reason: taken for missing, it would be
// written over.
std::optional<std::string> readWholeFile(const std::filesystem::path& path,
                                         uint64_t maxBytes = kMaxDataFileBytes);

// Throws as readWholeFile would, without reading: for a check before anything is done.
void requireReadableFile(const std::filesystem::path& path, uint64_t maxBytes = kMaxDataFileBytes);

// Why a file could not be read by readLimitedFile.
enum class ReadRefusal { Missing, NotARegularFile, TooLarge, Unreadable };
// The same with a size limit, saying why when it gives nothing.
std::optional<std::string> readLimitedFile(const std::filesystem::path& path, uint64_t maxBytes,
                                           ReadRefusal* why = nullptr);
// "neexistuje", "není to obyčejný soubor", "je příliš velký", "nelze jej přečíst".
const char* readRefusalText(ReadRefusal why);

// The length of a regular file and up to `n` bytes of its beginning and of its end; nothing when it
// does not exist. Throws as readWholeFile does (a file over `maxBytes` included), without reading the
// rest: for a list file that is only added to.
struct FileEnds {
    uint64_t size = 0;
    std::string head;
    std::string tail;
};
std::optional<FileEnds> readFileEnds(const std::filesystem::path& path, size_t n,
                                     uint64_t maxBytes = kMaxDataFileBytes);

// Where a staged file too large to hold in memory is written as it is made.
class StagedWrite {
public:
    // `bytes` at `offset` of the file; throws WriteError (with the system's error code).
    void writeAt(uint64_t offset, std::string_view bytes);

private:
    friend class StagedFile;
    StagedWrite(int fd, const std::string& temporary, const std::filesystem::path& target)
        : m_fd(fd), m_temporary(temporary), m_target(target) {}
    int m_fd;
    const std::string& m_temporary;
    const std::filesystem::path& m_target;
};

// A new content of `target`, written and flushed to disk in a temporary file ".NAME.XXXXXX" in the
// same directory, ready to be put in place by one rename. Until then the target is untouched; a staged
// file that is never installed is removed again when it is destroyed.
class StagedFile {
public:
    // Throws WriteError (with the system's error code) when the file cannot be written.
    StagedFile(const std::filesystem::path& target, std::string_view bytes);
    // The content as `fill` writes it; what `fill` throws is passed on, the temporary file removed.
    StagedFile(const std::filesystem::path& target, const std::function<void(StagedWrite&)>& fill);
    // Several at once: all are written before any is flushed, so that the disk takes them in as few
    // journal commits as it can. All or none: on a failure the ones made are removed again.
    static std::vector<StagedFile>
    stageAll(const std::vector<std::pair<std::filesystem::path, std::string_view>>& contents);
    // A file the caller wrote and flushed already, on the target's file system: it is renamed to a
    // staged name beside the target instead of being written again.
    static StagedFile adopt(const std::filesystem::path& target, const std::filesystem::path& written);
    StagedFile(StagedFile&& other) noexcept;
    StagedFile& operator=(StagedFile&&) = delete;
    StagedFile(const StagedFile&) = delete;
    StagedFile& operator=(const StagedFile&) = delete;
    ~StagedFile();

    const std::filesystem::path& target() const { return m_target; }
    // The staged file's own name, beside the target ("" once installed).
    const std::string& temporary() const { return m_temporary; }
    // From now on the staged file outlives this object when it is not installed: a commit record on
    // disk names it, and the next start puts it in place.
    void keep() { m_kept = true; }
    // Removes the staged file now, kept or not.
    void discard();
    // Renames the temporary file over the target. The directory entry is flushed by syncDirectory.
    void install();

private:
    StagedFile() = default;
    // Creates and writes the temporary file, leaving it open and unflushed in `fd`.
    void create(std::string_view bytes, int& fd);
    // Creates the empty temporary file with the target's permissions, open in `fd`.
    void open(int& fd);
    // Flushes and closes it; on failure the temporary file is removed and WriteError thrown.
    void finish(int fd);
    void unlinkTemporary();

    std::filesystem::path m_target;
    std::string m_temporary; // empty once installed or moved away
    bool m_kept = false;
};

// Flushes a directory's entries (renames, removals and new names in it) to disk. False, with errno,
// when the system refused; a file system that cannot flush directories at all counts as flushed.
bool syncDirectory(const std::filesystem::path& dir);

// Replaces the file with `bytes` so that a crash or power cut leaves either the old or the new file:
// a temporary file in the same directory is written, flushed to disk and renamed over the old one,
// then the directory entry is flushed. Throws WriteError when any step fails; the old file stays.
void replaceFileAtomically(const std::filesystem::path& path, std::string_view bytes);

// Removes a file; true when it is gone afterwards (also when it never existed).
bool removeFile(const std::filesystem::path& path);
// The same, and the removal is on disk before it returns: for a file whose absence tells something
// (a sale that left the queue, a card deleted).
bool removeFileDurably(const std::filesystem::path& path);
// Renames a file within its directory and flushes the directory; false, with errno, when it cannot.
bool renameFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a directory of temporary files (a staging directory) with everything in it; best effort.
void removeTree(const std::filesystem::path& dir);

// Creates the directory with every missing parent, each flushed into its parent before the next one
// is made in it, so that nothing written inside can outlive the directory's own name after a power
// cut. True when it exists; false, with errno, when it could not be made or flushed. Every directory
// the program makes is made this way.
bool makeDirectories(const std::filesystem::path& dir);

// Appends `bytes` with one write; false when the file cannot be opened or written.
bool appendToFile(const std::filesystem::path& path, std::string_view bytes);

// open(2) for writing that never waits on a FIFO and gives only a regular file: anything else fails
// with errno ENXIO (EISDIR for a directory), and nothing has been written.
int openRegularForWriting(const std::filesystem::path& path, int flags, unsigned mode = 0666);

// Whether a directory entry is a staged file ".NAME.XXXXXX" left behind by an interrupted write of a
// data file (NAME with a data file's extension).
bool isStagedFileName(std::string_view entryName);

// A hidden directory ".NAME.staging" in `dir`, where an operation prepares files (made by other code,
// such as report exports) before it commits them; one left behind by a crash is removed at the next
// start.
std::filesystem::path stagingDirectoryFor(const std::filesystem::path& dir, std::string_view name);
bool isStagingDirectoryName(std::string_view entryName);

} // namespace valmorka
