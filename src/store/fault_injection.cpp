/*
 * Counts the write layer's calls and, by a plan set beforehand, makes a chosen one fail or kills
 * the process there. Both plans compare against the same counter, g_calls, so setting either
 * restarts the count for both. Separately, calls are recorded as events, in a list guarded by
 * g_recordMutex and as lines of a trace file that parseDataFileTrace reads back.
 */
#include "store/fault_injection.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>
#include <utility>

namespace valmorka {

namespace {

std::atomic<int> g_calls{0};
std::atomic<int> g_failAt{0};
std::atomic<int> g_failError{0};
std::atomic<bool> g_failLasting{false};

int killAtFromEnvironment() {
#ifdef VALMORKA_FAULT_INJECTION
    const char* v = std::getenv("VALMORKA_KILL_AT");
    // Text that is not a number gives 0, which means no plan.
    return v ? std::atoi(v) : 0;
#else
    return 0;
#endif
}

std::atomic<int> g_killAt{killAtFromEnvironment()};

std::mutex g_recordMutex;
bool g_recording = false;
std::vector<DataFileEvent> g_recorded;

// Hex keeps blanks and line breaks out of a field, since these separate the fields and lines of a
// trace: "a b" becomes x612062.
std::string hex(std::string_view s) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size() * 2 + 1);
    out += 'x'; // never an empty field
    for (unsigned char c : s) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

bool unhex(std::string_view s, std::string& out) {
    // The 'x' and two digits per byte make the length odd; "x" alone is the empty string.
    if (s.empty() || s[0] != 'x' || s.size() % 2 == 0) return false;
    out.clear();
    const auto digit = [](char c) {
        return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
    };
    for (size_t i = 1; i + 1 < s.size(); i += 2) {
        const int hi = digit(s[i]);
        const int lo = digit(s[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
    }
    return true;
}

} // namespace

bool dataFileCallFails() {
    const int n = ++g_calls;
    if (const int at = g_killAt.load(); at > 0 && n == at) ::kill(::getpid(), SIGKILL);
    // A lasting plan leaves g_failAt set, so calls go on failing until failDataFileCallAt replaces
    // the plan.
    if (const int at = g_failAt.load(); g_failLasting && at > 0 && n >= at) {
        errno = g_failError.load();
        return true;
    }
    int expected = n;
    // Matching and clearing the plan are one step, so just one call fails. With g_failAt at 3, the
    // third call swaps the 3 for 0 and fails; the fourth finds 0 and goes through.
    if (g_failAt.compare_exchange_strong(expected, 0)) {
        errno = g_failError.load();
        return true;
    }
    return false;
}

int failDataFileCallAt(int n, int error, bool lasting) {
    const int counted = g_calls.exchange(0);
    g_failError = error;
    g_failLasting = lasting;
    // Set last, so that a call which sees the new number also finds its error and lasting flag in
    // place.
    g_failAt = n;
    return counted;
}

void killAtDataFileCall(int n) {
    g_calls = 0;
    g_killAt = n;
}

int dataFileCallsCounted() {
    return g_calls.load();
}

#ifdef VALMORKA_FAULT_INJECTION
void recordDataFileCall(DataFileCall call, std::string_view path, std::string_view bytes, uint64_t offset,
                        std::string_view to) {
    // Read once, at the first call; a later change of the environment has no effect.
    static const char* const trace = std::getenv("VALMORKA_TRACE");
    if (!trace && !g_recording) return;
    const int error = errno; // callers read errno after this
    DataFileEvent e{call, std::string(path), std::string(to), offset, std::string(bytes)};
    if (trace && *trace) {
        const std::string line = formatDataFileEvent(e) + "\n";
        // O_APPEND puts each line at the current end of the file, so programs sharing one trace do
        // not overwrite each other. If it cannot be opened, the event still reaches the list.
        const int fd = ::open(trace, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (fd >= 0) {
            // One write per line: the calls of a program killed half-way end with a whole line.
            (void)!::write(fd, line.data(), line.size());
            ::close(fd);
        }
    }
    std::lock_guard lock(g_recordMutex);
    if (g_recording) g_recorded.push_back(std::move(e));
    errno = error;
}
#endif

void recordDataFileCalls() {
    std::lock_guard lock(g_recordMutex);
    g_recording = true;
    g_recorded.clear();
}

std::vector<DataFileEvent> stopRecordingDataFileCalls() {
    std::lock_guard lock(g_recordMutex);
    g_recording = false;
    return std::exchange(g_recorded, {});
}

// Writing "hi" at offset 0 of file a gives "w 0 x61 x x6869"; the lone x is the empty `to`.
std::string formatDataFileEvent(const DataFileEvent& e) {
    return std::string(1, static_cast<char>(e.call)) + " " + std::to_string(e.offset) + " " + hex(e.path) +
           " " + hex(e.to) + " " + hex(e.bytes);
}

std::vector<DataFileEvent> parseDataFileTrace(std::string_view text) {
    std::vector<DataFileEvent> out;
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string_view::npos) break; // a line cut off
        const std::string_view line = text.substr(at, end - at);
        at = end + 1;
        std::string_view fields[5];
        size_t from = 0;
        size_t n = 0;
        for (; n < 5; ++n) {
            const size_t blank = line.find(' ', from);
            fields[n] =
                line.substr(from, blank == std::string_view::npos ? std::string_view::npos : blank - from);
            if (blank == std::string_view::npos) break;
            from = blank + 1;
        }
        // Exactly five fields leave the loop by its break with n at 4. Four fields stop at 3, and
        // six or more run on to 5, so both are skipped.
        if (n != 4 || fields[0].size() != 1) continue;
        DataFileEvent e;
        e.call = static_cast<DataFileCall>(fields[0][0]);
        // Unsigned 64-bit parsing is needed for kAtTheEnd, the largest such value, to come back
        // unchanged.
        e.offset = std::strtoull(std::string(fields[1]).c_str(), nullptr, 10);
        if (!unhex(fields[2], e.path) || !unhex(fields[3], e.to) || !unhex(fields[4], e.bytes)) continue;
        out.push_back(std::move(e));
    }
    return out;
}

} // namespace valmorka
