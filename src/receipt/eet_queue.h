#pragma once

#include "eet/eet_comp.h"
#include "eet/eet_messages.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace valmorka {

class DataDir;

// A sale whose registration with EET has not been confirmed yet.
struct QueuedSale {
    std::filesystem::path file;
    TrzbaType request; // its Data and control codes as first sent
    std::string url;   // the service it belongs to
    int32_t tries = 0;
    int32_t lastCode = 0; // ErrorCode of the last try
    std::string lastError;
    // Every key a resend needs could be read.
    bool complete = false;
    // The service itself refused the message (a code above 0): sending it again unchanged cannot help.
    bool refused() const { return lastCode > 0; }
};

// The sales waiting for their FIK, one record file each in EETFronta\ of the data directory (named
// after the sale's BKP), each written in one atomic replace. Nothing here talks to the service.
class EetQueue {
public:
    explicit EetQueue(const DataDir& dataDir);

    std::filesystem::path directory() const;
    // Keeps a sale that got no FIK: its request as sent, the service and the outcome of this first try.
    void add(const TrzbaType& request, const std::string& url, const TEET_ResultData& result) const;
    // Oldest sale first; files that cannot be read completely are listed too (complete false).
    std::vector<QueuedSale> list() const;
    // One more try that brought no FIK.
    void recordFailure(const QueuedSale& sale, const TEET_ResultData& result) const;
    // The sale has its FIK.
    void remove(const QueuedSale& sale) const;

private:
    const DataDir& m_dataDir;
};

} // namespace valmorka
