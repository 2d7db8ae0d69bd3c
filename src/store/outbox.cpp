#include "store/outbox.h"

#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/errors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <random>
#include <set>

namespace valmorka {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kExtension = ".dat";

// UTC nanoseconds, a sequence number of this run and a random part: ordered by time, unique also
// between two runs or two records of one instant.
std::string freshName() {
    static std::atomic<unsigned> sequence{0};
    static const unsigned salt = std::random_device{}();
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    char name[64];
    std::snprintf(name, sizeof name, "%020lld-%06u-%08x", static_cast<long long>(ns), sequence++ % 1000000u,
                  salt);
    return name + std::string(kExtension);
}

// The spares made by this process, oldest first, for each outbox directory. The one commit at a time
// takes them on the interface thread; the upload's thread makes them.
std::mutex g_spareMutex;
std::map<fs::path, std::vector<fs::path>> g_spares;
std::set<fs::path> g_sparesLookedFor; // the directories whose spares of earlier runs were taken in

bool isEmptyRegularFile(const fs::path& file) {
    std::error_code ec;
    const auto status = fs::symlink_status(file, ec);
    return !ec && fs::is_regular_file(status) && fs::file_size(file, ec) == 0 && !ec;
}

bool isRecordName(const std::string& name) {
    // A hidden name is a write in progress (or left behind by one).
    return !name.empty() && name[0] != '.' && name.ends_with(kExtension);
}

} // namespace

Outbox::Outbox(const DataDir& dataDir, std::string_view directory)
    : m_dir(dataDir.root() / fs::path(std::string(directory))) {}

fs::path Outbox::add(std::string_view bytes, FileCommit* commit) const {
    if (commit && !bytes.empty()) {
        std::optional<fs::path> spare;
        {
            std::lock_guard lock(g_spareMutex);
            auto& spares = g_spares[m_dir];
            // A spare stays listed until it is found written (or gone): one that a withdrawn commit
            // left empty serves the next. One this commit writes already is not taken twice.
            std::erase_if(spares, [](const fs::path& f) { return !isEmptyRegularFile(f); });
            for (const fs::path& candidate : spares) {
                if (commit->contentOf(candidate).value_or(std::string()).empty()) {
                    spare = candidate;
                    break;
                }
            }
        }
        if (spare) {
            // Its name is on disk already: the record is its content, written in place with the commit.
            commit->append(*spare, std::string(bytes));
            return *spare;
        }
    }
    if (!VytvoritAdresar(m_dir)) throw WriteError(m_dir.string(), errno);
    fs::path file = m_dir / freshName();
    while (fs::exists(file))
        file = m_dir / freshName();
    if (commit)
        commit->write(file, std::string(bytes));
    else
        replaceFileAtomically(file, bytes);
    return file;
}

void Outbox::prepareSpares(size_t count) const {
    {
        std::lock_guard lock(g_spareMutex);
        if (g_sparesLookedFor.insert(m_dir).second) {
            // Spares an earlier run made and did not use.
            std::vector<fs::path> found;
            std::error_code ec;
            for (fs::directory_iterator it(m_dir, ec), end; !ec && it != end; it.increment(ec)) {
                if (isRecordName(it->path().filename().string()) && isEmptyRegularFile(it->path()))
                    found.push_back(it->path());
            }
            std::sort(found.begin(), found.end());
            auto& spares = g_spares[m_dir];
            for (const auto& f : found) {
                if (std::find(spares.begin(), spares.end(), f) == spares.end()) spares.push_back(f);
            }
        }
    }
    for (;;) {
        {
            std::lock_guard lock(g_spareMutex);
            auto& spares = g_spares[m_dir];
            std::erase_if(spares, [](const fs::path& f) { return !isEmptyRegularFile(f); });
            if (spares.size() >= count) return;
        }
        if (!VytvoritAdresar(m_dir)) throw WriteError(m_dir.string(), errno);
        fs::path file = m_dir / freshName();
        while (fs::exists(file))
            file = m_dir / freshName();
        replaceFileAtomically(file, ""); // flushed, name and directory, before any commit takes it
        std::lock_guard lock(g_spareMutex);
        g_spares[m_dir].push_back(file);
    }
}

std::vector<fs::path> Outbox::waiting() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(m_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statEc;
        if (!isRecordName(it->path().filename().string()) || !it->is_regular_file(statEc)) continue;
        if (it->file_size(statEc) == 0 && !statEc) continue; // a spare
        out.push_back(it->path());
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::optional<std::string> Outbox::read(const fs::path& record) const {
    return readWholeFile(record);
}

void Outbox::remove(const fs::path& record) const {
    if (!removeFileDurably(record)) throw WriteError(record.string(), errno);
}

Outbox::Round Outbox::send(const std::function<Delivery(const fs::path&, const std::string&)>& deliver,
                           size_t limit, bool stopAtFailure) const {
    Round round;
    const std::vector<fs::path> records = waiting();
    for (const fs::path& record : records) {
        if (round.sent + round.failed >= limit || (stopAtFailure && round.failed > 0)) {
            ++round.waiting;
            continue;
        }
        const auto bytes = read(record);
        if (!bytes) continue; // taken meanwhile
        switch (deliver(record, *bytes)) {
        case Delivery::Confirmed:
            remove(record);
            ++round.sent;
            break;
        case Delivery::Failed:
            ++round.failed;
            ++round.waiting;
            break;
        case Delivery::Skipped:
            ++round.waiting;
            break;
        }
    }
    return round;
}

} // namespace valmorka
