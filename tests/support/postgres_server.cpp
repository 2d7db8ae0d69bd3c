/*
 * Runs a throwaway PostgreSQL server for tests and sends it SQL through libpq. The constructor
 * finds the binaries, makes the directory, runs initdb and ends in start(), which settles the port
 * that conninfo() and so query() use. m_running lets start() and stop() be repeated, and a stopped
 * server can start again on the same data.
 */
#include "support/postgres_server.h"

#include "ports/child_process.h"
#include "support/peer_process.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>

namespace valmorka::test {

namespace fs = std::filesystem;

// The greatest path that holds both programs wins, so with 14 and 15 installed the one under 15 is
// returned. A missing directory sets ec, which ends the loop at once and gives nullopt.
std::optional<fs::path> PostgresServer::binDir() {
    std::error_code ec;
    std::optional<fs::path> best;
    for (fs::directory_iterator it("/usr/lib/postgresql", ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path bin = it->path() / "bin";
        if (fs::exists(bin / "initdb") && fs::exists(bin / "pg_ctl") && (!best || bin > *best)) best = bin;
    }
    return best;
}

std::vector<std::string> PostgresServer::asServerUser(std::vector<std::string> argv) const {
    // The "--" ends runuser's own options, so that a following "-D" reaches initdb or pg_ctl.
    if (geteuid() == 0) argv.insert(argv.begin(), {"runuser", "-u", "nobody", "--"});
    return argv;
}

PostgresServer::PostgresServer() {
    const auto bin = binDir();
    if (!bin) throw std::runtime_error("PostgreSQL is not installed");
    m_bin = *bin;
    char pattern[] = "/tmp/valmorka-pg-XXXXXX";
    if (!mkdtemp(pattern)) throw std::runtime_error("mkdtemp");
    m_dir = pattern;
    // mkdtemp gives access to the owner alone, so initdb, running as nobody, could not write here
    // before the change of owner.
    if (geteuid() == 0) {
        const passwd* nobody = getpwnam("nobody");
        if (!nobody || chown(m_dir.c_str(), nobody->pw_uid, nobody->pw_gid) != 0)
            throw std::runtime_error("cannot give the server's directory to nobody");
    }
    const ProcessResult init =
        runProcess(asServerUser({(m_bin / "initdb").string(), "-D", (m_dir / "data").string(), "-U",
                                 "valmorka", "--auth=trust", "-E", "UTF8", "--locale=C.UTF-8", "--no-sync"}));
    if (init.exitCode != 0) throw std::runtime_error("initdb failed: " + init.errors + init.output);
    start();
}

PostgresServer::~PostgresServer() {
    try {
        stop();
    } catch (...) {
    }
    std::error_code ec;
    fs::remove_all(m_dir, ec);
}

void PostgresServer::start() {
    if (m_running) return;
    // A port found free may be taken before the server binds it: another try takes another.
    for (int attempt = 0; attempt < 5; ++attempt) {
        // A restart first tries its earlier port, so a conninfo() string taken before stop() still
        // holds if that works.
        if (m_port == 0 || attempt > 0) m_port = unusedPort();
        const std::string options = "-p " + std::to_string(m_port) + " -k " + m_dir.string() +
                                    " -c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off";
        const ProcessResult r =
            runProcess(asServerUser({(m_bin / "pg_ctl").string(), "-D", (m_dir / "data").string(), "-l",
                                     (m_dir / "log").string(), "-o", options, "-w", "-t", "60", "start"}));
        if (r.exitCode == 0) {
            m_running = true;
            return;
        }
    }
    throw std::runtime_error("pg_ctl start failed");
}

void PostgresServer::stop() {
    if (!m_running) return;
    // Fast mode disconnects clients instead of waiting for them; -w waits for the shutdown, which
    // has to come before the destructor removes the data.
    runProcess(asServerUser(
        {(m_bin / "pg_ctl").string(), "-D", (m_dir / "data").string(), "-m", "fast", "-w", "stop"}));
    m_running = false;
}

std::string PostgresServer::conninfo() const {
    return "host=127.0.0.1 port=" + std::to_string(m_port) + " user=valmorka dbname=postgres";
}

// Each call has its own connection, so SET values and temporary tables do not last until the next.
// Of several statements in one text, only the last one's rows come back. NULL reads as an empty
// field: (1, NULL, 'a') gives "1||a".
std::vector<std::string> PostgresServer::query(const std::string& sql) const {
    std::vector<std::string> rows;
    PGconn* conn = PQconnectdb(conninfo().c_str());
    if (PQstatus(conn) != CONNECTION_OK) {
        ADD_FAILURE() << "connect: " << PQerrorMessage(conn);
        // libpq wants PQfinish even after a failed connection, to free the object.
        PQfinish(conn);
        return rows;
    }
    PGresult* r = PQexec(conn, sql.c_str());
    if (PQresultStatus(r) == PGRES_TUPLES_OK) {
        for (int i = 0; i < PQntuples(r); ++i) {
            std::string row;
            for (int j = 0; j < PQnfields(r); ++j)
                row += (j ? "|" : "") + std::string(PQgetvalue(r, i, j));
            rows.push_back(row);
        }
    } else if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        ADD_FAILURE() << sql << ": " << PQresultErrorMessage(r);
    }
    PQclear(r);
    PQfinish(conn);
    return rows;
}

std::string PostgresServer::scalar(const std::string& sql) const {
    const auto rows = query(sql);
    return rows.empty() ? std::string("<none>") : rows[0];
}

} // namespace valmorka::test
