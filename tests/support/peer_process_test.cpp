#include "ports/child_process.h"
#include "support/peer_process.h"

#include <gtest/gtest.h>

#include <csignal>
#include <poll.h>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

using namespace valmorka;
using namespace valmorka::test;

// A test that dies without stopping its peers (a crash, a sanitizer's abort) must not leave them
// running: they would hold the output that ctest waits on.
TEST(Peers, EachEndsWithTheProcessThatStartedIt) {
    TempDir dir;
    const std::string schema =
        (std::filesystem::path(VALMORKA_TEST_DATA) / "eet" / "schema" / "EETXMLSchema.xsd").string();
    const struct {
        const char* script;
        std::vector<std::string> args;
    } cases[] = {
        {"smtp_server.py", {"--out", dir.path().string()}},
        {"http_server.py", {"--root", dir.path().string()}},
        {"eet_service.py", {"--out", dir.path().string(), "--schema", schema}},
    };
    // Starts the peer, waits until it listens and ends without stopping it.
    const std::string driver =
        "import subprocess, sys\n"
        "p = subprocess.Popen([sys.executable] + sys.argv[1:], stdout=subprocess.PIPE, "
        "stderr=subprocess.DEVNULL)\n"
        "print(p.pid, p.stdout.readline().decode().strip(), flush=True)\n";
    constexpr int kLimitMs = 30000;
    for (const auto& c : cases) {
        std::vector<std::string> argv{"/usr/bin/python3", "-c", driver,
                                      (PeerProcess::peersDir() / c.script).string()};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        const ProcessResult started = runProcess(argv);
        std::istringstream out(started.output);
        pid_t pid = 0;
        std::string listens;
        out >> pid >> listens;
        ASSERT_EQ(listens, "PORT") << c.script << ": " << started.output << started.errors;
        // glibc 2.36's <sys/pidfd.h> lacks C linkage for C++.
        const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
        if (pidfd < 0) continue; // gone already
        pollfd p{pidfd, POLLIN, 0};
        const bool gone = ::poll(&p, 1, kLimitMs) == 1;
        if (!gone) ::kill(pid, SIGKILL);
        ::close(pidfd);
        EXPECT_TRUE(gone) << c.script;
    }
}
