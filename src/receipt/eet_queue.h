#pragma once

#include "eet/eet_comp.h"
#include "eet/eet_messages.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

class DataDir;
class FileCommit;
class RecordDocument;
class RecordReader;

// A sale whose registration with EET has not been confirmed yet.
struct QueuedSale {
    std::filesystem::path file;
    EetVersion version = EetVersion::V3;
    TrzbaType request;     // version 3: its Data and control codes as first sent
    TrzbaV4Type requestV4; // interface 4.1: its Data as first sent
    std::string url;       // the service it belongs to
    int32_t tries = 0;
    int32_t lastCode = 0; // ErrorCode of the last try
    std::string lastError;
    // Every key a resend needs could be read.
    bool complete = false;
    // The service itself refused the message (a code above 0; under interface 4.1 not code 8, a
    // technical error to try again later): sending it again unchanged cannot help.
    bool refused() const;
    EetRequest message() const;
    const std::string& receiptNumber() const;
    const std::string& saleMoment() const;
    const std::string& total() const;
};

// Interface 4.1's Data in a section of a record file, every attribute as its wire text, so that a sale
// sent again carries exactly what it first did.
void writeV4Data(RecordDocument& doc, const char* section, const TrzbaDataV4Type& data);
TrzbaDataV4Type readV4Data(const RecordReader& doc, const char* section);
// Every item present and of its schema's form.
bool isCompleteV4Data(const TrzbaDataV4Type& data);

// The sales waiting for their FIK or POK, one record file each in EETFronta\ of the data directory
// (named after the sale's BKP under version 3, after its first message's uuid under 4.1), each
// written in one atomic replace. Nothing here talks to the service.
class EetQueue {
public:
    explicit EetQueue(const DataDir& dataDir);

    std::filesystem::path directory() const;
    // Keeps a sale that got no FIK: its request as sent, the service and the outcome of this first try.
    void add(const TrzbaType& request, const std::string& url, const TEET_ResultData& result) const;
    // Keeps a sale of interface 4.1 before or after its first try (`tries` 0 or 1), within `commit`
    // when one is given. The file it is kept in.
    std::filesystem::path add(const TrzbaV4Type& request, const std::string& url, int32_t tries,
                              const TEET_ResultData& result, FileCommit* commit = nullptr) const;
    std::filesystem::path fileOf(const TrzbaV4Type& request) const;
    // Oldest sale first; files that cannot be read completely are listed too (complete false).
    std::vector<QueuedSale> list() const;
    // One more try that brought no FIK.
    void recordFailure(const QueuedSale& sale, const TEET_ResultData& result) const;
    // The sale has its FIK: at once, or as part of `commit`.
    void remove(const QueuedSale& sale, FileCommit* commit = nullptr) const;

private:
    const DataDir& m_dataDir;
};

} // namespace valmorka
