/*
 * Reads the system clock once, so that the seconds and the milliseconds belong to the same moment.
 */
#include "ports/clock.h"

#include <chrono>
#include <ctime>

namespace valmorka {

LocalDateTime SystemClock::now() {
    const auto now = std::chrono::system_clock::now();
    const std::time_t t = std::chrono::system_clock::to_time_t(now);
    // Keeps only the part below a second: 1700000000123 ms since the epoch gives 123.
    const auto ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    LocalDateTime local = localMomentOfUtc(static_cast<int64_t>(t));
    local.millisecond = static_cast<int>(ms);
    return local;
}

std::unique_ptr<Ticker> SystemClock::makeTicker(std::function<void()>) {
    return std::make_unique<IdleTicker>();
}

} // namespace valmorka
