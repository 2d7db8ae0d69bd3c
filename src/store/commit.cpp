#include "store/commit.h"

#include "store/atomic_file.h"
#include "store/errors.h"
#include "store/fault_injection.h"
#include "store/outbox.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace valmorka {

namespace fs = std::filesystem;

namespace {

// Version 2 carries the notice for the shop; records of version 1 (no notice) are still read.
constexpr std::string_view kMagic = "VALMORKA-INTENT-2\n";
constexpr std::string_view kMagicV1 = "VALMORKA-INTENT-1\n";
constexpr const char* kIntentName = ".valmorka-intent";
// Room kept free beyond an operation's own bytes, and what a file may take beyond its length.
constexpr uint64_t kSpareBytes = 128 * 1024;
// One operation's new contents, every file it writes included; an intent is never written larger than
// it can be read back.
constexpr uint64_t kMaxIntentBytes = 512u << 20;
constexpr uint64_t kBlockSlack = 4096;

std::mutex g_settleMutex;
fs::path g_unsettledIntent; // cleared, but the clearing may not be on disk yet

// ---- hashing: a 64-bit hash to tell a file's state, not a cryptographic one ----

uint64_t mix(uint64_t h) {
    h ^= h >> 33;
    h *= 0xFF51AFD7ED558CCDull;
    h ^= h >> 33;
    h *= 0xC4CEB9FE1A85EC53ull;
    h ^= h >> 33;
    return h;
}

uint64_t hashBytes(std::string_view s) {
    uint64_t h = 0x9E3779B97F4A7C15ull ^ (s.size() * 0xC2B2AE3D27D4EB4Full);
    size_t i = 0;
    for (; i + 8 <= s.size(); i += 8) {
        uint64_t w;
        std::memcpy(&w, s.data() + i, 8);
        w *= 0xC2B2AE3D27D4EB4Full;
        w = (w << 31) | (w >> 33);
        h = ((h ^ w) << 27 | (h ^ w) >> 37) * 0x9E3779B97F4A7C15ull + 0x52DCE729;
    }
    uint64_t tail = 0;
    for (size_t k = 0; i < s.size(); ++i, ++k)
        tail |= static_cast<uint64_t>(static_cast<unsigned char>(s[i])) << (8 * k);
    return mix(h ^ mix(tail + 0x165667B19E3779F9ull));
}

// ---- the intent record ----

enum class Kind : uint8_t { Write = 1, Remove = 2, Append = 3 };

struct Entry {
    Kind kind = Kind::Write;
    std::string file; // relative to the data directory, generic form
    bool hadBefore = false;
    uint64_t beforeHash = 0;
    uint64_t beforeSize = 0; // an append's offset
    std::string bytes;       // the new content of a write, the bytes of an append
};

struct Intent {
    std::string what;
    std::string notice;
    std::vector<Entry> entries;
};

void putU64(std::string& out, uint64_t v) {
    for (int i = 0; i < 8; ++i)
        out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

void putText(std::string& out, std::string_view s) {
    putU64(out, s.size());
    out += s;
}

std::string encodeIntent(const Intent& intent) {
    std::string payload;
    putText(payload, intent.what);
    putText(payload, intent.notice);
    putU64(payload, intent.entries.size());
    for (const Entry& e : intent.entries) {
        payload += static_cast<char>(e.kind);
        putText(payload, e.file);
        payload += static_cast<char>(e.hadBefore ? 1 : 0);
        putU64(payload, e.beforeHash);
        if (e.kind == Kind::Append) putU64(payload, e.beforeSize);
        if (e.kind != Kind::Remove) putText(payload, e.bytes);
    }
    std::string out(kMagic);
    putU64(out, payload.size());
    putU64(out, hashBytes(payload));
    out += payload;
    return out;
}

class Reader {
public:
    explicit Reader(std::string_view s) : m_s(s) {}
    bool u64(uint64_t& v) {
        if (m_s.size() - m_at < 8) return false;
        v = 0;
        for (int i = 0; i < 8; ++i)
            v |= static_cast<uint64_t>(static_cast<unsigned char>(m_s[m_at + i])) << (8 * i);
        m_at += 8;
        return true;
    }
    bool u8(uint8_t& v) {
        if (m_at >= m_s.size()) return false;
        v = static_cast<uint8_t>(m_s[m_at++]);
        return true;
    }
    bool text(std::string& out) {
        uint64_t n = 0;
        if (!u64(n) || n > m_s.size() - m_at) return false;
        out.assign(m_s.substr(m_at, n));
        m_at += n;
        return true;
    }
    bool done() const { return m_at == m_s.size(); }

private:
    std::string_view m_s;
    size_t m_at = 0;
};

// A path that stays inside the data directory: relative, no "..", not empty.
bool isInsidePath(const std::string& file) {
    if (file.empty()) return false;
    const fs::path p(file);
    if (p.is_absolute() || p.has_root_name()) return false;
    for (const auto& part : p) {
        if (part == ".." || part == "." || part.empty()) return false;
    }
    return true;
}

std::optional<Intent> decodeIntent(std::string_view bytes) {
    const bool v1 = bytes.starts_with(kMagicV1);
    if (!v1 && !bytes.starts_with(kMagic)) return std::nullopt;
    Reader header(bytes.substr(kMagic.size()));
    uint64_t size = 0;
    uint64_t checksum = 0;
    if (!header.u64(size) || !header.u64(checksum)) return std::nullopt;
    const size_t headerSize = kMagic.size() + 16;
    // The record is written over the last one in place, so bytes of an older, longer one may follow.
    if (size > bytes.size() - headerSize) return std::nullopt;
    const std::string_view payload = bytes.substr(headerSize, size);
    if (hashBytes(payload) != checksum) return std::nullopt;

    Reader r(payload);
    Intent intent;
    uint64_t count = 0;
    if (!r.text(intent.what) || (!v1 && !r.text(intent.notice)) || !r.u64(count) || count > payload.size())
        return std::nullopt;
    std::set<std::string> seen;
    for (uint64_t i = 0; i < count; ++i) {
        Entry e;
        uint8_t kind = 0;
        uint8_t had = 0;
        if (!r.u8(kind) || kind < 1 || kind > 3 || !r.text(e.file) || !r.u8(had) || had > 1 ||
            !r.u64(e.beforeHash))
            return std::nullopt;
        e.kind = static_cast<Kind>(kind);
        e.hadBefore = had == 1;
        if (e.kind == Kind::Append && (!r.u64(e.beforeSize) || (!e.hadBefore && e.beforeSize != 0)))
            return std::nullopt;
        if (e.kind != Kind::Remove && !r.text(e.bytes)) return std::nullopt;
        if (!isInsidePath(e.file) || !seen.insert(e.file).second) return std::nullopt;
        intent.entries.push_back(std::move(e));
    }
    if (!r.done()) return std::nullopt;
    return intent;
}

// ---- the intent file ----

// Marks the record of the intent file as no longer in force: the first byte of its header, written in
// place (no change of the file's size or blocks, which would cost a journal commit of its own).
bool eraseMark(int fd, const fs::path& file) {
    if (dataFileCallFails() || ::pwrite(fd, "", 1, 0) != 1) return false;
    recordDataFileCall(DataFileCall::Write, file.native(), std::string_view("", 1), 0);
    return true;
}

bool flushData(int fd, const fs::path& file) {
    if (dataFileCallFails() || ::fdatasync(fd) != 0) return false;
    recordDataFileCall(DataFileCall::Flush, file.native());
    return true;
}

// Writes the record over the last one and waits until it is on disk. On failure the record is marked
// erased again, so that a record that was refused can never be taken for a committed one.
void writeIntent(const fs::path& root, const std::string& record) {
    const fs::path file = intentFile(root);
    if (record.size() > kMaxIntentBytes)
        throw InOutError("Operace zapisuje příliš mnoho dat najednou (" +
                         std::to_string(record.size() >> 20) + " MB); nic nebylo změněno.");
    std::error_code ec;
    const bool existed = fs::exists(file, ec);
    int fd = dataFileCallFails() ? -1 : openRegularForWriting(file, O_WRONLY | O_CREAT, 0600);
    if (fd < 0) throw WriteError(file.string(), errno);
    if (!existed) recordDataFileCall(DataFileCall::Create, file.native());
    size_t done = 0;
    int error = 0;
    while (done < record.size()) {
        if (dataFileCallFails()) {
            error = errno;
            break;
        }
        const ssize_t n = ::pwrite(fd, record.data() + done, record.size() - done, static_cast<off_t>(done));
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        recordDataFileCall(DataFileCall::Write, file.native(),
                           std::string_view(record).substr(done, static_cast<size_t>(n)), done);
        done += static_cast<size_t>(n);
    }
    if (error == 0 && !flushData(fd, file)) error = errno;
    // A new intent file counts only once its name is on disk too.
    if (error == 0 && !existed && !syncDirectory(root)) error = errno;
    if (error != 0) {
        if (::pwrite(fd, "", 1, 0) == 1) {
            recordDataFileCall(DataFileCall::Write, file.native(), std::string_view("", 1), 0);
            if (::fdatasync(fd) == 0) recordDataFileCall(DataFileCall::Flush, file.native());
        }
        ::close(fd);
        throw WriteError(file.string(), error);
    }
    ::close(fd);
}

// Clears the intent. With `durably` it waits until that is on disk and throws when it cannot;
// without, it never throws: an intent left behind names files that are all done, which the next
// commit or start only clears.
void clearIntent(const fs::path& root, bool durably) {
    const fs::path file = intentFile(root);
    const int fd = openRegularForWriting(file, O_WRONLY);
    if (fd < 0) {
        if (durably && errno != ENOENT) throw WriteError(file.string(), errno);
        return;
    }
    if (!eraseMark(fd, file)) {
        const int error = errno;
        ::close(fd);
        if (durably) throw WriteError(file.string(), error);
        return;
    }
    const bool synced = !durably || flushData(fd, file);
    const int error = errno;
    ::close(fd);
    if (!synced) throw WriteError(file.string(), error);
    std::lock_guard lock(g_settleMutex);
    g_unsettledIntent = durably ? fs::path() : file;
}

bool intentPending(const fs::path& root) {
    const int fd = ::open(intentFile(root).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw WriteError(intentFile(root).string(), ENXIO);
    }
    char first = 0;
    const bool marked = ::pread(fd, &first, 1, 0) == 1 && first == kMagic[0];
    ::close(fd);
    return marked;
}

std::string unfinishedText(const std::string& what) {
    return "Operaci „" + what +
           "“ se nepodařilo dokončit; dokončí se při příštím spuštění programu. Ukončete program a "
           "spusťte jej znovu.";
}

// An entry whose "after" is its "before": being so proves nothing about the operation.
bool leavesAsItWas(const Entry& e) {
    switch (e.kind) {
    case Kind::Write:
        return e.hadBefore && hashBytes(e.bytes) == e.beforeHash;
    case Kind::Append:
        return e.bytes.empty();
    case Kind::Remove:
        return !e.hadBefore;
    }
    return false;
}

std::string partlyInPlaceText(const fs::path& root, const std::string& what, const Entry& foreign) {
    const fs::path file = root / fs::path(foreign.file);
    std::error_code ec;
    const auto status = fs::symlink_status(file, ec);
    std::string why = "jeho obsah se od přerušení změnil";
    if (!fs::exists(status))
        why = "chybí";
    else if (!fs::is_regular_file(status))
        why = "není to obyčejný soubor";
    return "Přerušenou operaci „" + what + "“ nelze dokončit: soubor " + file.string() + " " + why +
           ". Část operace už je zapsána, proto ji program nezruší. Vraťte soubor do původního stavu "
           "(např. ze zálohy) a spusťte program znovu.";
}

// ---- applying ----

enum class State { Before, After, Foreign };

State stateOf(const fs::path& root, const Entry& e) {
    std::error_code ec;
    const fs::path file = root / fs::path(e.file);
    ReadRefusal why = ReadRefusal::Missing;
    const auto current = readLimitedFile(file, kMaxDataFileBytes, &why);
    const bool present = current.has_value();
    if (!present && why != ReadRefusal::Missing) return State::Foreign; // not a regular file, too large
    if (e.kind == Kind::Append) {
        if (!present) return e.hadBefore ? State::Foreign : State::Before;
        const std::string_view c(*current);
        if (c.size() < e.beforeSize || c.size() > e.beforeSize + e.bytes.size()) return State::Foreign;
        if (e.hadBefore && hashBytes(c.substr(0, e.beforeSize)) != e.beforeHash) return State::Foreign;
        // After the old end stand the appended bytes, a part of them (a torn append), or what a power
        // cut left in their place on some file systems (zeros, stale blocks): all but the first are
        // completed at the append's offset. Any later change of the file went through a commit of its
        // own, whose intent replaced this one.
        return c.substr(e.beforeSize) == e.bytes ? State::After : State::Before;
    }
    if (e.kind == Kind::Write) {
        if (present && current->size() == e.bytes.size() && *current == e.bytes) return State::After;
    } else if (!present) {
        return State::After;
    }
    if (e.hadBefore ? (present && hashBytes(*current) == e.beforeHash) : !present) return State::Before;
    return State::Foreign;
}

fs::path parentOf(const fs::path& root, const Entry& e) {
    return (root / fs::path(e.file)).parent_path();
}

void makeParents(const fs::path& root, const std::vector<const Entry*>& entries) {
    std::set<fs::path> dirs;
    for (const Entry* e : entries)
        dirs.insert(parentOf(root, *e));
    for (const auto& dir : dirs) {
        if (!makeDirectories(dir)) {
            const int error = errno;
            throw InOutError("Nelze vytvořit adresář " + dir.string() +
                             (error ? " (" + writeFailureReason(error) + ")" : std::string()));
        }
    }
}

// The directory itself, or the nearest of its parents that exists (where a new one would be made).
fs::path existingAncestor(fs::path dir) {
    std::error_code ec;
    while (!dir.empty() && !fs::is_directory(dir, ec) && dir.has_parent_path() && dir.parent_path() != dir)
        dir = dir.parent_path();
    return dir;
}

void checkFreeSpace(const fs::path& root, const std::vector<const Entry*>& entries, uint64_t intentSize) {
    std::vector<PlannedWrite> planned{{root, intentSize}};
    for (const Entry* e : entries) {
        if (e->kind != Kind::Remove) planned.push_back({parentOf(root, *e), e->bytes.size()});
    }
    requireRoomToWrite(planned);
}

std::vector<StagedFile> stageContents(const fs::path& root, const std::vector<const Entry*>& entries) {
    std::vector<std::pair<fs::path, std::string_view>> contents;
    for (const Entry* e : entries) {
        if (e->kind == Kind::Write) contents.emplace_back(root / fs::path(e->file), e->bytes);
    }
    return StagedFile::stageAll(contents);
}

// Writes an append's bytes at its offset and waits until they are on disk; written at the offset
// rather than at the end, so that completing a torn append after a crash gives the same file.
void appendInPlace(const fs::path& file, const Entry& e) {
    std::error_code ec;
    const bool existed = fs::exists(file, ec);
    const int fd = dataFileCallFails() ? -1 : openRegularForWriting(file, O_WRONLY | O_CREAT);
    if (fd < 0) throw WriteError(file.string(), errno);
    if (!existed) recordDataFileCall(DataFileCall::Create, file.native());
    size_t done = 0;
    int error = 0;
    while (done < e.bytes.size() && error == 0) {
        if (dataFileCallFails()) {
            error = errno;
            break;
        }
        const ssize_t n = ::pwrite(fd, e.bytes.data() + done, e.bytes.size() - done,
                                   static_cast<off_t>(e.beforeSize + done));
        if (n < 0 && errno != EINTR) error = errno;
        if (n > 0) {
            recordDataFileCall(DataFileCall::Write, file.native(),
                               std::string_view(e.bytes).substr(done, static_cast<size_t>(n)),
                               e.beforeSize + done);
            done += static_cast<size_t>(n);
        }
    }
    if (error == 0 && (dataFileCallFails() || ::fsync(fd) != 0)) error = errno;
    if (error == 0) recordDataFileCall(DataFileCall::Flush, file.native());
    ::close(fd);
    if (error != 0) throw WriteError(file.string(), error);
}

// Puts the staged contents in place, makes the appends and the removals, then flushes every
// directory touched.
void install(const fs::path& root, std::vector<StagedFile>& staged,
             const std::vector<const Entry*>& entries) {
    std::set<fs::path> dirs;
    for (StagedFile& s : staged) {
        s.install();
        dirs.insert(s.target().parent_path());
    }
    for (const Entry* e : entries) {
        const fs::path file = root / fs::path(e->file);
        if (e->kind == Kind::Append) {
            appendInPlace(file, *e);
            if (!e->hadBefore) dirs.insert(file.parent_path());
        } else if (e->kind == Kind::Remove) {
            if (!removeFile(file)) throw WriteError(file.string(), errno);
            dirs.insert(file.parent_path());
        }
    }
    for (const auto& dir : dirs) {
        if (!syncDirectory(dir)) throw WriteError(dir.string(), errno);
    }
}

// Completes or drops the operation whose intent is on disk. The directories it names are added to
// `dirs`, for the search for temporary files.
// With `complete` false an operation that still has files to put in place raises UnfinishedCommit
// instead: only a start completes it, before anything has read the data.
void settleIntent(const fs::path& root, RecoveryReport& report, std::set<fs::path>& dirs,
                  bool complete = true) {
    const auto bytes = readWholeFile(intentFile(root), kMaxIntentBytes);
    if (!bytes || bytes->empty() || (*bytes)[0] != kMagic[0]) return;
    const auto intent = decodeIntent(*bytes);
    if (!intent) {
        // Cut off while it was being written: the operation never began.
        report.dropped = "nedokončený zápis";
        clearIntent(root, true);
        return;
    }
    std::vector<const Entry*> pending;
    const Entry* foreign = nullptr;
    bool partlyInPlace = false;
    for (const Entry& e : intent->entries) {
        dirs.insert(parentOf(root, e));
        switch (stateOf(root, e)) {
        case State::Before:
            pending.push_back(&e);
            break;
        case State::After:
            if (!leavesAsItWas(e)) partlyInPlace = true;
            break;
        case State::Foreign:
            if (!foreign) foreign = &e;
            break;
        }
    }
    if (foreign) {
        // Completing it would overwrite what changed since; dropping it would leave the part already
        // in place (an emptied account without its journal line) as if it were the whole.
        if (partlyInPlace) throw UnsettledCommit(partlyInPlaceText(root, intent->what, *foreign));
        // Nothing of it is in place: what changed the files was not this operation.
        report.dropped = intent->what;
        clearIntent(root, true);
        return;
    }
    if (!pending.empty()) {
        if (!complete) throw UnfinishedCommit(unfinishedText(intent->what));
        makeParents(root, pending);
        std::vector<StagedFile> staged = stageContents(root, pending);
        install(root, staged, pending);
        report.completed = intent->what;
        report.notice = intent->notice;
    }
    clearIntent(root, true);
}

// Refuses to go on over an operation still unfinished. A record left marked by a write or a clearing
// that failed is settled instead: dropped when torn or outdated, cleared when all its files are done.
void refuseWhileUnfinished(const fs::path& root) {
    if (!intentPending(root)) return;
    RecoveryReport ignored;
    std::set<fs::path> dirs;
    settleIntent(root, ignored, dirs, false);
}

// The newest day directory yyyy/mm/dd under `dir`, where the last writes went.
std::optional<fs::path> newestDayDirectory(const fs::path& dir) {
    fs::path at = dir;
    for (int level = 0; level < 3; ++level) {
        std::error_code ec;
        std::optional<std::string> newest;
        for (fs::directory_iterator it(at, ec), end; !ec && it != end; it.increment(ec)) {
            std::error_code statEc;
            if (!it->is_directory(statEc)) continue;
            const std::string name = it->path().filename().string();
            if (!newest || name > *newest) newest = name;
        }
        if (!newest) return std::nullopt;
        at /= *newest;
    }
    return at;
}

size_t removeStagedFiles(const fs::path& dir) {
    size_t removed = 0;
    std::vector<fs::path> stagedFiles;
    std::vector<fs::path> stagingDirs;
    // Every start reads the card directory this way: plain readdir, since only hidden names matter.
    if (DIR* d = ::opendir(dir.c_str())) {
        while (const dirent* e = ::readdir(d)) {
            if (e->d_name[0] != '.') continue;
            const std::string_view name(e->d_name);
            if (isStagedFileName(name)) stagedFiles.push_back(dir / e->d_name);
            if (isStagingDirectoryName(name)) stagingDirs.push_back(dir / e->d_name);
        }
        ::closedir(d);
    }
    for (const fs::path& file : stagedFiles) {
        std::error_code ec;
        if (fs::is_regular_file(fs::symlink_status(file, ec)) && removeFile(file)) ++removed;
    }
    for (const fs::path& staging : stagingDirs) {
        std::error_code statEc;
        if (!fs::is_directory(fs::symlink_status(staging, statEc))) continue;
        std::error_code removeEc;
        const auto n = fs::remove_all(staging, removeEc);
        if (!removeEc && n > 0) removed += static_cast<size_t>(n - 1);
    }
    return removed;
}

} // namespace

void requireRoomToWrite(const std::vector<PlannedWrite>& planned) {
    struct Need {
        fs::path dir;
        uint64_t bytes = kSpareBytes;
    };
    std::map<unsigned long, Need> byFilesystem;
    std::set<fs::path> checked;
    for (const PlannedWrite& w : planned) {
        const fs::path dir = existingAncestor(w.directory);
        if (checked.insert(dir).second && ::access(dir.c_str(), W_OK) != 0) {
            const int error = errno;
            throw InOutError("Do adresáře " + w.directory.string() + " nelze zapisovat (" +
                             writeFailureReason(error) + "). Nic nebylo změněno.");
        }
        struct statvfs vfs {};
        if (::statvfs(dir.c_str(), &vfs) != 0) continue; // the writes themselves will tell
        Need& need = byFilesystem[vfs.f_fsid];
        if (need.dir.empty()) need.dir = dir;
        need.bytes += w.bytes + kBlockSlack;
    }
    for (const auto& [id, need] : byFilesystem) {
        struct statvfs vfs {};
        if (::statvfs(need.dir.c_str(), &vfs) != 0) continue;
        const uint64_t available = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
        if (available < need.bytes)
            throw InOutError("Na disku není dost místa (potřeba " + std::to_string(need.bytes / 1024 + 1) +
                             " kB, volných " + std::to_string(available / 1024) + " kB v " +
                             need.dir.string() + "). Nic nebylo změněno.");
    }
}

namespace {

void refuseChangeOfStaged(bool staged) {
    // The intent on disk is what a start would complete: a change added now would be lost.
    if (staged) throw std::logic_error("změna přidaná k již připravené operaci");
}

} // namespace

fs::path intentFile(const fs::path& dataDir) {
    return dataDir / kIntentName;
}

struct FileCommit::Staging {
    Intent intent;
    std::vector<StagedFile> files;

    std::vector<const Entry*> entries() const {
        std::vector<const Entry*> out;
        for (const Entry& e : intent.entries)
            out.push_back(&e);
        return out;
    }
};

FileCommit::FileCommit(const DataDir& dataDir, std::string what)
    : m_root(dataDir.root().lexically_normal()), m_what(std::move(what)) {}

FileCommit::~FileCommit() = default;

void FileCommit::setNotice(std::string text) {
    m_notice = std::move(text);
}

void FileCommit::write(const fs::path& path, std::string bytes) {
    refuseChangeOfStaged(m_staging != nullptr);
    const fs::path file = path.lexically_normal();
    for (Change& c : m_changes) {
        if (c.file == file) {
            c.bytes = std::move(bytes);
            return;
        }
    }
    m_changes.push_back({file, std::move(bytes)});
}

void FileCommit::remove(const fs::path& path) {
    refuseChangeOfStaged(m_staging != nullptr);
    const fs::path file = path.lexically_normal();
    for (Change& c : m_changes) {
        if (c.file == file) {
            c.bytes.reset();
            c.append = false;
            return;
        }
    }
    m_changes.push_back({file, std::nullopt});
}

void FileCommit::append(const fs::path& path, std::string bytes) {
    refuseChangeOfStaged(m_staging != nullptr);
    const fs::path file = path.lexically_normal();
    for (Change& c : m_changes) {
        if (c.file != file) continue;
        // After a write (or a removal) of this commit, the appended bytes join the new content.
        if (c.bytes)
            *c.bytes += bytes;
        else
            c.bytes = std::move(bytes);
        return;
    }
    m_changes.push_back({file, std::move(bytes), true});
}

std::optional<std::string> FileCommit::contentOf(const fs::path& path) const {
    const fs::path file = path.lexically_normal();
    for (const Change& c : m_changes) {
        if (c.file != file) continue;
        if (!c.append) return c.bytes;
        return readWholeFile(file).value_or(std::string()) + *c.bytes;
    }
    return readWholeFile(file);
}

void FileCommit::stage() {
    if (m_staging) return;
    // Contents built over the state before an unfinished operation must not be installed over it.
    refuseWhileUnfinished(m_root);

    auto staging = std::make_unique<Staging>();
    Intent& intent = staging->intent;
    intent.what = m_what;
    intent.notice = m_notice;
    for (Change& c : m_changes) {
        const fs::path rel = c.file.lexically_relative(m_root);
        Entry e;
        e.file = rel.generic_string();
        if (!isInsidePath(e.file))
            throw InOutError("Soubor " + c.file.string() + " neleží v datovém adresáři.");
        const auto current = readWholeFile(c.file);
        e.hadBefore = current.has_value();
        e.beforeHash = current ? hashBytes(*current) : 0;
        if (c.append) {
            if (c.bytes->empty()) continue;
            e.kind = Kind::Append;
            e.beforeSize = current ? current->size() : 0;
            e.bytes = std::move(*c.bytes);
        } else if (c.bytes) {
            if (current && *current == *c.bytes) continue;
            e.kind = Kind::Write;
            e.bytes = std::move(*c.bytes);
        } else {
            if (!current) continue;
            e.kind = Kind::Remove;
        }
        intent.entries.push_back(std::move(e));
    }
    m_changes.clear();
    if (intent.entries.empty()) return;

    const std::vector<const Entry*> entries = staging->entries();
    const std::string record = encodeIntent(intent);
    checkFreeSpace(m_root, entries, record.size());
    makeParents(m_root, entries);
    staging->files = stageContents(m_root, entries);
    writeIntent(m_root, record);
    {
        std::lock_guard lock(g_settleMutex);
        g_unsettledIntent.clear(); // the new intent replaced the cleared one durably
    }
    m_staging = std::move(staging);
}

void FileCommit::withdraw() {
    if (!m_staging) return;
    clearIntent(m_root, true);
    m_staging.reset(); // the staged files go with it
}

void FileCommit::apply() {
    stage();
    if (!m_staging) return; // nothing to change
    const std::unique_ptr<Staging> staging = std::move(m_staging);
    try {
        install(m_root, staging->files, staging->entries());
    } catch (const std::exception&) {
        // The operation is committed: finish it from its intent, else leave that to the next start.
        try {
            RecoveryReport ignored;
            std::set<fs::path> dirs;
            settleIntent(m_root, ignored, dirs);
        } catch (const std::exception&) {
            throw UnfinishedCommit(unfinishedText(m_what));
        }
        return;
    }
    clearIntent(m_root, false);
}

void requireNoUnfinishedCommit(const DataDir& dataDir) {
    refuseWhileUnfinished(dataDir.root());
}

std::string temporaryFilesText(size_t removed) {
    return "Odstraněny dočasné soubory přerušených zápisů: " + std::to_string(removed) + ".";
}

RecoveryReport recoverDataDir(const DataDir& dataDir) {
    const fs::path root = dataDir.root();
    RecoveryReport report;
    // Where single files are written outside commits; the archive and the dated report directories
    // only get written within commits, whose intent names them (the newest day is searched as well).
    std::set<fs::path> dirs{root, root / "SkladoveKarty", root / "Kategorie", root / "Reports",
                            root / "EETFronta"};
    // The last run may have ended right after a commit whose clearing never reached the disk: it goes
    // there before this run writes anything over the files that commit named.
    if (const int fd = openRegularForWriting(intentFile(root), O_WRONLY); fd >= 0) {
        const bool flushed = flushData(fd, intentFile(root));
        const int error = errno;
        ::close(fd);
        if (!flushed) throw WriteError(intentFile(root).string(), error);
    }
    settleIntent(root, report, dirs);
    std::error_code ec;
    for (fs::directory_iterator it(root / kOutboxRoot, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statEc;
        if (it->is_directory(statEc)) dirs.insert(it->path());
    }
    for (const char* dated : {"Archiv", "Reports"}) {
        if (auto day = newestDayDirectory(root / dated)) dirs.insert(*day);
    }
    for (const auto& dir : dirs)
        report.temporaryFilesRemoved += removeStagedFiles(dir);
    return report;
}

bool settleFinishedCommit() {
    std::lock_guard lock(g_settleMutex);
    if (g_unsettledIntent.empty()) return true;
    const int fd = openRegularForWriting(g_unsettledIntent, O_WRONLY);
    if (fd < 0) {
        if (errno != ENOENT && errno != ENXIO) return false;
        g_unsettledIntent.clear(); // no intent file to bring an operation back
        return true;
    }
    const bool flushed = flushData(fd, g_unsettledIntent);
    const int error = errno;
    ::close(fd);
    errno = error;
    if (flushed) g_unsettledIntent.clear();
    return flushed;
}

std::optional<std::vector<std::string>> parseIntentFiles(std::string_view bytes) {
    const auto intent = decodeIntent(bytes);
    if (!intent) return std::nullopt;
    std::vector<std::string> files;
    for (const Entry& e : intent->entries)
        files.push_back(e.file);
    return files;
}

} // namespace valmorka
