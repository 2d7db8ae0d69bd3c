/*
 * Builds blank sale requests for both interface versions and converts moments, amounts and
 * identifiers to and from their wire texts. The accessors work on a variant of either version, so
 * a caller need not ask which one it holds. A new request takes one local moment for both its
 * dates; EetDateTime::set formats it through FormatEETDateTime, which gets the offset from
 * GetTimeZoneBias. In the other direction isXmlSchemaDateTime is the gate: setText,
 * isEetV4DateTime and utcSecondsOfText call it first and then rely on fixed character positions.
 * The functions share no state.
 */
#include "eet/eet_messages.h"

#include "eet/eet_errors.h"

#include <openssl/rand.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <variant>

namespace valmorka {

namespace {

// Takes plain digits only, no sign or blank. After a false result value may be untouched or hold a
// partial number, so it must not be used.
bool digitsAt(std::string_view text, size_t pos, size_t count, int& value) {
    if (pos + count > text.size()) return false;
    value = 0;
    for (size_t i = pos; i < pos + count; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(text[i]))) return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

bool isLeapYear(int y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}

// The month indexes the table, so it must already be known to lie in 1 to 12.
int daysInMonth(int y, int m) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && isLeapYear(y) ? 29 : days[m - 1];
}

} // namespace

void EetDateTime::set(const LocalDateTime& moment) {
    value = moment;
    text = FormatEETDateTime(moment);
}

// Only text changes; value keeps what it held before. The check comes first, so a refused text
// leaves the old one in place.
void EetDateTime::setText(const std::string& wire) {
    if (!isXmlSchemaDateTime(wire)) throw EEETXMLException("Neplatné datum a čas: " + wire);
    text = wire;
}

TrzbaType CreateTrzbaRequest(const LocalDateTime& now) {
    TrzbaType t;
    t.Hlavicka.uuid_zpravy = newMessageUuid();
    t.Hlavicka.dat_odesl.set(now);
    t.Hlavicka.prvni_zaslani = true;
    t.Hlavicka.overeni = false;
    TrzbaDataType& d = t.Data;
    d.dat_trzby.set(now);
    // Makes these amounts present before their texts are known. dic_poverujiciho is not among them
    // and stays absent.
    for (std::optional<std::string>* amount :
         {&d.zakl_nepodl_dph, &d.zakl_dan1, &d.dan1, &d.zakl_dan2, &d.dan2, &d.zakl_dan3, &d.dan3,
          &d.cest_sluz, &d.pouzit_zboz1, &d.pouzit_zboz2, &d.pouzit_zboz3, &d.urceno_cerp_zuct, &d.cerp_zuct})
        *amount = std::string();
    return t;
}

TrzbaV4Type CreateTrzbaV4Request(const LocalDateTime& now) {
    TrzbaV4Type t;
    t.Hlavicka.uuid_zpravy = newMessageUuid();
    t.Hlavicka.dat_odesl.set(now);
    t.Hlavicka.prvni_zaslani = true;
    t.Hlavicka.overeni = false;
    t.Data.dat_trzby.set(now);
    return t;
}

// The lambda names its return type because a deduced one would be a copy, and the reference
// returned here would then dangle. The result lives only as long as the request.
const TrzbaHlavickaType& headerOf(const EetRequest& r) {
    return std::visit([](const auto& t) -> const TrzbaHlavickaType& { return t.Hlavicka; }, r);
}

TrzbaHlavickaType& headerOf(EetRequest& r) {
    return std::visit([](auto& t) -> TrzbaHlavickaType& { return t.Hlavicka; }, r);
}

const std::string& receiptNumberOf(const EetRequest& r) {
    return std::visit([](const auto& t) -> const std::string& { return t.Data.porad_cis; }, r);
}

const EetDateTime& saleMomentOf(const EetRequest& r) {
    return std::visit([](const auto& t) -> const EetDateTime& { return t.Data.dat_trzby; }, r);
}

const std::string& totalOf(const EetRequest& r) {
    return std::visit([](const auto& t) -> const std::string& { return t.Data.celk_trzba; }, r);
}

const std::optional<OdpovedChybaType>& errorOf(const EetAnswer& a) {
    return std::visit([](const auto& o) -> const std::optional<OdpovedChybaType>& { return o.Chyba; }, a);
}

const std::vector<OdpovedVarovaniType>& warningsOf(const EetAnswer& a) {
    return std::visit([](const auto& o) -> const std::vector<OdpovedVarovaniType>& { return o.Varovani; }, a);
}

// The two versions have different header types, but both hold uuid_zpravy with the same type, so
// one generic lambda serves both.
const std::optional<std::string>& answerUuidOf(const EetAnswer& a) {
    return std::visit(
        [](const auto& o) -> const std::optional<std::string>& { return o.Hlavicka.uuid_zpravy; }, a);
}

// The code has a different member name in each version (fik, pok), so the variants are told apart
// by hand instead of with one generic lambda.
std::string confirmationCodeOf(const EetAnswer& a) {
    if (const auto* v3 = std::get_if<OdpovedType>(&a)) return v3->Potvrzeni ? v3->Potvrzeni->fik : "";
    const auto& v4 = std::get<OdpovedV4Type>(a);
    return v4.Potvrzeni ? v4.Potvrzeni->pok : "";
}

// Nothing comes back in two cases: the answer has no confirmation, or its confirmation carries no
// test mark.
std::optional<bool> confirmationTestOf(const EetAnswer& a) {
    return std::visit(
        [](const auto& o) -> std::optional<bool> { return o.Potvrzeni ? o.Potvrzeni->test : std::nullopt; },
        a);
}

namespace {

// An empty text counts as digits; isCastka settles the lengths of both parts before it asks.
bool isDigits(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool isHex(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

bool isCastka(std::string_view t) {
    const bool negative = t.starts_with("-");
    const std::string_view magnitude = negative ? t.substr(1) : t;
    const size_t point = magnitude.find('.');
    // The point must have one to eight characters before it and exactly two after it: in "1234.50"
    // it stands at 4 and the size is 7. The largest whole part is therefore 99999999.
    if (point == std::string_view::npos || point == 0 || point > 8 || magnitude.size() != point + 3)
        return false;
    const std::string_view whole = magnitude.substr(0, point);
    const std::string_view cents = magnitude.substr(point + 1);
    if (!isDigits(whole) || !isDigits(cents)) return false;
    if (whole.size() > 1 && whole[0] == '0') return false;
    return !(negative && whole == "0" && cents == "00");
}

bool isPok(std::string_view t) {
    // In the pattern h stands for a hex digit and v for one of 8, 9, a or b; the hyphens and the 4
    // must match as they are.
    static constexpr std::string_view shape = "hhhhhhhh-hhhh-4hhh-vhhh-hhhhhhhhhhhh-hh";
    if (t.size() != shape.size()) return false;
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        const bool ok = shape[i] == 'h'   ? isHex(c)
                        : shape[i] == 'v' ? std::string_view("89abAB").find(c) != std::string_view::npos
                                          : c == shape[i];
        if (!ok) return false;
    }
    return true;
}

bool isEetV4DateTime(std::string_view t) {
    if (!isXmlSchemaDateTime(t) || t.size() < 20 || t[19] == '.') return false;
    // With a fraction and a missing zone ruled out, only Z (20 characters) or a signed hh:mm (25)
    // can follow the seconds.
    return t.size() == 20 ? t[19] == 'Z' : t.size() == 25;
}

std::string FormatCastka(double amount) {
    if (!std::isfinite(amount)) throw RangeError("Neplatná částka");
    // The decimal digits a 15-digit display shows, then rounded to cents in decimal.
    char buf[40];
    // The text looks like "2.67500000000000e+00": a digit, the locale's decimal separator, 14
    // digits, then the exponent from position 17. The loop starts at 2 to step over the separator,
    // whichever character it is.
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(amount));
    int64_t digits = buf[0] - '0';
    for (int i = 2; i < 16; ++i)
        digits = digits * 10 + (buf[i] - '0');
    const int exponent = std::atoi(buf + 17);
    // At exponent 15 the digits are multiplied by 1000 and stay below 10^18, which int64_t holds;
    // one power more could overflow it.
    if (exponent > 15) throw RangeError("Částka je příliš velká");
    const int shift = exponent - 12; // cents = digits × 10^shift
    int64_t cents = digits;
    if (shift >= 0) {
        for (int i = 0; i < shift; ++i)
            cents *= 10;
    } else if (shift < -15) {
        // Fifteen digits divided by 10^16 or more are under half a cent. Leaving early also keeps
        // the divisor from overflowing for tiny amounts.
        cents = 0;
    } else {
        int64_t divisor = 1;
        for (int i = 0; i < -shift; ++i)
            divisor *= 10;
        // For 2.675 the digits are 267500000000000 and the divisor 10^12: the quotient is 267, and
        // the doubled remainder equals the divisor, so it becomes 268. The sign is not involved
        // yet, so negative halves also move away from zero.
        cents = digits / divisor + ((digits % divisor) * 2 >= divisor ? 1 : 0);
    }
    char out[48];
    // The sign is dropped when the cents round to zero: -0.004 gives "0.00", as isCastka refuses
    // "-0.00".
    std::snprintf(out, sizeof out, "%s%lld.%02lld", amount < 0 && cents != 0 ? "-" : "",
                  static_cast<long long>(cents / 100), static_cast<long long>(cents % 100));
    return out;
}

int GetTimeZoneBias(const LocalDateTime& moment) {
    LocalDateTime whole = moment;
    whole.millisecond = 0;
    return static_cast<int>((utcSecondsOfLocal(whole) - localSeconds(whole)) / 60);
}

int64_t utcSecondsOf(const LocalDateTime& moment) {
    return localSeconds(moment) + static_cast<int64_t>(GetTimeZoneBias(moment)) * 60;
}

std::optional<int64_t> utcSecondsOfText(std::string_view t) {
    if (!isXmlSchemaDateTime(t)) return std::nullopt;
    // The result of digitsAt can be ignored, because isXmlSchemaDateTime has already found digits
    // at these positions.
    const auto field = [t](size_t pos, size_t n) {
        int v = 0;
        digitsAt(t, pos, n, v);
        return v;
    };
    const LocalDateTime m{field(0, 4), field(5, 2), field(8, 2), field(11, 2), field(14, 2), field(17, 2), 0};
    // The search starts after the seconds, so the hyphens of the date are not taken for a zone
    // sign. A fraction is passed over and does not count in the result.
    const size_t zone = t.find_first_of("Z+-", 19);
    if (zone == std::string_view::npos) return utcSecondsOf(m);
    int64_t seconds = localSeconds(m);
    if (t[zone] != 'Z') {
        const int64_t offset = field(zone + 1, 2) * 3600 + field(zone + 4, 2) * 60;
        // A plus zone is ahead of UTC, so its offset is taken away: 09:05:07+01:00 is 08:05:07
        // UTC.
        seconds += t[zone] == '+' ? -offset : offset;
    }
    return seconds;
}

std::string FormatEETDateTime(const LocalDateTime& m) {
    // The written offset is the bias with its sign turned: -60 becomes +01:00. The sign is printed
    // apart from the magnitude, so that minus 90 minutes gives "-01:30" and not a sign on each
    // part.
    const int offset = -GetTimeZoneBias(m);
    const int magnitude = std::abs(offset);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d%c%02d:%02d", m.year, m.month, m.day, m.hour,
                  m.minute, m.second, offset < 0 ? '-' : '+', magnitude / 60, magnitude % 60);
    return buf;
}

std::string newMessageUuid() {
    unsigned char b[16];
    if (RAND_bytes(b, sizeof b) != 1) throw EEETSignerException("Nelze vytvořit identifikátor zprávy");
    // Sets the version digit to 4 and, on the next line, the top two bits of byte 8 to binary 10;
    // bytes of 0xff would become 0x4f and 0xbf. The other 122 bits stay random.
    b[6] = static_cast<unsigned char>((b[6] & 0x0f) | 0x40);
    b[8] = static_cast<unsigned char>((b[8] & 0x3f) | 0x80);
    char out[37];
    std::snprintf(out, sizeof out, "%02x%02x%02x%02x-%02x%02x-%02x%02x-%02x%02x-%02x%02x%02x%02x%02x%02x",
                  b[0], b[1], b[2], b[3], b[4], b[5], b[6], b[7], b[8], b[9], b[10], b[11], b[12], b[13],
                  b[14], b[15]);
    return out;
}

bool isXmlSchemaDateTime(std::string_view t) {
    int year, month, day, hour, minute, second;
    // The length test must stay first, since it keeps the fixed positions within the text. Once
    // the whole condition is passed, all six numbers are set.
    if (t.size() < 19 || !digitsAt(t, 0, 4, year) || t[4] != '-' || !digitsAt(t, 5, 2, month) ||
        t[7] != '-' || !digitsAt(t, 8, 2, day) || t[10] != 'T' || !digitsAt(t, 11, 2, hour) || t[13] != ':' ||
        !digitsAt(t, 14, 2, minute) || t[16] != ':' || !digitsAt(t, 17, 2, second))
        return false;
    // The month is tested before daysInMonth uses it as an index.
    if (month < 1 || month > 12 || day < 1 || day > daysInMonth(year, month) || minute > 59 || second > 59)
        return false;
    size_t pos = 19;
    if (pos < t.size() && t[pos] == '.') {
        const size_t start = ++pos;
        while (pos < t.size() && std::isdigit(static_cast<unsigned char>(t[pos])))
            ++pos;
        if (pos == start) return false;
    }
    if (hour > 24 || (hour == 24 && (minute != 0 || second != 0))) return false;
    if (pos == t.size()) return true;
    if (t[pos] == 'Z') return pos + 1 == t.size();
    int zh, zm;
    // The size test guards the reads that follow it, and also refuses anything after the zone.
    if ((t[pos] != '+' && t[pos] != '-') || t.size() != pos + 6 || !digitsAt(t, pos + 1, 2, zh) ||
        t[pos + 3] != ':' || !digitsAt(t, pos + 4, 2, zm))
        return false;
    // Offsets end at 14:00: "+13:59" and "+14:00" pass, "+14:01" does not.
    return zh < 14 || (zh == 14 && zm == 0) ? zm <= 59 : false;
}

} // namespace valmorka
