#pragma once

#include "store/data_dir.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace valmorka {

class FileCommit;

// Records that must leave the till for a receiver (a mail that failed, for its server; a closed
// account, for a central database): one file each in a directory of the data directory, written
// whole, atomically or within the commit that makes the record true, and removed only once its
// receiver confirmed it, so that neither a crash nor a power cut loses one. A record whose removal did
// not reach the disk goes once more: a receiver must take a second copy of a record as the first.
class Outbox {
public:
    // `directory` relative to the data directory, e.g. "Odchozi/Posta".
    Outbox(const DataDir& dataDir, std::string_view directory);

    const std::filesystem::path& directory() const { return m_dir; }

    // Keeps a new record and returns its file; its name orders the records by the time they were
    // added. WriteError when it cannot be written; within `commit`, it is written with the rest.
    std::filesystem::path add(std::string_view bytes, FileCommit* commit = nullptr) const;
    // Makes empty records ahead, each flushed with its name, until `count` wait to be taken: a record
    // added within a commit is then written into one of them, which spares the commit a new name and
    // its directory's flush. Called where nobody waits (the upload's own thread); an add that finds none
    // makes its file as before. WriteError when one cannot be made.
    void prepareSpares(size_t count) const;
    // The records waiting, oldest first; an empty file is a spare, not a record.
    std::vector<std::filesystem::path> waiting() const;
    size_t count() const { return waiting().size(); }
    // Nothing when the record is gone or cannot be read.
    std::optional<std::string> read(const std::filesystem::path& record) const;
    // The receiver has the record: it leaves the outbox, and its leaving is on disk before this
    // returns. WriteError when it cannot be removed.
    void remove(const std::filesystem::path& record) const;

    struct Round {
        size_t sent = 0;    // confirmed and removed
        size_t failed = 0;  // tried, not confirmed
        size_t waiting = 0; // still in the outbox afterwards
    };
    // What became of a record offered to its receiver.
    enum class Delivery {
        Confirmed, // the receiver has it: it leaves the outbox
        Failed,    // it could not go now
        Skipped,   // it cannot go as it is (damaged, refused for good): it stays, the round goes on
    };
    // Offers the waiting records, oldest first and at most `limit` of them, to `deliver`. With
    // `stopAtFailure` the round ends at the first record that failed, so that a receiver that cannot
    // be reached costs one try, not one per record.
    Round send(
        const std::function<Delivery(const std::filesystem::path& record, const std::string& bytes)>& deliver,
        size_t limit = SIZE_MAX, bool stopAtFailure = true) const;

private:
    std::filesystem::path m_dir;
};

// Where the records that leave the till are kept, under the data directory; the start looks there
// for what interrupted writes left behind.
inline constexpr const char* kOutboxRoot = "Odchozi";

} // namespace valmorka
