/*
 * Runs Python scripts as peers of the tests: a mail server, a web server, two EET services and a
 * receipt printer. PeerProcess starts a script, waits for the port it prints and stops the child
 * at the end. The classes around it hand the script a temporary directory, and most of their
 * methods read back from there what the script wrote. The EET services change their mode by an
 * HTTPS request, the printer by a file in that directory.
 */
#include "support/peer_process.h"

#include "net/http_client.h"
#include "ports/child_process.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/socket.h>
#include <sys/wait.h>
#include <set>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace valmorka::test {

namespace {
constexpr int kStartTimeoutMs = 15000;
}

std::filesystem::path PeerProcess::peersDir() {
    return std::filesystem::path(VALMORKA_SOURCE_DIR) / "tests" / "peers";
}

// A failed pipe or spawn, or no port line in time, is not reported by an exception; in each case
// no child is left running.
PeerProcess::PeerProcess(const std::string& script, const std::vector<std::string>& args) {
    int out[2];
    if (::pipe(out) != 0) return;
    std::vector<std::string> argv{"/usr/bin/python3", (peersDir() / script).string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // The strings must be complete before their pointers are taken, as growing argv would move
    // them. The null pointer at the end marks the end of the arguments for the new process.
    std::vector<char*> cargv;
    for (auto& a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const int rc = posix_spawn(&m_pid, argv[0].c_str(), &actions, nullptr, cargv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        m_pid = -1;
        ::close(out[0]);
        return;
    }
    std::string line;
    // One deadline for the whole start: each poll gets only what is left, so a line that comes in
    // pieces cannot stretch the wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartTimeoutMs);
    while (line.find('\n') == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd p{out[0], POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) <= 0) break;
        char buf[128];
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        // 0 means the child ended or closed its output; that shows only because the parent has
        // closed its own copy of the write end.
        if (n <= 0) break;
        line.append(buf, static_cast<size_t>(n));
    }
    ::close(out[0]);
    // "PORT 4711" gives 4711. The read end is closed by now, so the script has no reader for
    // further output on stdout.
    if (line.starts_with("PORT ")) m_port = std::atoi(line.c_str() + 5);
    if (m_port == 0) stop();
}

PeerProcess::~PeerProcess() {
    stop();
}

// Can be called again, as m_pid is -1 after the first time. The guard also matters for kill(),
// where 0 or a negative number addresses a group of processes.
void PeerProcess::stop() {
    if (m_pid <= 0) return;
    ::kill(m_pid, SIGTERM);
    // 100 rounds of 20 ms give the script about 2 seconds to end after SIGTERM before SIGKILL.
    // waitpid() also reaps the child, so no zombie remains.
    for (int i = 0; i < 100; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

namespace {
std::vector<std::string> withOut(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--out", dir.path().string()});
    return args;
}
} // namespace

// The class must declare out before process: members are built in that order, and the script needs
// the directory's path. At the end process is then stopped before out goes.
SmtpPeer::SmtpPeer(std::vector<std::string> args)
    : process("smtp_server.py", withOut(out, std::move(args))) {}

std::string SmtpPeer::summary(int n) const {
    return readBytes(out / (std::to_string(n) + ".summary"));
}

std::string SmtpPeer::file(const std::string& name) const {
    return readBytes(out / name);
}

bool SmtpPeer::received(int n) const {
    return std::filesystem::exists(out / (std::to_string(n) + ".summary"));
}

std::string SmtpPeer::events() const {
    return readBytes(out / "events.log");
}

namespace {
std::vector<std::string> withRoot(const TempDir& dir, std::vector<std::string> args) {
    args.insert(args.begin(), {"--root", dir.path().string()});
    return args;
}
} // namespace

// args is copied, not moved, because tls is worked out from it too.
HttpPeer::HttpPeer(std::vector<std::string> args)
    : process("http_server.py", withRoot(root, args)),
      tls(std::find(args.begin(), args.end(), "--tls") != args.end()) {}

std::string HttpPeer::url(const std::string& path) const {
    return std::string(tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port()) + "/" + path;
}

EetServicePeer::EetServicePeer(const std::string& mode, int port)
    : process(
          "eet_service.py",
          {"--out", out.path().string(), "--mode", mode, "--port", std::to_string(port), "--schema",
           (std::filesystem::path(VALMORKA_TEST_DATA) / "eet" / "schema" / "EETXMLSchema.xsd").string()}) {}

std::string EetServicePeer::url() const {
    return "https://127.0.0.1:" + std::to_string(port()) + "/eet/services/EETServiceSOAP/v3";
}

void EetServicePeer::setMode(const std::string& mode) {
    CurlHttpClient client(TlsOptions{peerCert("ca.pem")}, "");
    HttpRequest r;
    r.method = HttpRequest::Method::Post;
    r.url = "https://127.0.0.1:" + std::to_string(port()) + "/_/mode";
    r.body = mode;
    client.perform(r);
}

std::vector<std::string> EetServicePeer::requests() const {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(readBytes(out / "requests.log"));
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

std::string EetServicePeer::request(int n) const {
    return readBytes(out / (std::to_string(n) + ".xml"));
}

namespace {

std::vector<std::string> eet2Arguments(const TempDir& out, const std::string& mode, int port,
                                       std::vector<std::string> args) {
    std::vector<std::string> all{
        "--out",    out.path().string(),
        "--mode",   mode,
        "--port",   std::to_string(port),
        "--schema", (std::filesystem::path(VALMORKA_TEST_DATA) / "eet2" / "EETXMLSchema.xsd").string()};
    all.insert(all.end(), args.begin(), args.end());
    return all;
}

void postMode(int port, const std::string& mode) {
    CurlHttpClient client(TlsOptions{peerCert("ca.pem")}, "");
    HttpRequest r;
    r.method = HttpRequest::Method::Post;
    r.url = "https://127.0.0.1:" + std::to_string(port) + "/_/mode";
    r.body = mode;
    client.perform(r);
}

// "1 done\n2 done\n" gives two lines, not three, since getline() yields nothing after the last
// newline; jobsDone() relies on that.
std::vector<std::string> logLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(readBytes(file));
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

} // namespace

Eet2ServicePeer::Eet2ServicePeer(const std::string& mode, int port, std::vector<std::string> args)
    : process("eet2_service.py", eet2Arguments(out, mode, port, std::move(args))) {}

std::string Eet2ServicePeer::url() const {
    return "https://" + host() + "/eet/services/EETServiceSOAP/v4";
}

void Eet2ServicePeer::setMode(const std::string& mode) {
    postMode(port(), mode);
}

std::vector<std::string> Eet2ServicePeer::requests() const {
    return logLines(out / "requests.log");
}

std::string Eet2ServicePeer::request(int n) const {
    return readBytes(out / (std::to_string(n) + ".xml"));
}

EscPosPeer::EscPosPeer(std::vector<std::string> args)
    : process("escpos_printer.py", withOut(out, std::move(args))) {}

std::string EscPosPeer::device() const {
    return readBytes(out / "device");
}

void EscPosPeer::setMode(const std::string& mode) {
    writeBytes(out / "mode", mode);
}

// A count of finished jobs, not the number of the last one: with only job 2 written down it is 1.
int EscPosPeer::jobsDone() const {
    return static_cast<int>(logLines(out / "jobs.log").size());
}

bool EscPosPeer::waitForJob(int n) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // Every job up to n: the printer answers a job's last status before it has written the job down,
    // so an earlier job's files can come after a later one's.
    while (std::chrono::steady_clock::now() < deadline) {
        // The log is read afresh in each round. For n = 2 both "1 done" and "2 done" must be in
        // it, in either order; n = 0 is true at once.
        std::set<std::string> done;
        for (const auto& line : logLines(out / "jobs.log"))
            done.insert(line);
        bool all = true;
        for (int k = 1; k <= n && all; ++k)
            all = done.count(std::to_string(k) + " done") > 0;
        if (all) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::vector<std::string> EscPosPeer::text(int n) const {
    return logLines(out / (std::to_string(n) + ".txt"));
}

std::vector<std::string> EscPosPeer::events(int n) const {
    return logLines(out / (std::to_string(n) + ".events"));
}

std::string EscPosPeer::bytes(int n) const {
    return readBytes(out / (std::to_string(n) + ".bin"));
}

// Cuts a received stream down to the job: it starts at the first ESC @ (printer reset) and loses
// the status requests at its end, each DLE EOT and one more byte. ESC @ A 10 04 01 10 04 02
// becomes ESC @ A. Requests in the middle stay, and without ESC @ the result is empty.
std::string escPosJobBytes(const std::string& received) {
    const size_t start = received.find("\x1b@");
    std::string job = start == std::string::npos ? std::string() : received.substr(start);
    while (job.size() >= 3 && job.compare(job.size() - 3, 2, "\x10\x04") == 0)
        job.resize(job.size() - 3);
    return job;
}

// Runs the printer script once on a saved file instead of as a server; a failure throws with the
// script's error output.
void decodeEscPos(const std::filesystem::path& file, const std::filesystem::path& out) {
    const ProcessResult r =
        runProcess({"/usr/bin/python3", (PeerProcess::peersDir() / "escpos_printer.py").string(), "--out",
                    out.string(), "--decode", file.string()});
    if (r.exitCode != 0) throw std::runtime_error("decoding " + file.string() + " failed: " + r.errors);
}

std::string peerCert(const char* name) {
    return (PeerProcess::peersDir() / "certs" / name).string();
}

// Binding to port 0 lets the kernel choose a free port, which getsockname() reads back; the result
// is 0 if either call fails. The socket is closed again, so nothing reserves the port for the
// caller.
int unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

} // namespace valmorka::test
