#pragma once

#include "eet/eet_messages.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

class DataDir;
class FileCommit;

// A sale of an open account that is registered with EET 2.0 (confirmed, or kept in the queue) while
// its checkout has not reached the closing yet: a crash, a power cut or a disk that refused the
// closing. Paying the account again must not register the same goods as a second sale, so the next
// checkout of the account takes this one's number, moment, data and POK.
struct EetPendingSale {
    std::string account;      // "1", "2" or "3"
    bool storno = false;      // registered as the account's storno
    uint64_t fingerprint = 0; // of the account file's bytes when it was registered
    std::string url;          // the service it was sent to
    TrzbaV4Type request;      // as first sent
    std::string queueFile;    // its file in the queue (name only)
    std::string pok;          // its confirmation, once it came
    bool test = false;

    bool confirmed() const { return !pok.empty(); }
};

// The record of each account, EETUcet<n>.dat in the data directory. It is made in the commit that
// queues the sale before it is first sent, and removed in the commit that closes the account.
class EetPendingSales {
public:
    explicit EetPendingSales(const DataDir& dataDir);

    std::filesystem::path file(const std::string& account) const;
    // Nothing when the account has no such sale or its record cannot be read whole.
    std::optional<EetPendingSale> find(const std::string& account) const;
    void write(const EetPendingSale& sale, FileCommit* commit = nullptr) const;
    void remove(const std::string& account, FileCommit& commit) const;
    // The sale's confirmation came in a later round of sending: noted in the record of the account
    // whose sale it is, if it still has one.
    void recordConfirmation(const TrzbaDataV4Type& data, const std::string& pok, bool test) const;

private:
    const DataDir& m_dataDir;
};

// FNV-1a of the file's bytes (0 for a file that cannot be read): whether an account is still the one a
// registered sale was made of.
uint64_t accountFingerprint(const std::filesystem::path& accountFile);

} // namespace valmorka
