#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace valmorka {

// A moment on the workstation's local clock; no time zone is attached.
struct LocalDateTime {
    int year = 1970;
    int month = 1;
    int day = 1;
    int hour = 0;
    int minute = 0;
    int second = 0;
    int millisecond = 0;
    // 1 in summer time, 0 in standard time where the clock that gave the moment knew it (in the hour
    // that autumn repeats, the local time alone does not say which one it is); -1 where unknown.
    int daylightSaving = -1;

    friend bool operator==(const LocalDateTime&, const LocalDateTime&) = default;
};

// Seconds from 1970-01-01 00:00:00 to the moment, both local; rounded to the nearest second, halves to
// even. Throws RangeError outside the signed 32-bit range.
int32_t DatumNaSekundy(const LocalDateTime& moment);
LocalDateTime SekundyNaDatum(int64_t seconds);

// Days since 1970-01-01 of a civil date, and back.
int64_t daysFromCivil(int year, int month, int day);
void civilFromDays(int64_t days, int& year, int& month, int& day);
int dayOfWeek(const LocalDateTime& moment); // 0 = Sunday

// Patterns: "yyyy" year, "mm" month and "dd" day with two digits, "m" and "d" without a leading zero,
// "hh" hour 00–23, "H" hour without leading zero, "nn" minute, "ss" second; every other character is
// copied. "dd.mm.yyyy hh:nn:ss" gives 01.03.2017 14:23:05.
std::string formatDateTime(std::string_view pattern, const LocalDateTime& moment);

} // namespace valmorka

namespace valmorka {
// Seconds since 1970-01-01 00:00:00 local, without the 32-bit limit and without rounding milliseconds.
int64_t localSeconds(const LocalDateTime& moment);
// The same moment as seconds since 1970 UTC, by the zone rules in force at it, and back: for moments
// that must not move with the zone (the start of EET 2.0 at midnight in Prague).
int64_t utcSecondsOfLocal(const LocalDateTime& moment);
LocalDateTime localMomentOfUtc(int64_t utcSeconds);
} // namespace valmorka
