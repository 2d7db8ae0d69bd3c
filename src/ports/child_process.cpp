/*
 * Starts a program with its three standard streams on pipes, then feeds its input and collects
 * both outputs in one poll loop, so that neither side waits on a full pipe. Once both outputs have
 * ended and the input is closed, it reaps the child and takes its exit code. A failure before the
 * start returns a result with `started` still false.
 */
#include "ports/child_process.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace valmorka {

namespace {

class Pipe {
public:
    // With O_CLOEXEC the child keeps only the copies made by adddup2. If it inherited the write
    // end of its own input, it would never see that input end.
    Pipe() {
        if (::pipe2(m_fd, O_CLOEXEC) != 0) m_fd[0] = m_fd[1] = -1;
    }
    ~Pipe() {
        closeRead();
        closeWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;
    bool ok() const { return m_fd[0] >= 0; }
    int read() const { return m_fd[0]; }
    int write() const { return m_fd[1]; }
    void closeRead() { closeFd(m_fd[0]); }
    void closeWrite() { closeFd(m_fd[1]); }

private:
    // The -1 makes a second close harmless, and the poll loop reads it as "input finished".
    static void closeFd(int& fd) {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int m_fd[2];
};

} // namespace

ProcessResult runProcess(const std::vector<std::string>& argv, std::string_view input,
                         const std::vector<std::string>& extraEnvironment) {
    ProcessResult result;
    if (argv.empty()) return result;
    Pipe in, out, err;
    if (!in.ok() || !out.ok() || !err.ok()) return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in.read(), 0);
    posix_spawn_file_actions_adddup2(&actions, out.write(), 1);
    posix_spawn_file_actions_adddup2(&actions, err.write(), 2);

    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    std::vector<std::string> envStrings;
    for (char** e = environ; e && *e; ++e)
        envStrings.emplace_back(*e);
    for (const auto& extra : extraEnvironment) {
        // The name keeps its '=', so an extra "PATH=/opt" replaces "PATH=/bin" but leaves
        // "PATHS=x" alone.
        const std::string name = extra.substr(0, extra.find('=') + 1);
        std::erase_if(envStrings, [&name](const std::string& s) { return s.starts_with(name); });
        envStrings.push_back(extra);
    }
    // Pointers are taken only once envStrings is complete, since adding or erasing entries could
    // move the strings.
    std::vector<char*> env;
    for (auto& e : envStrings)
        env.push_back(e.data());
    env.push_back(nullptr);

    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0].c_str(), &actions, nullptr, args.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return result;
    result.started = true;
    // The parent drops its copies of the child's ends; while it held a write end, reading that
    // output would never report the end.
    in.closeRead();
    out.closeWrite();
    err.closeWrite();

    // A child that stops reading must not kill us with SIGPIPE.
    struct sigaction ignore = {};
    // Kept to restore the process-wide handling afterwards. The change comes after the spawn
    // because an ignored signal stays ignored in a started program.
    struct sigaction previous = {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGPIPE, &ignore, &previous);

    // The input end is made non-blocking because a large write could otherwise block here while
    // the child waits for its own output to be read.
    size_t written = 0;
    if (input.empty())
        in.closeWrite();
    else
        ::fcntl(in.write(), F_SETFL, ::fcntl(in.write(), F_GETFL) | O_NONBLOCK);
    bool outOpen = true, errOpen = true;
    char buf[65536];
    while (outOpen || errOpen || in.write() >= 0) {
        pollfd fds[3];
        nfds_t n = 0;
        if (outOpen) fds[n++] = {out.read(), POLLIN, 0};
        if (errOpen) fds[n++] = {err.read(), POLLIN, 0};
        if (in.write() >= 0) fds[n++] = {in.write(), POLLOUT, 0};
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t k = 0; k < n; ++k) {
            if (!fds[k].revents) continue;
            if (fds[k].fd == in.write()) {
                const ssize_t w = ::write(in.write(), input.data() + written, input.size() - written);
                if (w > 0) written += static_cast<size_t>(w);
                // A child that has closed its input gives EPIPE; the rest of the input is dropped
                // and its output is still collected.
                if (w < 0 && errno != EAGAIN && errno != EINTR)
                    in.closeWrite();
                else if (written == input.size())
                    in.closeWrite();
                continue;
            }
            const ssize_t r = ::read(fds[k].fd, buf, sizeof buf);
            if (r > 0) {
                (fds[k].fd == out.read() ? result.output : result.errors).append(buf, static_cast<size_t>(r));
            } else if (r == 0 || (errno != EINTR && errno != EAGAIN)) {
                if (fds[k].fd == out.read())
                    outOpen = false;
                else
                    errOpen = false;
            }
        }
    }
    ::sigaction(SIGPIPE, &previous, nullptr);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

} // namespace valmorka
