#pragma once

#include "support/test_support.h"

#include <filesystem>
#include <string>
#include <sys/types.h>
#include <vector>

namespace valmorka::test {

// One of the loopback peers in tests/peers (a Python script run by Debian's /usr/bin/python3). The
// script binds a free port itself and reports it, so parallel tests never race for a port. Stopped
// when the object goes.
class PeerProcess {
public:
    PeerProcess(const std::string& script, const std::vector<std::string>& args);
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // 0 when the peer did not start (its reason is on standard error).
    int port() const { return m_port; }
    void stop();

    static std::filesystem::path peersDir();

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

// A loopback port that nothing listens on (just released by the system).
int unusedPort();

// The loopback SMTP server (tests/peers/smtp_server.py); what it received lands in `out`: N.summary,
// N.plain, N.html, N.att<i>, events.log.
struct SmtpPeer {
    TempDir out;
    PeerProcess process;

    explicit SmtpPeer(std::vector<std::string> args = {});
    int port() const { return process.port(); }
    std::string summary(int n = 1) const;
    std::string file(const std::string& name) const;
    bool received(int n = 1) const;
    std::string events() const;
};

// The loopback HTTP(S) server (tests/peers/http_server.py) serving the files of `root`; with "--tls"
// CERT KEY it speaks HTTPS.
struct HttpPeer {
    TempDir root;
    PeerProcess process;
    bool tls;

    explicit HttpPeer(std::vector<std::string> args = {});
    int port() const { return process.port(); }
    std::string url(const std::string& path = "UpDate.dat") const;
};

// The fake EET service (tests/peers/eet_service.py) over HTTPS with the test server certificate;
// what it received is kept in `out`.
struct EetServicePeer {
    TempDir out;
    PeerProcess process;

    explicit EetServicePeer(const std::string& mode = "ok", int port = 0);
    int port() const { return process.port(); }
    // The endpoint, with the service's path.
    std::string url() const;
    void setMode(const std::string& mode);
    // One line per request: "N uuid prvni_zaslani porad_cis celk_trzba outcome".
    std::vector<std::string> requests() const;
    std::string request(int n) const;
};

// The fake EET 2.0 service (tests/peers/eet2_service.py): the official schema 4.1, our test signer;
// `args` are further options (--now, --taxpayer-issuer, ...).
struct Eet2ServicePeer {
    TempDir out;
    PeerProcess process;

    explicit Eet2ServicePeer(const std::string& mode = "ok", int port = 0,
                             std::vector<std::string> args = {});
    int port() const { return process.port(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    std::string url() const;
    void setMode(const std::string& mode);
    // One line per request: "N uuid prvni_zaslani porad_cis dat_trzby celk_trzba DATA outcome".
    std::vector<std::string> requests() const;
    std::string request(int n) const;
};

// The virtual ESC/POS printer (tests/peers/escpos_printer.py) on a loopback port; what it printed is
// kept in `out` per job (N.txt, N.events, N.bin).
struct EscPosPeer {
    TempDir out;
    PeerProcess process;

    // `args`: "--mode", "--columns", "--fifo PATH", "--pty".
    explicit EscPosPeer(std::vector<std::string> args = {});
    int port() const { return process.port(); }
    std::string target() const { return "127.0.0.1:" + std::to_string(port()); }
    // The terminal device it serves with "--pty".
    std::string device() const;
    void setMode(const std::string& mode);
    // Waits (up to 10 s) until jobs 1 … n have ended; false when one did not.
    bool waitForJob(int n) const;
    int jobsDone() const;
    std::vector<std::string> text(int n) const;
    std::vector<std::string> events(int n) const;
    std::string bytes(int n) const;
};

// A job as the virtual printer received it, without the status requests before and after it.
std::string escPosJobBytes(const std::string& received);

// Decodes a file of ESC/POS bytes as the virtual printer would print it, into `out` (N.txt, N.events).
void decodeEscPos(const std::filesystem::path& file, const std::filesystem::path& out);

// A file of tests/peers/certs.
std::string peerCert(const char* name);

} // namespace valmorka::test
