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

// Version 3 names the staged files of writes instead of holding their contents; version 2 carries the
// notice for the shop, version 1 has none. Records of both are still read.
constexpr std::string_view kMagic = "VALMORKA-INTENT-3\n";
constexpr std::string_view kMagicV2 = "VALMORKA-INTENT-2\n";
constexpr std::string_view kMagicV1 = "VALMORKA-INTENT-1\n";
constexpr const char* kIntentName = ".valmorka-intent";
// A commit about to stage its files first writes over the cleared record, without waiting for the
// disk, which directories they go to: a start after a crash in between finds them there without
// listing those directories (a card directory of 100,000 files). Its first byte is neither a record's
// nor a cleared one's.
constexpr std::string_view kPreparingMagic = "PREPARING-VALMORKA-3\n";
// Room kept free beyond an operation's own bytes, and what a file may take beyond its length.
constexpr uint64_t kSpareBytes = 128 * 1024;
// One operation's new contents, every file it writes included; an intent is never written larger than
// it can be read back.
constexpr uint64_t kMaxIntentBytes = 512u << 20;
constexpr uint64_t kBlockSlack = 4096;
// A cleared record larger than this is cut short, so that neither the disk nor a later start keeps
// carrying it; a small one is only marked, which costs no change of the file's size.
constexpr uint64_t kClearedRecordKept = 64 * 1024;
// Files are hashed a piece at a time, so that a large one is never held whole.
constexpr size_t kHashPiece = 1u << 20;
// What an append records of the file before it (version 3): its length and the hash of its last
// bytes up to this many, which tell the file appended to from one rewritten since (that would have
// gone through a commit of its own) without reading a long list at every append.
constexpr uint64_t kAppendTail = 4096;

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

// The hash of a file's content, taken piece by piece: the same for the bytes in memory and for a file
// read a piece at a time.
uint64_t contentHash(std::string_view s) {
    uint64_t h = mix(s.size() ^ 0x2545F4914F6CDD1Dull);
    for (size_t at = 0; at < s.size(); at += kHashPiece)
        h = mix(h ^ hashBytes(s.substr(at, kHashPiece))) + 0x9E3779B97F4A7C15ull;
    return h;
}

struct FileState {
    bool present = false;
    bool refused = false; // there, but not a regular file, or unreadable
    uint64_t size = 0;
    uint64_t hash = 0; // contentHash
};

FileState stateOfFile(const fs::path& file) {
    FileState st;
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        st.refused = errno != ENOENT && errno != ENOTDIR;
        return st;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        st.refused = true;
        return st;
    }
    std::string piece(kHashPiece, '\0');
    uint64_t h = mix(static_cast<uint64_t>(info.st_size) ^ 0x2545F4914F6CDD1Dull);
    uint64_t total = 0;
    for (bool end = false; !end;) {
        size_t filled = 0;
        while (filled < piece.size()) {
            const ssize_t n = ::read(fd, piece.data() + filled, piece.size() - filled);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                ::close(fd);
                st.refused = true;
                return st;
            }
            if (n == 0) {
                end = true;
                break;
            }
            filled += static_cast<size_t>(n);
        }
        if (filled > 0)
            h = mix(h ^ hashBytes(std::string_view(piece).substr(0, filled))) + 0x9E3779B97F4A7C15ull;
        total += filled;
    }
    ::close(fd);
    // A file that changed its length while it was read is not what either state holds.
    if (total != static_cast<uint64_t>(info.st_size)) h = mix(total ^ 0x2545F4914F6CDD1Dull) ^ ~h;
    st.present = true;
    st.size = total;
    st.hash = h;
    return st;
}

// ---- the intent record ----

// Write is a content held in the record (versions 1 and 2); Staged a content in a staged file beside
// its target, which the record names with the content's length and hash.
enum class Kind : uint8_t { Write = 1, Remove = 2, Append = 3, Staged = 4 };

struct Entry {
    Kind kind = Kind::Write;
    std::string file; // relative to the data directory, generic form
    bool hadBefore = false;
    uint64_t beforeHash = 0; // of a staged write: contentHash; of an append: see tailHashed
    uint64_t beforeSize = 0; // an append's offset
    std::string bytes;       // the new content of a write (until it is staged), the bytes of an append
    std::string staged;      // a staged write's staged file, in the target's directory
    uint64_t size = 0;       // a staged write's new length and contentHash
    uint64_t hash = 0;
    fs::path written;       // not recorded: a file the caller wrote, which becomes the staged file
    bool tailHashed = true; // an append's beforeHash is of the last kAppendTail bytes (not in 1 and 2)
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
        if (e.kind == Kind::Write || e.kind == Kind::Append) putText(payload, e.bytes);
        if (e.kind == Kind::Staged) {
            putText(payload, e.staged);
            putU64(payload, e.size);
            putU64(payload, e.hash);
        }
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

// ".NAME.XXXXXX" beside the file NAME, as StagedFile names it.
bool isStagedNameOf(std::string_view staged, std::string_view file) {
    const std::string_view name = file.substr(file.rfind('/') + 1); // npos + 1: the whole
    return staged.size() == name.size() + 8 && staged[0] == '.' && staged.substr(1, name.size()) == name &&
           staged[name.size() + 1] == '.' && staged.find('/') == std::string_view::npos;
}

std::optional<Intent> decodeIntent(std::string_view bytes) {
    const bool v1 = bytes.starts_with(kMagicV1);
    const bool v3 = bytes.starts_with(kMagic);
    if (!v1 && !v3 && !bytes.starts_with(kMagicV2)) return std::nullopt;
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
        if (!r.u8(kind) || kind < 1 || kind > (v3 ? 4 : 3) || !r.text(e.file) || !r.u8(had) || had > 1 ||
            !r.u64(e.beforeHash))
            return std::nullopt;
        e.kind = static_cast<Kind>(kind);
        e.hadBefore = had == 1;
        e.tailHashed = v3;
        if (e.kind == Kind::Append && (!r.u64(e.beforeSize) || (!e.hadBefore && e.beforeSize != 0)))
            return std::nullopt;
        if ((e.kind == Kind::Write || e.kind == Kind::Append) && !r.text(e.bytes)) return std::nullopt;
        if (e.kind == Kind::Staged &&
            (!r.text(e.staged) || !r.u64(e.size) || !r.u64(e.hash) || !isStagedNameOf(e.staged, e.file)))
            return std::nullopt;
        if (!isInsidePath(e.file) || !seen.insert(e.file).second) return std::nullopt;
        intent.entries.push_back(std::move(e));
    }
    if (!r.done()) return std::nullopt;
    return intent;
}

std::string encodePreparing(const std::set<std::string>& dirs) {
    std::string payload;
    putU64(payload, dirs.size());
    for (const std::string& d : dirs)
        putText(payload, d);
    std::string out(kPreparingMagic);
    putU64(out, payload.size());
    putU64(out, hashBytes(payload));
    out += payload;
    return out;
}

// The directories of a preparing record, relative ("" the data directory itself); nothing when it is
// not one or is torn.
std::optional<std::vector<std::string>> decodePreparing(std::string_view bytes) {
    if (!bytes.starts_with(kPreparingMagic)) return std::nullopt;
    Reader header(bytes.substr(kPreparingMagic.size()));
    uint64_t size = 0;
    uint64_t checksum = 0;
    const size_t headerSize = kPreparingMagic.size() + 16;
    if (!header.u64(size) || !header.u64(checksum) || size > bytes.size() - headerSize) return std::nullopt;
    const std::string_view payload = bytes.substr(headerSize, size);
    if (hashBytes(payload) != checksum) return std::nullopt;
    Reader r(payload);
    uint64_t count = 0;
    if (!r.u64(count) || count > payload.size()) return std::nullopt;
    std::vector<std::string> dirs;
    for (uint64_t i = 0; i < count; ++i) {
        std::string d;
        if (!r.text(d) || (!d.empty() && !isInsidePath(d))) return std::nullopt;
        dirs.push_back(std::move(d));
    }
    return dirs;
}

// ---- the intent file ----

// Marks the record of the intent file as no longer in force: the first byte of its header, written in
// place (no change of the file's size or blocks, which would cost a journal commit of its own).
bool eraseMark(int fd, const fs::path& file) {
    if (dataFileCallFails() || ::pwrite(fd, "", 1, 0) != 1) return false;
    recordDataFileCall(DataFileCall::Write, file.native(), std::string_view("", 1), 0);
    return true;
}

// Cuts a large cleared record down to its mark, after the mark is written: a cut that a power cut
// loses leaves a record marked cleared all the same.
bool cutShort(int fd, const fs::path& file) {
    struct stat st {};
    if (::fstat(fd, &st) != 0 || static_cast<uint64_t>(st.st_size) <= kClearedRecordKept) return true;
    if (dataFileCallFails() || ::ftruncate(fd, 1) != 0) return false;
    recordDataFileCall(DataFileCall::Truncate, file.native(), {}, 1);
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

// Writes the preparing record over the cleared one, in the page cache only: a process killed while it
// stages leaves it for the next start. A new intent file's name is made durable at once, since the
// committed record that follows counts only with it.
void writePreparing(const fs::path& root, const std::string& record) {
    const fs::path file = intentFile(root);
    std::error_code ec;
    const bool existed = fs::exists(file, ec);
    const int fd = dataFileCallFails() ? -1 : openRegularForWriting(file, O_WRONLY | O_CREAT, 0600);
    if (fd < 0) throw WriteError(file.string(), errno);
    if (!existed) recordDataFileCall(DataFileCall::Create, file.native());
    int error = !existed && !syncDirectory(root) ? errno : 0;
    for (size_t done = 0; error == 0 && done < record.size();) {
        if (dataFileCallFails()) {
            error = errno;
            break;
        }
        const ssize_t n = ::pwrite(fd, record.data() + done, record.size() - done, static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = errno;
            break;
        }
        recordDataFileCall(DataFileCall::Write, file.native(),
                           std::string_view(record).substr(done, static_cast<size_t>(n)), done);
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    if (error != 0) throw WriteError(file.string(), error);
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
    if (!eraseMark(fd, file) || !cutShort(fd, file)) {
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
    case Kind::Staged:
        return e.hadBefore && e.hash == e.beforeHash;
    case Kind::Append:
        return e.bytes.empty();
    case Kind::Remove:
        return !e.hadBefore;
    }
    return false;
}

std::string partlyInPlaceText(const fs::path& root, const std::string& what, const Entry& foreign,
                              bool stagedGone) {
    const fs::path file = root / fs::path(foreign.file);
    std::error_code ec;
    const auto status = fs::symlink_status(file, ec);
    std::string why = "jeho obsah se od přerušení změnil";
    if (stagedGone)
        why = "nemá svůj připravený nový obsah (" + foreign.staged + " chybí nebo se změnil)";
    else if (!fs::exists(status))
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
    if (e.kind == Kind::Staged) {
        const FileState now = stateOfFile(file);
        if (now.refused) return State::Foreign;
        if (now.present && now.size == e.size && now.hash == e.hash) return State::After;
        if (e.hadBefore ? (now.present && now.hash == e.beforeHash) : !now.present) return State::Before;
        return State::Foreign;
    }
    ReadRefusal why = ReadRefusal::Missing;
    const auto current = readLimitedFile(file, kMaxDataFileBytes, &why);
    const bool present = current.has_value();
    if (!present && why != ReadRefusal::Missing) return State::Foreign; // not a regular file, too large
    if (e.kind == Kind::Append) {
        if (!present) return e.hadBefore ? State::Foreign : State::Before;
        const std::string_view c(*current);
        if (c.size() < e.beforeSize || c.size() > e.beforeSize + e.bytes.size()) return State::Foreign;
        const uint64_t from = e.tailHashed ? e.beforeSize - std::min(e.beforeSize, kAppendTail) : 0;
        if (e.hadBefore && hashBytes(c.substr(from, e.beforeSize - from)) != e.beforeHash)
            return State::Foreign;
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

// Stages the new contents of the staged writes (a file the caller wrote is only renamed beside its
// target), names each entry's staged file and lets go of the contents, which are on disk now.
std::vector<StagedFile> stageWrites(const fs::path& root, std::vector<Entry>& entries) {
    std::vector<std::pair<fs::path, std::string_view>> contents;
    std::vector<Entry*> inMemory;
    for (Entry& e : entries) {
        if (e.kind == Kind::Staged && e.written.empty()) {
            contents.emplace_back(root / fs::path(e.file), e.bytes);
            inMemory.push_back(&e);
        }
    }
    std::vector<StagedFile> staged = StagedFile::stageAll(contents);
    for (size_t i = 0; i < inMemory.size(); ++i) {
        inMemory[i]->staged = fs::path(staged[i].temporary()).filename().string();
        std::string().swap(inMemory[i]->bytes);
    }
    for (Entry& e : entries) {
        if (e.kind != Kind::Staged || e.written.empty()) continue;
        staged.push_back(StagedFile::adopt(root / fs::path(e.file), e.written));
        e.staged = fs::path(staged.back().temporary()).filename().string();
    }
    return staged;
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
// directory touched. With `byName` the staged files the entries name are put in place as well (a
// start completing an operation of an earlier run).
void install(const fs::path& root, std::vector<StagedFile>& staged, const std::vector<const Entry*>& entries,
             bool byName = false) {
    std::set<fs::path> dirs;
    for (StagedFile& s : staged) {
        s.install();
        dirs.insert(s.target().parent_path());
    }
    for (const Entry* e : entries) {
        const fs::path file = root / fs::path(e->file);
        if (e->kind == Kind::Staged && byName) {
            const fs::path from = file.parent_path() / e->staged;
            if (!settleFinishedCommit() || dataFileCallFails() || ::rename(from.c_str(), file.c_str()) != 0)
                throw WriteError(file.string(), errno);
            recordDataFileCall(DataFileCall::Rename, from.native(), {}, 0, file.native());
            dirs.insert(file.parent_path());
        } else if (e->kind == Kind::Append) {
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
    // A cleared record is told by its first byte, without reading the rest.
    if (!intentPending(root)) return;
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
    bool stagedGone = false;
    bool partlyInPlace = false;
    for (const Entry& e : intent->entries) {
        dirs.insert(parentOf(root, e));
        switch (stateOf(root, e)) {
        case State::Before:
            // A staged file that is gone or not the one named cannot be put in place.
            if (e.kind == Kind::Staged) {
                const FileState staged = stateOfFile(parentOf(root, e) / e.staged);
                if (!staged.present || staged.size != e.size || staged.hash != e.hash) {
                    if (!foreign) {
                        foreign = &e;
                        stagedGone = true;
                    }
                    break;
                }
            }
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
        if (partlyInPlace) throw UnsettledCommit(partlyInPlaceText(root, intent->what, *foreign, stagedGone));
        // Nothing of it is in place: what changed the files was not this operation.
        report.dropped = intent->what;
        clearIntent(root, true);
        return;
    }
    if (!pending.empty()) {
        if (!complete) throw UnfinishedCommit(unfinishedText(intent->what));
        makeParents(root, pending);
        std::vector<StagedFile> staged = stageContents(root, pending);
        install(root, staged, pending, true);
        report.completed = intent->what;
        report.notice = intent->notice;
    }
    clearIntent(root, true);
}

// A commit that got no further than staging its files (or not as far): its directories go to `dirs`,
// for the search for what it left, and the record is cleared. False when the record is none.
bool settlePreparing(const fs::path& root, std::set<fs::path>& dirs) {
    const int fd = ::open(intentFile(root).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return false;
    struct stat st {};
    char first = 0;
    const bool preparing = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::pread(fd, &first, 1, 0) == 1 &&
                           first == kPreparingMagic[0];
    ::close(fd);
    if (!preparing) return false;
    if (const auto bytes = readWholeFile(intentFile(root), kMaxIntentBytes)) {
        for (const std::string& d : decodePreparing(*bytes).value_or(std::vector<std::string>{}))
            dirs.insert(d.empty() ? root : root / fs::path(d));
    }
    clearIntent(root, true);
    return true;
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
            c.append = false;
            c.written.reset();
            return;
        }
    }
    m_changes.push_back({file, std::move(bytes), false, std::nullopt});
}

void FileCommit::moveIn(const fs::path& path, const fs::path& written) {
    refuseChangeOfStaged(m_staging != nullptr);
    const fs::path file = path.lexically_normal();
    for (Change& c : m_changes) {
        if (c.file == file) {
            c.bytes = std::string();
            c.append = false;
            c.written = written;
            return;
        }
    }
    m_changes.push_back({file, std::string(), false, written});
}

void FileCommit::remove(const fs::path& path) {
    refuseChangeOfStaged(m_staging != nullptr);
    const fs::path file = path.lexically_normal();
    for (Change& c : m_changes) {
        if (c.file == file) {
            c.bytes.reset();
            c.append = false;
            c.written.reset();
            return;
        }
    }
    m_changes.push_back({file, std::nullopt, false, std::nullopt});
}

void FileCommit::append(const fs::path& path, std::string bytes) {
    refuseChangeOfStaged(m_staging != nullptr);
    const fs::path file = path.lexically_normal();
    for (Change& c : m_changes) {
        if (c.file != file) continue;
        // After a write (or a removal) of this commit, the appended bytes join the new content.
        if (c.written) {
            c.bytes = readWholeFile(*c.written, kMaxIntentBytes).value_or(std::string()) + bytes;
            c.written.reset();
        } else if (c.bytes)
            *c.bytes += bytes;
        else
            c.bytes = std::move(bytes);
        return;
    }
    m_changes.push_back({file, std::move(bytes), true, std::nullopt});
}

bool FileCommit::changes(const fs::path& path) const {
    const fs::path file = path.lexically_normal();
    return std::any_of(m_changes.begin(), m_changes.end(), [&](const Change& c) { return c.file == file; });
}

std::optional<std::string> FileCommit::contentOf(const fs::path& path) const {
    const fs::path file = path.lexically_normal();
    for (const Change& c : m_changes) {
        if (c.file != file) continue;
        if (c.written) return readWholeFile(*c.written, kMaxIntentBytes);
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
        if (c.written) {
            const FileState now = stateOfFile(c.file);
            if (now.refused) readWholeFile(c.file); // throws, saying why
            const FileState written = stateOfFile(*c.written);
            if (!written.present) throw InOutError("Soubor " + c.written->string() + " nelze přečíst.");
            e.kind = Kind::Staged;
            e.hadBefore = now.present;
            e.beforeHash = now.hash;
            e.size = written.size;
            e.hash = written.hash;
            e.written = *c.written;
            intent.entries.push_back(std::move(e));
            continue;
        }
        if (c.append) {
            if (c.bytes->empty()) continue;
            const auto ends = readFileEnds(c.file, kAppendTail);
            e.kind = Kind::Append;
            e.hadBefore = ends.has_value();
            e.beforeSize = ends ? ends->size : 0;
            e.beforeHash = ends ? hashBytes(ends->tail) : 0;
            e.bytes = std::move(*c.bytes);
            intent.entries.push_back(std::move(e));
            continue;
        }
        const auto current = readWholeFile(c.file);
        e.hadBefore = current.has_value();
        e.beforeHash = current ? hashBytes(*current) : 0;
        if (c.bytes) {
            if (current && *current == *c.bytes) continue;
            e.kind = Kind::Staged;
            e.beforeHash = current ? contentHash(*current) : 0;
            e.size = c.bytes->size();
            e.hash = contentHash(*c.bytes);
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
    // The record names the staged files; its size is known closely enough before they have names.
    uint64_t recordSize = kMagic.size() + 64 + m_what.size() + m_notice.size();
    for (const Entry* e : entries)
        recordSize += 64 + 2 * e->file.size() + (e->kind == Kind::Append ? e->bytes.size() : 0);
    checkFreeSpace(m_root, entries, recordSize);
    makeParents(m_root, entries);
    std::set<std::string> stagedDirs;
    for (const Entry* e : entries) {
        if (e->kind == Kind::Staged) stagedDirs.insert(fs::path(e->file).parent_path().generic_string());
    }
    if (!stagedDirs.empty()) writePreparing(m_root, encodePreparing(stagedDirs));
    try {
        staging->files = stageWrites(m_root, intent.entries);
        // The record names the staged files: their names are on disk before it is.
        for (const std::string& dir : stagedDirs) {
            const fs::path path = dir.empty() ? m_root : m_root / dir;
            if (!syncDirectory(path)) throw WriteError(path.string(), errno);
        }
        writeIntent(m_root, encodeIntent(intent));
    } catch (...) {
        // The staged files are gone again (a record that was refused is marked erased already): the
        // preparing record goes too, or a backup would take it for a commit in progress until the next.
        staging->files.clear();
        if (!stagedDirs.empty()) clearIntent(m_root, false);
        throw;
    }
    {
        std::lock_guard lock(g_settleMutex);
        g_unsettledIntent.clear(); // the new intent replaced the cleared one durably
    }
    // From here a start completes the operation from the staged files: they stay until put in place.
    for (StagedFile& f : staging->files)
        f.keep();
    m_staging = std::move(staging);
}

void FileCommit::withdraw() {
    if (!m_staging) return;
    clearIntent(m_root, true);
    for (StagedFile& f : m_staging->files)
        f.discard();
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
    // Where single files are written outside commits, and the newest day of the archive and of the
    // reports (a closing writes its copies aside there before its commit; the day of the last sale is
    // small). The cards are written only within commits, whose preparing or committed record names the
    // directories they staged files in: a kill leaves the unflushed preparing record in the page cache;
    // a power cut may lose it and leave a staged card file behind, which takes room but is never read.
    std::set<fs::path> dirs{root, root / "Kategorie", root / "Reports", root / "EETFronta"};
    // The last run may have ended right after a commit whose clearing never reached the disk: it goes
    // there before this run writes anything over the files that commit named.
    if (const int fd = openRegularForWriting(intentFile(root), O_WRONLY); fd >= 0) {
        const bool flushed = flushData(fd, intentFile(root));
        const int error = errno;
        ::close(fd);
        if (!flushed) throw WriteError(intentFile(root).string(), error);
    }
    if (!settlePreparing(root, dirs)) settleIntent(root, report, dirs);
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
