/*
 * Converts between civil dates, seconds on the local clock and UTC seconds, and writes moments as
 * text. The conversions without a zone rest on daysFromCivil and civilFromDays, plain integer
 * arithmetic that works on both sides of 1970; utcSecondsOfLocal and localMomentOfUtc ask the C
 * library for the zone rules.
 */
#include "store/date_time.h"

#include <ctime>

#include "store/errors.h"

#include <cstdio>
#include <limits>

namespace valmorka {

int64_t daysFromCivil(int year, int month, int day) {
    // Howard Hinnant's algorithm, proleptic Gregorian calendar.
    const int64_t y = static_cast<int64_t>(year) - (month <= 2 ? 1 : 0);
    // Whole 400-year cycles, rounded down for negative years, so that the year within the cycle
    // stays in 0 to 399.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    // Months count from March = 0, which puts the leap day at the end of the year; January and
    // February therefore belong to the year before.
    const int64_t mp = (month + 9) % 12;
    // The fraction gives the days before each month: 0 for March, 31 for April, 61 for May.
    const int64_t doy = (153 * mp + 2) / 5 + day - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // A cycle has 146097 days. 1970-01-01 gives era 4 and doe 135080, so 584388 + 135080 - 719468
    // = 0.
    return era * 146097 + doe - 719468;
}

void civilFromDays(int64_t z, int& year, int& month, int& day) {
    z += 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    // Leap days are taken out before dividing by 365. The last term matters on the final day of
    // the cycle: 146096 - 100 + 4 - 1 gives year 399, and without it the result would be 400.
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    year = static_cast<int>(yoe + era * 400 + (month <= 2 ? 1 : 0));
}

int32_t DatumNaSekundy(const LocalDateTime& m) {
    const int64_t wholeSeconds =
        daysFromCivil(m.year, m.month, m.day) * 86400 + m.hour * 3600 + m.minute * 60 + m.second;
    int64_t ms = wholeSeconds * 1000 + m.millisecond;
    int64_t q = ms / 1000;
    int64_t r = ms % 1000;
    // Rounding down keeps the remainder in 0 to 999 before 1970 too: -1500 ms becomes q = -2 and r
    // = 500.
    if (r < 0) {
        r += 1000;
        --q;
    }
    // A half goes up only from an odd second, so 2,5 s gives 2 and 3,5 s gives 4.
    if (r > 500 || (r == 500 && (q & 1) != 0)) ++q;
    // Tested after rounding, as a half second past the largest value would round up out of the
    // range.
    if (q < std::numeric_limits<int32_t>::min() || q > std::numeric_limits<int32_t>::max())
        throw RangeError("Datum je mimo rozsah, který lze uložit.");
    return static_cast<int32_t>(q);
}

LocalDateTime SekundyNaDatum(int64_t seconds) {
    int64_t days = seconds / 86400;
    int64_t rest = seconds % 86400;
    // Moves a negative rest into the day before: -1 gives day -1 and 86399 s, which is 1969-12-31
    // 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    LocalDateTime out;
    civilFromDays(days, out.year, out.month, out.day);
    out.hour = static_cast<int>(rest / 3600);
    out.minute = static_cast<int>(rest / 60 % 60);
    out.second = static_cast<int>(rest % 60);
    return out;
}

int dayOfWeek(const LocalDateTime& m) {
    const int64_t days = daysFromCivil(m.year, m.month, m.day);
    // Day 0 was a Thursday, hence 4; the added 7 keeps the remainder positive for earlier days.
    return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

std::string formatDateTime(std::string_view pattern, const LocalDateTime& m) {
    std::string out;
    char buf[16];
    auto two = [&](int v) {
        std::snprintf(buf, sizeof buf, "%02d", v);
        out += buf;
    };
    for (size_t i = 0; i < pattern.size();) {
        const std::string_view rest = pattern.substr(i);
        // Longer patterns are tried before single letters, or "mm" would be read as two months
        // without a leading zero. Minutes are "nn", since "m" is the month.
        if (rest.starts_with("yyyy")) {
            std::snprintf(buf, sizeof buf, "%04d", m.year);
            out += buf;
            i += 4;
        } else if (rest.starts_with("mm")) {
            two(m.month);
            i += 2;
        } else if (rest.starts_with("dd")) {
            two(m.day);
            i += 2;
        } else if (rest.starts_with("hh")) {
            two(m.hour);
            i += 2;
        } else if (rest.starts_with("nn")) {
            two(m.minute);
            i += 2;
        } else if (rest.starts_with("ss")) {
            two(m.second);
            i += 2;
        } else if (rest[0] == 'H') {
            out += std::to_string(m.hour);
            ++i;
        } else if (rest[0] == 'm') {
            out += std::to_string(m.month);
            ++i;
        } else if (rest[0] == 'd') {
            out += std::to_string(m.day);
            ++i;
        } else {
            out += rest[0];
            ++i;
        }
    }
    return out;
}

} // namespace valmorka

namespace valmorka {
int64_t localSeconds(const LocalDateTime& m) {
    return daysFromCivil(m.year, m.month, m.day) * 86400 + m.hour * 3600 + m.minute * 60 + m.second;
}
namespace {

std::tm civilTm(const LocalDateTime& m, int isDst) {
    std::tm tm{};
    tm.tm_year = m.year - 1900;
    tm.tm_mon = m.month - 1;
    tm.tm_mday = m.day;
    tm.tm_hour = m.hour;
    tm.tm_min = m.minute;
    tm.tm_sec = m.second;
    tm.tm_isdst = isDst;
    return tm;
}

} // namespace

int64_t utcSecondsOfLocal(const LocalDateTime& m) {
    if (m.daylightSaving >= 0) {
        // The clock's own word on summer time decides the repeated hour; a moment it does not fit
        // (it would move the time) is taken as if unknown.
        std::tm tm = civilTm(m, m.daylightSaving);
        // mktime shifts the time when the flag does not fit the date: noon in July marked as
        // standard time comes back as 13:00 in Prague, and the comparison catches it.
        if (std::mktime(&tm) != static_cast<std::time_t>(-1) && tm.tm_hour == m.hour &&
            tm.tm_min == m.minute && tm.tm_mday == m.day)
            return localSeconds(m) - tm.tm_gmtoff;
    }
    std::tm tm = civilTm(m, -1);
    if (std::mktime(&tm) == static_cast<std::time_t>(-1) && tm.tm_year == 0) return localSeconds(m);
    // tm_gmtoff is the number of seconds east of UTC that mktime filled in; noon in a Prague
    // winter loses 3600 and gives 11:00.
    return localSeconds(m) - tm.tm_gmtoff;
}

LocalDateTime localMomentOfUtc(int64_t utcSeconds) {
    const std::time_t t = static_cast<std::time_t>(utcSeconds);
    std::tm tm{};
    if (!localtime_r(&t, &tm)) return SekundyNaDatum(utcSeconds);
    // The summer time flag is kept so that utcSecondsOfLocal can find the same second again within
    // the hour that autumn repeats.
    return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
            tm.tm_min,         tm.tm_sec,     0,          tm.tm_isdst > 0 ? 1 : 0};
}

} // namespace valmorka
