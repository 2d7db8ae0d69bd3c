/*
 * Delivers one job to a network printer or a device file and, where the printer answers, confirms
 * that it took the whole job. sendEscPos opens a Link through connectTo or openDevice, discards
 * old answers, asks for the status, writes the job and asks again; the second answer comes only
 * after the bytes before it, so it vouches for all of them. Descriptors are non-blocking and waits
 * run against deadlines, so a silent printer ends in an InOutError and not in a hang. Link counts
 * the bytes sent, which the error messages report as progress.
 */
#include "receipt/escpos_link.h"

#include "store/errors.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace valmorka {

namespace {

using SteadyClock = std::chrono::steady_clock;

// Deadlines use the steady clock, so that setting the system time neither shortens nor stretches a
// wait.
SteadyClock::time_point after(int ms) {
    return SteadyClock::now() + std::chrono::milliseconds(ms);
}

int msLeft(SteadyClock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
    // Never negative, because poll takes a negative time-out as "wait for ever"; the cap keeps a
    // distant deadline within int.
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 1 << 30));
}

// With a decimal comma and the tenths cut off, not rounded: 3000 gives "3 s", 1250 gives "1,2 s".
std::string seconds(int ms) {
    const int whole = ms / 1000;
    const int tenths = (ms % 1000) / 100;
    return std::to_string(whole) + (tenths ? "," + std::to_string(tenths) : "") + " s";
}

// The system's reason in Czech where a shopkeeper can act on it.
std::string reason(int error) {
    switch (error) {
    case ECONNREFUSED:
        return "tiskárna spojení odmítla";
    case EHOSTUNREACH:
    case ENETUNREACH:
        return "tiskárna není v síti dosažitelná";
    case EACCES:
    case EPERM:
        return "přístup odepřen";
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "zařízení není připojeno";
    case EBUSY:
        return "zařízení používá jiný program";
    default:
        return std::strerror(error);
    }
}

// Owns one descriptor and closes it once: copies are barred and a move leaves -1 behind, which the
// destructor skips. connectTo relies on this when it gives up an address by `continue`, `break` or
// an exception.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd = -1) : m_fd(fd) {}
    ~FileDescriptor() {
        if (m_fd >= 0) ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    FileDescriptor(FileDescriptor&& other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    int get() const { return m_fd; }

private:
    int m_fd;
};

// A write to a FIFO or device that nobody reads any more raises SIGPIPE, which would end the program:
// it is held back on this thread while the job is sent, and one that came is taken away before the
// thread's signal mask is given back.
class SigpipeHeld {
public:
    SigpipeHeld() {
        sigemptyset(&m_pipe);
        sigaddset(&m_pipe, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &m_pipe, &m_previous);
    }
    ~SigpipeHeld() {
        const timespec none{0, 0};
        // The zero time-out makes sigtimedwait return at once when no SIGPIPE is pending, so the
        // loop cannot wait.
        while (sigtimedwait(&m_pipe, nullptr, &none) > 0) {
        }
        // Puts the saved mask back whole instead of unblocking SIGPIPE, so a caller that had it
        // blocked already keeps it blocked.
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigpipeHeld(const SigpipeHeld&) = delete;
    SigpipeHeld& operator=(const SigpipeHeld&) = delete;

private:
    sigset_t m_pipe;
    sigset_t m_previous;
};

// One open way to the printer: a connection or a device file.
class Link {
public:
    Link(FileDescriptor fd, bool network, bool readable, std::string who)
        : m_fd(std::move(fd)), m_network(network), m_readable(readable), m_who(std::move(who)) {}

    bool readable() const { return m_readable; }
    const std::string& who() const { return m_who; }

    // Every byte of `bytes`; stops with an error when the printer takes none for `stallMs` or goes away.
    void writeAll(std::string_view bytes, int stallMs) {
        size_t done = 0;
        auto deadline = after(stallMs);
        while (done < bytes.size()) {
            // For a socket MSG_NOSIGNAL turns a closed connection into a plain EPIPE; write has no
            // such flag, so the device path depends on SigpipeHeld.
            const ssize_t n = m_network
                                  ? ::send(m_fd.get(), bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL)
                                  : ::write(m_fd.get(), bytes.data() + done, bytes.size() - done);
            if (n > 0) {
                done += static_cast<size_t>(n);
                m_sent += static_cast<size_t>(n);
                // Progress renews the deadline: `stallMs` limits the silence between two accepted
                // pieces, not the time of the whole job.
                deadline = after(stallMs);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
                // poll also wakes on an error or a hang-up; the next write then brings the errno
                // that broken() puts into words.
                pollfd p{m_fd.get(), POLLOUT, 0};
                const int left = msLeft(deadline);
                if (left == 0 || ::poll(&p, 1, left) == 0)
                    throw InOutError(m_who + " přestala přijímat data (převzala " + progress() + ").");
                continue;
            }
            // A write that takes nothing and returns 0 sets no errno, so it is reported as a
            // closed connection.
            throw broken(n < 0 ? errno : EPIPE);
        }
    }

    // The next answer byte within `timeoutMs`; none when it did not come. With `whileTaking`, the time
    // starts again as long as the printer is still taking what was sent before (a long receipt on a
    // slow printer is not a stall).
    std::optional<uint8_t> readByte(int timeoutMs, bool whileTaking = false) {
        auto deadline = after(timeoutMs);
        // The lowest count of outstanding bytes seen so far. Only a further drop is progress: with
        // 4000 outstanding, a fall to 2500 starts the time-out again, an unchanged 2500 does not.
        int queued = whileTaking ? unacknowledged() : 0;
        for (;;) {
            const int left = msLeft(deadline);
            pollfd p{m_fd.get(), POLLIN, 0};
            // poll does not wake when the other side acknowledges data, so with `whileTaking` it
            // waits in slices of at most 20 ms and the queue is looked at in between.
            const int r = ::poll(&p, 1, whileTaking ? std::min(left, 20) : left);
            if (r > 0) {
                uint8_t byte = 0;
                const ssize_t n = ::read(m_fd.get(), &byte, 1);
                if (n == 1) return byte;
                if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) continue;
                if (!m_network) return std::nullopt; // a device without a way back
                // A read of 0 bytes is the orderly end of a connection and sets no errno;
                // ECONNRESET makes broken() say that the printer closed it.
                throw broken(n < 0 ? errno : ECONNRESET);
            }
            if (r < 0 && errno != EINTR) return std::nullopt;
            if (whileTaking) {
                const int now = unacknowledged();
                if (now < queued) {
                    queued = now;
                    deadline = after(timeoutMs);
                }
            }
            // Tested after poll and not before, so a byte that is already there is read even when
            // the time is up.
            if (msLeft(deadline) == 0) return std::nullopt;
        }
    }

    // The answer to DLE EOT n; none when it did not come in time.
    std::optional<uint8_t> status(int n, int timeoutMs) {
        // `timeoutMs` applies to the write and then afresh to the answer, so one request can take
        // longer than that.
        writeAll(statusRequest(n), timeoutMs);
        return answer(readByte(timeoutMs));
    }

    // A status byte, or the end: what answers anything else is not an ESC/POS printer (a web server
    // on the printer's address would otherwise read as "paper out").
    std::optional<uint8_t> answer(std::optional<uint8_t> byte) const {
        if (byte && !isStatusByte(*byte))
            throw InOutError(m_who + " neodpovídá jako tiskárna ESC/POS (na dotaz na stav přišlo něco "
                                     "jiného). Je to správná adresa?");
        return byte;
    }

    // What an earlier job left unread.
    void drain() {
        // A leftover byte would be taken for the answer to the first request. The zero time-out
        // reads only what is already there, and 64 rounds of at most 256 bytes keep a sender that
        // never stops from holding the loop.
        uint8_t buffer[256];
        for (int i = 0; i < 64; ++i) {
            pollfd p{m_fd.get(), POLLIN, 0};
            if (::poll(&p, 1, 0) <= 0 || !(p.revents & POLLIN)) return;
            if (::read(m_fd.get(), buffer, sizeof buffer) <= 0) return;
        }
    }

    // To be set before the first write, since even an error in the first status request reports
    // its progress against this size.
    void setJobSize(size_t size) { m_jobSize = size; }

private:
    // Bytes sent that the other side has not acknowledged yet (network only).
    int unacknowledged() const {
        int queued = 0;
        // With 0 for a device or a failed ioctl, readByte sees no progress and its time-out runs
        // without renewal.
        if (!m_network || ::ioctl(m_fd.get(), SIOCOUTQ, &queued) != 0) return 0;
        return queued;
    }

    InOutError broken(int error) const {
        if (error == EPIPE || error == ECONNRESET)
            return InOutError(m_who + " ukončila spojení (převzala " + progress() + ").");
        return InOutError(m_who + ": " + reason(error) + " (převzala " + progress() + ").");
    }

    std::string progress() const {
        // m_sent includes the status requests, three bytes each, so it can exceed the job size;
        // the cap keeps a message from reading "1006 z 1000".
        return std::to_string(std::min(m_sent, m_jobSize)) + " z " + std::to_string(m_jobSize) + " bajtů";
    }

    FileDescriptor m_fd;
    bool m_network;
    bool m_readable;
    std::string m_who;
    size_t m_sent = 0;
    size_t m_jobSize = 0;
};

// The addresses of `host`, waiting no longer than until `deadline` (a name server that does not
// answer must not hold the till).
struct Lookup {
    // Guards `finished`, `result` and `addresses` for as long as the lookup thread may be running.
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    int result = 0;
    addrinfo* addresses = nullptr;
    // Runs when the last holder lets go, the caller or a late thread, so addresses found after the
    // deadline are freed too.
    ~Lookup() {
        if (addresses) ::freeaddrinfo(addresses);
    }
};

std::shared_ptr<Lookup> resolve(const EscPosTarget& target, SteadyClock::time_point deadline) {
    auto lookup = std::make_shared<Lookup>();
    const std::string port = std::to_string(target.port);
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    // A numeric address is tried first: it needs no name server, so it is settled here without a
    // thread.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    if (::getaddrinfo(target.name.c_str(), port.c_str(), &hints, &lookup->addresses) == 0) {
        lookup->finished = true;
        return lookup;
    }
    lookup->addresses = nullptr;
    // getaddrinfo takes no time-out and cannot be called off, so it runs on a detached thread
    // which the caller may leave behind. The thread shares ownership of the Lookup and has its own
    // copies of the host and port, because `target` may be gone when it ends.
    std::thread([lookup, host = target.name, port] {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const int rc = ::getaddrinfo(host.c_str(), port.c_str(), &hints, &found);
        // Locked only after the slow call: wait_until needs the mutex to return, so holding it
        // during the lookup would defeat the deadline.
        const std::lock_guard lock(lookup->mutex);
        lookup->result = rc;
        lookup->addresses = rc == 0 ? found : nullptr;
        lookup->finished = true;
        lookup->done.notify_all();
    }).detach();
    std::unique_lock lock(lookup->mutex);
    // The predicate also covers an answer that came before the wait began. After the deadline
    // `finished` can still be false, which connectTo has to check.
    lookup->done.wait_until(lock, deadline, [&] { return lookup->finished; });
    return lookup;
}

Link connectTo(const EscPosTarget& target, const EscPosTimeouts& timeouts) {
    const std::string who = "Tiskárna " + target.text();
    // One deadline covers the lookup and all the addresses together: a lookup of 2000 ms out of
    // 3000 leaves 1000 for connecting.
    const auto deadline = after(timeouts.connectMs);
    const auto lookup = resolve(target, deadline);
    {
        // The thread may be finishing at this very moment. Once `finished` is seen true it writes
        // no more, so the list can be walked below without the lock.
        const std::lock_guard lock(lookup->mutex);
        if (!lookup->finished)
            throw InOutError("Adresu tiskárny „" + target.name + "“ se nepodařilo zjistit do " +
                             seconds(timeouts.connectMs) + ".");
        if (!lookup->addresses) throw InOutError("Adresu tiskárny „" + target.name + "“ nelze najít.");
    }
    int lastError = ETIMEDOUT;
    for (const addrinfo* a = lookup->addresses; a; a = a->ai_next) {
        FileDescriptor fd(
            ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol));
        if (fd.get() < 0) {
            lastError = errno;
            continue;
        }
        // Sends the three-byte status requests at once instead of holding them back until earlier
        // data is acknowledged.
        int on = 1;
        ::setsockopt(fd.get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        if (::connect(fd.get(), a->ai_addr, a->ai_addrlen) != 0) {
            if (errno != EINPROGRESS) {
                lastError = errno;
                continue;
            }
            pollfd p{fd.get(), POLLOUT, 0};
            int r;
            do
                r = ::poll(&p, 1, msLeft(deadline));
            while (r < 0 && errno == EINTR);
            // The time is shared by all addresses, so none is left for the next one and the loop
            // ends.
            if (r == 0) {
                lastError = ETIMEDOUT;
                break;
            }
            // poll only tells that the attempt has ended; SO_ERROR tells whether it succeeded.
            int error = 0;
            socklen_t length = sizeof error;
            ::getsockopt(fd.get(), SOL_SOCKET, SO_ERROR, &error, &length);
            if (error != 0) {
                lastError = error;
                continue;
            }
        }
        return Link(std::move(fd), true, true, who);
    }
    if (lastError == ETIMEDOUT)
        throw InOutError(who + " neodpověděla do " + seconds(timeouts.connectMs) +
                         ". Je zapnutá a připojená k síti?");
    if (lastError == ECONNREFUSED)
        throw InOutError(who + " odmítla spojení. Je zapnutá a je adresa správná?");
    throw InOutError("K tiskárně " + target.text() + " se nelze připojit: " + reason(lastError) + ".");
}

Link openDevice(const EscPosTarget& target) {
    const std::string who = "Tiskárna " + target.name;
    struct stat st {};
    if (::stat(target.name.c_str(), &st) != 0) {
        // Saved first, since building the message may change errno.
        const int error = errno;
        throw InOutError("Zařízení tiskárny " + target.name + " nelze otevřít: " + reason(error) +
                         (error == ENOENT ? ". Je tiskárna připojená a zapnutá?" : "."));
    }
    // A FIFO or a plain file cannot answer; reading one back would read the job itself.
    const bool device = S_ISCHR(st.st_mode);
    // O_NONBLOCK also makes a FIFO without a reader fail with ENXIO instead of waiting for one;
    // O_NOCTTY keeps a serial port from becoming the controlling terminal.
    const int flags = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // When a character device refuses both directions, the write-only open below is tried and the
    // link is marked unreadable, so no status is asked.
    int fd = device ? ::open(target.name.c_str(), O_RDWR | flags) : -1;
    bool readable = fd >= 0;
    // Appending lets jobs follow each other in a plain file instead of overwriting its start.
    if (fd < 0) fd = ::open(target.name.c_str(), O_WRONLY | (S_ISREG(st.st_mode) ? O_APPEND : 0) | flags);
    if (fd < 0) {
        const int error = errno;
        std::string hint = ".";
        if (error == EACCES || error == EPERM)
            hint = ". Uživatel pokladny musí smět do zařízení zapisovat (u USB tiskárny bývá ve skupině lp).";
        if (error == ENXIO && S_ISFIFO(st.st_mode)) hint = " (nikdo z něj nečte).";
        throw InOutError("Zařízení tiskárny " + target.name + " nelze otevřít: " + reason(error) + hint);
    }
    return Link(FileDescriptor(fd), false, readable, who);
}

// Each answer is awaited before the next request goes out, because a status byte does not say
// which request it belongs to. The cause is asked for only when the printer says it is offline.
PrinterStatus askStatus(Link& link, const EscPosTimeouts& timeouts, std::optional<uint8_t> printer) {
    PrinterStatus s;
    s.printer = printer;
    s.paper = link.status(4, timeouts.statusMs);
    if (s.offline()) s.offlineCause = link.status(2, timeouts.statusMs);
    return s;
}

} // namespace

void sendEscPos(const EscPosTarget& target, const std::string& job, const EscPosTimeouts& timeouts) {
    if (target.kind == EscPosTarget::Kind::Queue)
        throw InOutError("Frontu CUPS obsluhuje systémová tiskárna, ne přímé spojení.");
    const bool network = target.kind == EscPosTarget::Kind::Network;
    // Declared before `link`, so it is destroyed after it and still holds SIGPIPE back while the
    // descriptor is closed.
    const SigpipeHeld held;
    Link link = network ? connectTo(target, timeouts) : openDevice(target);
    link.setJobSize(job.size());
    bool answers = false;
    if (link.readable()) {
        link.drain();
        const auto printer = link.status(1, timeouts.statusMs);
        if (printer) {
            answers = true;
            // Nothing of the job has been sent yet, so a failure here leaves no half-printed
            // receipt.
            if (const auto problem = statusProblem(askStatus(link, timeouts, printer)))
                throw InOutError(*problem);
        } else if (network) {
            throw InOutError(link.who() + " přijala spojení, ale na dotaz na stav do " +
                             seconds(timeouts.statusMs) +
                             " neodpověděla. Netiskne právě jiná pokladna? Jinak ji vypněte a zapněte.");
        }
    }
    link.writeAll(job, timeouts.stallMs);
    // A device that gave no first answer would give no second one either, and waiting for it would
    // fail every job.
    if (!answers) return;
    // Real-time requests are answered as they arrive, after every byte sent before them.
    link.writeAll(statusRequest(1), timeouts.stallMs);
    // The request queues behind the whole job, hence the stall limit, renewed while the printer is
    // still taking data.
    const auto printer = link.answer(link.readByte(timeouts.stallMs, true));
    if (!printer)
        throw InOutError(link.who() + " nepotvrdila, že účtenku převzala celou (do " +
                         seconds(timeouts.stallMs) + " neodpověděla).");
    // Asked again because paper can run out or the cover be opened while the job is printing.
    if (const auto problem = statusProblem(askStatus(link, timeouts, printer)))
        throw InOutError("Tisk se nedokončil. " + *problem);
}

} // namespace valmorka
