#include "app/backup.h"

#include "ports/child_process.h"
#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/data_dir.h"
#include "store/data_lock.h"
#include "store/errors.h"
#include "store/list_file.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace valmorka {

namespace fs = std::filesystem;

namespace {

// The data directory's own place, kept in the archive so that the paths of the sales journal can be
// made those of the place it is restored to.
constexpr const char* kManifest = "valmorka-zaloha.txt";
constexpr int kAttempts = 50;
constexpr int kFreeAttempts = 3;
// A data file is never near this; what is larger is not the shop's data and is not held in memory.
constexpr uint64_t kMaxBackedUpFile = 512u << 20;

// What tells that a commit began or ended: the intent record's identity, times, size and first bytes.
struct IntentStamp {
    bool exists = false;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};
    std::string head;

    bool operator==(const IntentStamp& o) const {
        return exists == o.exists && inode == o.inode && size == o.size &&
               modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec &&
               changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec && head == o.head;
    }
};

IntentStamp stampOf(const fs::path& root) {
    IntentStamp s;
    const fs::path file = intentFile(root);
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return s;
    s.exists = true;
    s.inode = st.st_ino;
    s.size = st.st_size;
    s.modified = st.st_mtim;
    s.changed = st.st_ctim;
    // Anything but a regular file is never opened: a FIFO would hold the backup for ever.
    if (!S_ISREG(st.st_mode)) {
        s.head = "?";
        return s;
    }
    std::ifstream in(file, std::ios::binary);
    s.head.resize(4096);
    in.read(s.head.data(), static_cast<std::streamsize>(s.head.size()));
    s.head.resize(static_cast<size_t>(in.gcount()));
    return s;
}

bool pending(const IntentStamp& s) {
    return !s.head.empty() && s.head[0] != '\0';
}

// Every regular file and directory of the data directory, each file as one whole read (every data file
// is replaced whole, so each is consistent by itself); the lock, the intent and what interrupted writes
// left behind stay out. False when an entry went away while it was listed: the data changed, the copy
// is taken again.
bool copyTree(const fs::path& root, const fs::path& into,
              const std::function<void(const fs::path&)>& afterEachFile) {
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(root, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string name = it->path().filename().string();
        const fs::file_status status = it->symlink_status(ec);
        if (ec) return false;
        if (name == ".valmorka-lock" || name == ".valmorka-intent" || isStagedFileName(name) ||
            isStagingDirectoryName(name)) {
            if (fs::is_directory(status)) it.disable_recursion_pending();
            continue;
        }
        const fs::path relative = it->path().lexically_relative(root);
        if (fs::is_directory(status)) {
            fs::create_directories(into / relative);
        } else if (fs::is_regular_file(status)) {
            const auto bytes = readWholeFile(it->path(), kMaxBackedUpFile);
            if (!bytes) return false;
            std::ofstream out(into / relative, std::ios::binary);
            out.write(bytes->data(), static_cast<std::streamsize>(bytes->size()));
            if (!out)
                throw InOutError("Zálohu nelze připravit: soubor " + (into / relative).string() +
                                 " nelze zapsat (je dost místa?).");
            if (afterEachFile) afterEachFile(relative);
        }
    }
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw InOutError("Datový adresář " + root.string() +
                         " nelze přečíst.\nTechnické podrobnosti: " + ec.message());
    return !ec;
}

fs::path makeTemporaryDirectory(const fs::path& beside) {
    std::string pattern = (beside / ".valmorka-zaloha.XXXXXX").string();
    if (!::mkdtemp(pattern.data()))
        throw InOutError("Pro zálohu nelze vytvořit pracovní adresář v " + beside.string() + ".");
    return pattern;
}

struct RemoveWhenDone {
    fs::path dir;
    ~RemoveWhenDone() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

std::string tarFailure(const ProcessResult& r) {
    if (!r.started) return "program tar nelze spustit";
    std::string text = r.errors;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    return text.empty() ? "tar skončil s kódem " + std::to_string(r.exitCode) : text;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// A member name that stays inside the target: relative, without "..".
bool staysInside(std::string name) {
    if (name.starts_with("./")) name.erase(0, 2);
    if (name.empty() || name == ".") return true;
    const fs::path p(name);
    if (p.is_absolute()) return false;
    for (const auto& part : p) {
        if (part == "..") return false;
    }
    return true;
}

} // namespace

void backupDataDir(const DataDir& dataDir, const fs::path& archive,
                   const std::function<void(const fs::path&)>& afterEachFile) {
    const fs::path root = dataDir.root();
    const fs::path target = fs::absolute(archive);
    const fs::path beside = target.parent_path();
    std::error_code ec;
    if (!fs::is_directory(beside, ec))
        throw InOutError("Adresář pro zálohu " + beside.string() + " neexistuje.");
    const fs::path work = makeTemporaryDirectory(beside);
    const RemoveWhenDone cleanUp{work};
    const fs::path copy = work / "data";
    bool consistent = false;
    for (int attempt = 0; attempt < kAttempts && !consistent; ++attempt) {
        if (attempt > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // Commands that change data one after another can keep beating the copy. After a few rounds
        // the writer's lock is taken when it is free between them (never waited for: the app holds it
        // for its whole run), and no commit can begin until the copy is done.
        DataDirLock writers;
        if (attempt >= kFreeAttempts) (void)writers.lockForReading(root);
        const IntentStamp before = stampOf(root);
        if (pending(before)) continue; // a commit is being put in place
        fs::remove_all(copy, ec);
        fs::create_directories(copy);
        consistent = copyTree(root, copy, afterEachFile) && stampOf(root) == before;
    }
    if (!consistent)
        throw InOutError(
            "Zálohu se nepodařilo pořídit: data se během kopírování stále měnila. Zkuste to znovu.");
    {
        std::ofstream manifest(copy / kManifest, std::ios::binary);
        manifest << "SystemDir=" << dataDir.SystemDir() << "\n";
    }
    const fs::path partial = work / "zaloha.tar.gz";
    const ProcessResult tar = runProcess({"tar", "-czf", partial.string(), "-C", copy.string(), "."});
    if (tar.exitCode != 0)
        throw InOutError("Zálohu " + target.string() +
                         " nelze zapsat.\nTechnické podrobnosti: " + tarFailure(tar));
    fs::rename(partial, target, ec);
    if (ec)
        throw InOutError("Zálohu " + target.string() +
                         " nelze zapsat.\nTechnické podrobnosti: " + ec.message());
}

void restoreDataDir(const fs::path& archive, const fs::path& targetGiven) {
    const fs::path target = fs::absolute(targetGiven);
    std::error_code ec;
    if (fs::exists(target, ec) && !fs::is_empty(target, ec))
        throw InOutError("Zálohu lze obnovit jen do prázdného adresáře; " + target.string() +
                         " prázdný není.");
    const ProcessResult names = runProcess({"tar", "-tzf", archive.string()});
    const ProcessResult kinds = runProcess({"tar", "-tvzf", archive.string()});
    if (names.exitCode != 0 || kinds.exitCode != 0)
        throw InOutError("Soubor " + archive.string() + " není záloha Valmorky.\nTechnické podrobnosti: " +
                         tarFailure(names.exitCode != 0 ? names : kinds));
    const auto members = lines(names.output);
    const auto listed = lines(kinds.output);
    bool manifest = false;
    for (size_t i = 0; i < members.size(); ++i) {
        const char kind = i < listed.size() && !listed[i].empty() ? listed[i][0] : '?';
        if (members.size() != listed.size() || (kind != '-' && kind != 'd') || !staysInside(members[i]))
            throw InOutError("Soubor " + archive.string() +
                             " není záloha Valmorky: obsahuje jiné položky než soubory a adresáře v datech.");
        manifest = manifest || members[i] == std::string("./") + kManifest || members[i] == kManifest;
    }
    if (!manifest) throw InOutError("Soubor " + archive.string() + " není záloha Valmorky.");
    fs::create_directories(target, ec);
    if (ec) throw InOutError("Adresář " + target.string() + " nelze vytvořit: " + ec.message());
    const ProcessResult unpacked =
        runProcess({"tar", "-xzf", archive.string(), "-C", target.string(), "--no-same-owner",
                    "--no-same-permissions", "--no-overwrite-dir"});
    if (unpacked.exitCode != 0)
        throw InOutError("Zálohu nelze obnovit do " + target.string() +
                         ".\nTechnické podrobnosti: " + tarFailure(unpacked));

    // The journal names archived accounts by their full path: in their new place from now on.
    std::string from;
    {
        std::ifstream in(target / kManifest);
        std::string line;
        std::getline(in, line);
        if (line.starts_with("SystemDir=")) from = line.substr(10);
    }
    fs::remove(target / kManifest, ec);
    const DataDir restored(target);
    const fs::path journal = restored.file("Reports/NextReport.dat");
    if (auto entries = readListFile(journal); entries && !from.empty() && from != restored.SystemDir()) {
        for (std::string& entry : *entries) {
            if (entry.starts_with(from)) entry = restored.SystemDir() + entry.substr(from.size());
        }
        writeListFile(journal, *entries);
    }
}

} // namespace valmorka
