#include "ports/clock.h"

#include <chrono>
#include <ctime>

namespace valmorka {

LocalDateTime SystemClock::now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm tm{};
    localtime_r(&t, &tm);
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,          tm.tm_hour,
            tm.tm_min,         tm.tm_sec,     static_cast<int>(ms)};
}

std::unique_ptr<Ticker> SystemClock::makeTicker(std::function<void()>) {
    return std::make_unique<IdleTicker>();
}

} // namespace valmorka
