#pragma once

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

} // namespace valmorka::test
