#include "central/central_db.h"

#include "ports/background_work.h"
#include "stock/card_csv.h"
#include "stock/card_files.h"
#include "stock/stock_card.h"
#include "stock/stock_card_file.h"
#include "store/amount.h"
#include "store/csv.h"
#include "store/outbox.h"

#include <libpq-fe.h>

namespace valmorka {

namespace {

// Peers' texts are shown without control characters and cut short, as everywhere.
std::string peerText(const char* text) {
    std::string out;
    for (const char* p = text ? text : ""; *p && out.size() < 300; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        out += (c < 0x20 || c == 0x7f) ? ' ' : *p;
    }
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

// A record the database refuses as data (a value out of range, damaged JSON): sending it again cannot
// help, and it must not hold back the records after it.
class RecordRefused : public CentralError {
public:
    using CentralError::CentralError;
};

struct Result {
    PGresult* r;
    ~Result() { PQclear(r); }
};

const char* const kStoreSale = R"sql(
WITH r AS (SELECT $1::jsonb AS j),
t AS (
    INSERT INTO tills (till_id, shop) SELECT r.j->>'till', $2 FROM r
    ON CONFLICT (till_id) DO UPDATE SET last_seen = now() RETURNING till_id),
s AS (
    INSERT INTO sales (till_id, record_id, receipt_no, account, storno, sold_at, total, currency, payment,
                       eet_version, eet_status, fik, bkp, pkp, pok)
    SELECT x.till, x.id, x.receipt, x.account, x.storno, x.moment, x.total, x.currency, x.payment,
           x.eet_version, x.eet_status, x.fik, x.bkp, x.pkp, x.pok
    FROM r, jsonb_to_record(r.j) AS x(till text, id text, receipt text, account text, storno boolean,
                                      moment timestamptz, total numeric, currency text, payment text,
                                      eet_version text, eet_status text, fik text, bkp text, pkp text, pok text)
    ON CONFLICT (till_id, record_id) DO NOTHING
    RETURNING till_id, record_id)
INSERT INTO sale_items (till_id, record_id, line_no, code, name, quantity, unit_price, amount, vat_slot, vat_rate, vat)
SELECT s.till_id, s.record_id, i.line, i.code, i.name, i.quantity, i.unit_price, i.amount, i.vat_slot, i.vat_rate, i.vat
FROM s, r, jsonb_to_recordset(r.j->'items') AS i(line integer, code text, name text, quantity numeric,
                                                  unit_price numeric, amount numeric, vat_slot integer,
                                                  vat_rate numeric, vat numeric)
ON CONFLICT DO NOTHING
)sql";

const char* const kStoreClosing = R"sql(
WITH r AS (SELECT $1::jsonb AS j),
t AS (
    INSERT INTO tills (till_id, shop) SELECT r.j->>'till', $2 FROM r
    ON CONFLICT (till_id) DO UPDATE SET last_seen = now() RETURNING till_id),
c AS (
    INSERT INTO closings (till_id, record_id, closed_at, previous_at, receipts, items, total)
    SELECT x.till, x.id, x.moment, x.previous, x.receipts, x.items, x.total
    FROM r, jsonb_to_record(r.j) AS x(till text, id text, moment timestamptz, previous timestamptz,
                                      receipts bigint, items bigint, total numeric)
    ON CONFLICT (till_id, record_id) DO NOTHING
    RETURNING till_id, record_id)
INSERT INTO closing_vat (till_id, record_id, vat_slot, vat_rate, vat)
SELECT c.till_id, c.record_id, v.slot, v.rate, v.vat
FROM c, r, jsonb_to_recordset(r.j->'vat') AS v(slot integer, rate numeric, vat numeric)
ON CONFLICT DO NOTHING
)sql";

const char* const kStoreEet = R"sql(
WITH r AS (SELECT $1::jsonb AS j),
t AS (
    INSERT INTO tills (till_id, shop) SELECT r.j->>'till', $2 FROM r
    ON CONFLICT (till_id) DO UPDATE SET last_seen = now() RETURNING till_id)
INSERT INTO eet_registrations (till_id, record_id, receipt_no, sale_moment, total, eet_version, status,
                               fik, bkp, pkp, pok, recorded_at)
SELECT x.till, x.id, x.receipt, NULLIF(x.sale_moment, '')::timestamptz, NULLIF(x.total, '')::numeric,
       x.eet_version, x.status, x.fik, x.bkp, x.pkp, x.pok, x.moment
FROM r, jsonb_to_record(r.j) AS x(till text, id text, receipt text, sale_moment text, total text,
                                  eet_version text, status text, fik text, bkp text, pkp text, pok text,
                                  moment timestamptz)
ON CONFLICT (till_id, record_id) DO NOTHING
)sql";

// The kind a record names first, as the outbox writes it: {"kind":"sale",…
const char* statementFor(std::string_view record) {
    static const std::pair<std::string_view, const char*> kinds[] = {{R"({"kind":"sale",)", kStoreSale},
                                                                     {R"({"kind":"closing",)", kStoreClosing},
                                                                     {R"({"kind":"eet",)", kStoreEet}};
    for (const auto& [prefix, sql] : kinds) {
        if (record.starts_with(prefix)) return sql;
    }
    return nullptr;
}

} // namespace

struct CentralDatabase::Connection {
    PGconn* conn = nullptr;
    ~Connection() { PQfinish(conn); }

    [[noreturn]] void fail(const std::string& what, PGresult* r) const {
        const char* state = r ? PQresultErrorField(r, PG_DIAG_SQLSTATE) : nullptr;
        const std::string detail = peerText(r ? PQresultErrorMessage(r) : PQerrorMessage(conn));
        const std::string text = what + "\nTechnické podrobnosti: " + detail;
        // Class 22 (data exception) and 23 (integrity) are about the record itself.
        if (PQstatus(conn) == CONNECTION_OK && state &&
            (std::string_view(state).starts_with("22") || std::string_view(state).starts_with("23")))
            throw RecordRefused(text);
        throw CentralError(text);
    }

    void exec(const char* sql, const std::string& what) const {
        const Result r{PQexec(conn, sql)};
        const auto status = PQresultStatus(r.r);
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) fail(what, r.r);
    }
};

CentralDatabase::CentralDatabase(const std::string& conninfo) : m_pg(std::make_unique<Connection>()) {
    // Ours first: what the shop's string sets comes later and wins.
    const char* keys[] = {"connect_timeout",     "keepalives",       "keepalives_idle",
                          "keepalives_interval", "keepalives_count", "tcp_user_timeout",
                          "application_name",    "dbname",           nullptr};
    const char* values[] = {"5", "1", "10", "5", "3", "20000", "valmorka", conninfo.c_str(), nullptr};
    m_pg->conn = PQconnectdbParams(keys, values, 1);
    if (!m_pg->conn) throw CentralError("Centrální databáze není dostupná: málo paměti.");
    // The server's notices ("already exists, skipping") are not the shop's business.
    PQsetNoticeProcessor(
        m_pg->conn, [](void*, const char*) {}, nullptr);
    if (PQstatus(m_pg->conn) != CONNECTION_OK)
        throw CentralError("Centrální databáze není dostupná (síť, server nebo přihlášení).\nTechnické "
                           "podrobnosti: " +
                           peerText(PQerrorMessage(m_pg->conn)));
    // Amounts and moments are read and written as text in one form whatever the server's settings.
    m_pg->exec("SET datestyle = ISO; SET client_encoding = 'UTF8'", "Nastavení spojení se nezdařilo.");
}

CentralDatabase::~CentralDatabase() = default;

void CentralDatabase::init() {
    const std::string sql = "BEGIN;\n" + std::string(centralSchemaSql()) + "\nCOMMIT;";
    const Result r{PQexec(m_pg->conn, sql.c_str())};
    if (PQresultStatus(r.r) != PGRES_COMMAND_OK) {
        const std::string detail = peerText(PQresultErrorMessage(r.r));
        PQexec(m_pg->conn, "ROLLBACK");
        throw CentralError("Schéma centrální databáze se nepodařilo založit.\nTechnické podrobnosti: " +
                           detail);
    }
}

void CentralDatabase::store(std::string_view record, std::string_view shop) {
    while (!record.empty() && (record.back() == '\n' || record.back() == '\r'))
        record.remove_suffix(1);
    const char* sql = statementFor(record);
    if (!sql) throw RecordRefused("Záznam pro centrálu má neznámý druh.");
    const std::string text(record);
    const std::string shopText(shop);
    const char* params[] = {text.c_str(), shopText.c_str()};
    // One statement: its own transaction, committed when the answer is in.
    const Result r{PQexecParams(m_pg->conn, sql, 2, nullptr, params, nullptr, nullptr, 0)};
    if (PQresultStatus(r.r) != PGRES_COMMAND_OK) m_pg->fail("Centrála záznam nepřijala.", r.r);
}

std::string CentralDatabase::priceListCsv(const DataDir& dataDir) {
    const Result r{PQexec(
        m_pg->conn, "SELECT code, name, price::text, vat_slot::text, default_quantity::text, stock::text, "
                    "unit, text_colour, face_colour, CASE WHEN ask_quantity THEN '1' ELSE '0' END, category "
                    "FROM price_list ORDER BY code")};
    if (PQresultStatus(r.r) != PGRES_TUPLES_OK) m_pg->fail("Ceník centrály se nepodařilo načíst.", r.r);
    const auto decimal = [](std::string text) {
        for (char& c : text) {
            if (c == '.') c = ',';
        }
        return text;
    };
    std::string csv = std::string(kCardCsvHeader) + "\r\n";
    for (int row = 0; row < PQntuples(r.r); ++row) {
        std::vector<std::string> fields;
        for (int col = 0; col < 11; ++col)
            fields.emplace_back(PQgetvalue(r.r, row, col));
        for (int col : {2, 4, 5})
            fields[static_cast<size_t>(col)] = decimal(fields[static_cast<size_t>(col)]);
        if (PQgetisnull(r.r, row, 5)) {
            // The stock is each till's own unless the centre sets it.
            Amount stock;
            if (const auto card = findCardFile(dataDir, fields[0])) {
                StockCard defaults;
                defaults.Skladem = Amount();
                stock = StockCardFile(*card).read(defaults).Skladem;
            }
            fields[5] = formatAmount(stock);
        }
        csv += formatCsvRecord(fields, kPriceListCsv) + "\r\n";
    }
    return csv;
}

CentralPush pushCentralOutbox(const Outbox& outbox, const std::string& conninfo, std::string_view shop,
                              size_t limit) {
    CentralPush push;
    if (outbox.waiting().empty()) return push;
    std::unique_ptr<CentralDatabase> db;
    try {
        db = std::make_unique<CentralDatabase>(conninfo);
    } catch (const CentralError& e) {
        push.error = e.what();
        push.waiting = outbox.count();
        return push;
    }
    const Outbox::Round round = outbox.send(
        [&](const std::filesystem::path&, const std::string& bytes) {
            try {
                db->store(bytes, shop);
                return Outbox::Delivery::Confirmed;
            } catch (const RecordRefused& e) {
                if (!push.error) push.error = e.what();
                return Outbox::Delivery::Skipped;
            } catch (const CentralError& e) {
                push.error = e.what();
                return Outbox::Delivery::Failed;
            }
        },
        limit, true);
    push.sent = round.sent;
    push.waiting = round.waiting;
    return push;
}

ImportReport pullCentralCards(const DataDir& dataDir, const std::string& conninfo, BackgroundWork& work) {
    std::string csv;
    work.run([&](Progress&) { csv = CentralDatabase(conninfo).priceListCsv(dataDir); });
    return importCards(dataDir, csv);
}

std::string importReportText(const ImportReport& report) {
    std::string text = "Založeno karet: " + std::to_string(report.created) +
                       ", upraveno karet: " + std::to_string(report.updated) +
                       ", chybných řádků: " + std::to_string(report.problems.size());
    for (const auto& p : report.problems)
        text += "\nřádek " + std::to_string(p.line) + ": " + p.reason;
    return text;
}

std::string maskedConninfo(std::string_view conninfo) {
    std::string out(conninfo);
    // key=value form: password=… up to the next blank (or a quoted value).
    for (size_t at = out.find("password"); at != std::string::npos; at = out.find("password", at + 1)) {
        size_t v = out.find_first_not_of(' ', at + 8);
        if (v == std::string::npos || out[v] != '=') continue;
        v = out.find_first_not_of(' ', v + 1);
        if (v == std::string::npos) break;
        size_t end = v;
        if (out[v] == '\'') {
            end = v + 1;
            while (end < out.size() && out[end] != '\'')
                end += out[end] == '\\' ? 2 : 1;
            end = std::min(end + 1, out.size());
        } else {
            end = out.find(' ', v);
            if (end == std::string::npos) end = out.size();
            // In a URI the password runs to the next parameter.
            end = std::min(end, out.find('&', v) == std::string::npos ? end : out.find('&', v));
        }
        out.replace(v, end - v, "***");
    }
    // URI form: postgresql://user:password@host
    if (const size_t scheme = out.find("://"); scheme != std::string::npos) {
        const size_t at = out.find('@', scheme + 3);
        const size_t colon = out.find(':', scheme + 3);
        if (at != std::string::npos && colon != std::string::npos && colon < at)
            out.replace(colon + 1, at - colon - 1, "***");
    }
    return out;
}

} // namespace valmorka
