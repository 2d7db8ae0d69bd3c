#include "store/outbox.h"

#include "store/atomic_file.h"
#include "store/commit.h"
#include "store/errors.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <random>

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

} // namespace

Outbox::Outbox(const DataDir& dataDir, std::string_view directory)
    : m_dir(dataDir.root() / fs::path(std::string(directory))) {}

fs::path Outbox::add(std::string_view bytes, FileCommit* commit) const {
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

std::vector<fs::path> Outbox::waiting() const {
    std::vector<fs::path> out;
    std::error_code ec;
    for (fs::directory_iterator it(m_dir, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        std::error_code statEc;
        // A hidden name is a write in progress (or left behind by one).
        if (name.empty() || name[0] == '.' || !name.ends_with(kExtension) || !it->is_regular_file(statEc))
            continue;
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
