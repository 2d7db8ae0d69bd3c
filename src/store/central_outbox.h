#pragma once

#include "store/amount.h"
#include "store/date_time.h"
#include "store/outbox.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

class DataDir;
class FileCommit;

// What a central database keeps of a till: each closed account, each period closing and each EET
// registration result, written as one record of the till's outbox within the commit that makes it
// true, and sent later. A record is a JSON object carrying the till's id and its own record id, the
// key the receiver takes it by, so that a record sent twice is kept once. Amounts are decimal strings
// with a full stop (never binary floating point), moments ISO 8601 with the zone's offset.

struct CentralSaleItem {
    std::string code;
    std::string name;
    Amount quantity;
    Amount unitPrice;
    Amount amount; // quantity × price, as the till and its reports count it
    int32_t vatSlot = 0;
    std::string vatRate; // per cent as the settings give it; empty when the slot is none
    Amount vat;          // VAT of the line as the closing reports count it
};

struct CentralEetCodes {
    std::string version; // "3" or "4"; empty when the sale was not registered
    std::string status;  // "confirmed", "queued", "none"
    std::string fik, bkp, pkp, pok;
};

struct CentralSale {
    std::string receipt; // receipt number
    std::string account; // "1" … "3"
    bool storno = false;
    LocalDateTime moment;
    Amount total; // negative for a storno
    std::string currency;
    std::string payment = "cash";
    CentralEetCodes eet;
    std::vector<CentralSaleItem> items;
};

struct CentralClosing {
    LocalDateTime moment;
    std::optional<LocalDateTime> previous; // the closing before; none for the first
    int64_t receipts = 0;
    int64_t items = 0;
    Amount total;
    std::array<std::string, 5> vatRates;
    std::array<Amount, 5> vat{};
};

struct CentralEetResult {
    std::string receipt;
    std::string saleMoment; // as sent to the service
    std::string total;      // as sent
    std::string version;
    std::string status; // "confirmed", "queued", "none"
    std::string fik, bkp, pkp, pok;
    LocalDateTime moment; // when this result came
};

// The till's outbox for the central database: Odchozi/Centrala of the data directory.
class CentralOutbox {
public:
    static constexpr const char* kDirectory = "Odchozi/Centrala";

    CentralOutbox(const DataDir& dataDir, std::string tillId);

    const std::string& tillId() const { return m_tillId; }
    const Outbox& outbox() const { return m_outbox; }

    // Each adds one record within `commit` and returns its record id.
    std::string addSale(const CentralSale& sale, FileCommit& commit) const;
    std::string addClosing(const CentralClosing& closing, FileCommit& commit) const;
    std::string addEetResult(const CentralEetResult& result, FileCommit& commit) const;

private:
    Outbox m_outbox;
    std::string m_tillId;
};

// 32 hexadecimal digits from the system's random source.
std::string newRecordId();
// "2026-12-21T11:20:40+01:00" by the zone rules in force at the moment.
std::string isoMoment(const LocalDateTime& moment);
// "-12.5000": the amount's every digit, a full stop as the decimal point.
std::string decimalText(Amount amount);
// The text as a JSON string literal, quotes included; bytes that are not UTF-8 become U+FFFD.
std::string jsonString(std::string_view text);

// "Centrála: 12 záznamů čeká"; empty when nothing waits.
std::string centralWaitingText(size_t waiting);

} // namespace valmorka
