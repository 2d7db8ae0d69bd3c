#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace valmorka::test {

// A PostgreSQL server of the test's own: initdb into a temporary directory, started with pg_ctl on a
// free loopback port (as the unprivileged user "nobody" when the test runs as root, since the server
// refuses root), stopped and removed at the end.
class PostgresServer {
public:
    // Where Debian's initdb and pg_ctl are; nothing when the postgresql package is missing.
    static std::optional<std::filesystem::path> binDir();

    PostgresServer();
    ~PostgresServer();
    PostgresServer(const PostgresServer&) = delete;
    PostgresServer& operator=(const PostgresServer&) = delete;

    int port() const { return m_port; }
    std::string conninfo() const;
    void start();
    void stop();

    // Runs one query and returns its rows, fields separated by "|"; fails the test on an error.
    std::vector<std::string> query(const std::string& sql) const;
    std::string scalar(const std::string& sql) const;

private:
    std::vector<std::string> asServerUser(std::vector<std::string> argv) const;
    std::filesystem::path m_bin;
    std::filesystem::path m_dir;
    int m_port = 0;
    bool m_running = false;
};

// GTEST_SKIP()s the current test when the server's binaries are not installed.
#define VALMORKA_REQUIRE_POSTGRES()                                                                          \
    do {                                                                                                     \
        if (!::valmorka::test::PostgresServer::binDir())                                                     \
            GTEST_SKIP() << "PostgreSQL (initdb, pg_ctl) is not installed: scripts/deps installs it";        \
    } while (0)

} // namespace valmorka::test
