#include "store/fault_injection.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <unistd.h>

namespace valmorka {

namespace {

std::atomic<int> g_calls{0};
std::atomic<int> g_failAt{0};
std::atomic<int> g_failError{0};
std::atomic<bool> g_failLasting{false};

int killAtFromEnvironment() {
#ifdef VALMORKA_FAULT_INJECTION
    const char* v = std::getenv("VALMORKA_KILL_AT");
    return v ? std::atoi(v) : 0;
#else
    return 0;
#endif
}

std::atomic<int> g_killAt{killAtFromEnvironment()};

} // namespace

bool dataFileCallFails() {
    const int n = ++g_calls;
    if (const int at = g_killAt.load(); at > 0 && n == at) ::kill(::getpid(), SIGKILL);
    if (const int at = g_failAt.load(); g_failLasting && at > 0 && n >= at) {
        errno = g_failError.load();
        return true;
    }
    int expected = n;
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

} // namespace valmorka
