#pragma once

#include "store/errors.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace valmorka {

class BackgroundWork;
class DataDir;
class Outbox;
struct ImportReport;

// A failure to reach or use the central database, with a Czech sentence; libpq's own words follow on
// a line of their own. Never carries the connection string.
class CentralError : public Error {
public:
    using Error::Error;
    const char* typeName() const noexcept override { return "ECentralDB"; }
};

// One connection to the central PostgreSQL database. `conninfo` is a libpq connection string
// ("host=… dbname=… user=… password=…" or a postgresql:// URI); a time-out for connecting and TCP
// keep-alives are added unless it sets them, so that a dead network ends a try within seconds.
class CentralDatabase {
public:
    explicit CentralDatabase(const std::string& conninfo);
    ~CentralDatabase();
    CentralDatabase(const CentralDatabase&) = delete;
    CentralDatabase& operator=(const CentralDatabase&) = delete;

    // Applies the schema (tables, views) in one transaction.
    void init();
    // Stores one outbox record in one transaction; a record stored before changes nothing.
    void store(std::string_view record, std::string_view shop);
    // The central price list in the price list import's format (UTF-8); a good without a stock of its
    // own there keeps the till's, from `dataDir`.
    std::string priceListCsv(const DataDir& dataDir);

private:
    struct Connection;
    std::unique_ptr<Connection> m_pg;
};

// The schema of deploy/central/schema.sql.
std::string_view centralSchemaSql();

struct CentralPush {
    size_t sent = 0;
    size_t waiting = 0;               // still in the outbox afterwards
    std::optional<std::string> error; // why the round stopped
};

// Sends the outbox's records, oldest first, each in its own transaction, removing each only after its
// commit; stops at the first failure (the database unreachable, a refusal), which it returns.
CentralPush pushCentralOutbox(const Outbox& outbox, const std::string& conninfo, std::string_view shop,
                              size_t limit = SIZE_MAX);

// "Ceník z centrály": the central price list through the price list import (its commits and its
// report), fetched on `work` while the screens stay painted. CentralError when it cannot be fetched.
ImportReport pullCentralCards(const DataDir& dataDir, const std::string& conninfo, BackgroundWork& work);
// "Založeno karet: 1, upraveno karet: 2, chybných řádků: 0", then each bad row.
std::string importReportText(const ImportReport& report);

// The connection string with its password shown as "***", for status lines.
std::string maskedConninfo(std::string_view conninfo);

} // namespace valmorka
