/*
 * Does fixed-point arithmetic on signed counts of ten-thousandths and converts them from and to
 * text. Arithmetic is worked out in 128 bits and narrowed by checked, which throws RangeError when
 * the result does not fit. Text is split by parseDecimalText into digits and an exponent, which
 * amountFromDecimalText turns into a count without floating point. Stored and typed text share
 * that path but fail differently: parseAmount returns nothing, while storedFigure and readTyped
 * throw ConversionError.
 */
#include "store/amount.h"

#include "store/decimal.h"
#include "store/errors.h"
#include "store/text.h"

#include <cmath>
#include <limits>

namespace valmorka {

namespace {

// 128-bit integers are no part of standard C++; __extension__ keeps a pedantic build from
// complaining about them.
__extension__ typedef __int128 Int128;
__extension__ typedef unsigned __int128 UInt128;

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

constexpr const char* kOutOfRange = "Částka je mimo rozsah, který lze uložit.";

// The callers combine 64-bit values, so the 128-bit sum or product cannot itself overflow before
// this test.
int64_t checked(Int128 v) {
    if (v > kMax || v < kMin) throw RangeError(kOutOfRange);
    return static_cast<int64_t>(v);
}

// q = n / d rounded halves to even (d > 0).
Int128 divideHalfEven(Int128 n, Int128 d) {
    // Division truncates towards zero, so a negative remainder is shifted to give 0 <= r < d and
    // one test serves both signs. For n = -25000 and d = 10000, q = -2 and r = -5000 become -3 and
    // 5000; that is a half and q is odd, so the result is -2.
    Int128 q = n / d;
    Int128 r = n % d;
    if (r < 0) {
        r += d;
        --q;
    }
    const Int128 twice = 2 * r;
    if (twice > d || (twice == d && (q & 1) != 0)) ++q;
    return q;
}

} // namespace

Amount Amount::fromWhole(int64_t whole) {
    return Amount(checked(static_cast<Int128>(whole) * kScale));
}

Amount Amount::fromDouble(double value) {
    const double scaled = value * kScale;
    // isfinite is needed for NaN, which the comparison would let through. The limit lies a little
    // below 2^63, so the cast that follows is defined.
    if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.2e18) throw RangeError(kOutOfRange);
    return Amount(static_cast<int64_t>(std::nearbyint(scaled))); // default rounding mode: halves to even
}

Amount Amount::operator-() const {
    // Widened before the sign changes, since the lowest 64-bit value has no positive counterpart;
    // checked then throws for it.
    return Amount(checked(-static_cast<Int128>(m_raw)));
}
Amount Amount::operator+(Amount o) const {
    return Amount(checked(static_cast<Int128>(m_raw) + o.m_raw));
}
Amount Amount::operator-(Amount o) const {
    return Amount(checked(static_cast<Int128>(m_raw) - o.m_raw));
}
Amount Amount::operator*(Amount o) const {
    // Each raw factor carries the scale, so the product carries it twice and one is divided out:
    // 2,5 × 1,5 is 25000 × 15000 / 10000 = 37500, which is 3,75.
    return Amount(checked(divideHalfEven(static_cast<Int128>(m_raw) * o.m_raw, kScale)));
}
Amount Amount::times(int64_t factor) const {
    // The factor is a plain count without the scale, so nothing is divided or rounded.
    return Amount(checked(static_cast<Int128>(m_raw) * factor));
}

std::optional<Amount> amountFromDecimalText(const DecimalText& decimal) {
    // The value is digits × 10^exponent, and four more places make it ten-thousandths: digits 125
    // with exponent -1 have shift 3 and give 125000.
    const int shift = decimal.exponent + 4;
    const std::string& digits = decimal.digits;
    std::string kept;
    bool roundUp = false;
    if (shift >= 0) {
        // No 64-bit count has more than 19 digits. Testing the length first keeps a large exponent
        // from building a long string of zeros; zero is exempt, being zero at any exponent.
        if (digits != "0" && digits.size() + static_cast<size_t>(shift) > 19) return std::nullopt;
        kept = digits == "0" ? "0" : digits + std::string(static_cast<size_t>(shift), '0');
    } else {
        const long long keep = static_cast<long long>(digits.size()) + shift;
        std::string dropped;
        if (keep <= 0) {
            kept = "0";
            // The zeros put the dropped digits in their true place: "6" with shift -2 becomes "06"
            // and rounds down, while "6" alone would round up.
            dropped = std::string(static_cast<size_t>(-keep), '0') + digits;
        } else {
            kept = digits.substr(0, static_cast<size_t>(keep));
            dropped = digits.substr(static_cast<size_t>(keep));
        }
        if (kept.size() > 19) return std::nullopt;
        const char first = dropped.empty() ? '0' : dropped[0];
        const bool restNonZero = dropped.size() > 1 && dropped.find_first_not_of('0', 1) != std::string::npos;
        const bool lastOdd = ((kept.back() - '0') & 1) != 0;
        // Kept 2 with 5 dropped stays 2, kept 3 with 5 dropped becomes 4, and kept 2 with 51
        // dropped becomes 3.
        roundUp = first > '5' || (first == '5' && (restNonZero || lastOdd));
    }
    UInt128 v = 0;
    for (char c : kept)
        v = v * 10 + static_cast<unsigned>(c - '0');
    if (roundUp) ++v;
    if (decimal.negative) {
        // The negative side reaches one further than the positive, so a magnitude of 2^63 is still
        // allowed.
        if (v > static_cast<UInt128>(kMax) + 1) return std::nullopt;
        return Amount::fromRaw(static_cast<int64_t>(-static_cast<Int128>(v)));
    }
    if (v > static_cast<UInt128>(kMax)) return std::nullopt;
    return Amount::fromRaw(static_cast<int64_t>(v));
}

std::optional<Amount> parseAmount(std::string_view text) {
    const auto decimal = parseDecimalText(text);
    if (!decimal) return std::nullopt;
    return amountFromDecimalText(*decimal);
}

std::string formatAmount(Amount amount) {
    const int64_t raw = amount.raw();
    if (raw == 0) return "0";
    const bool negative = raw < 0;
    const unsigned long long magnitude =
        negative ? static_cast<unsigned long long>(-(raw + 1)) + 1 : static_cast<unsigned long long>(raw);
    const std::string whole = std::to_string(magnitude / Amount::kScale);
    std::string fraction = std::to_string(magnitude % Amount::kScale);
    // The remainder has lost its leading zeros: raw 10500 leaves 500, which is padded to 0500 and
    // trimmed to 05, giving 1,05.
    fraction = std::string(4 - fraction.size(), '0') + fraction;
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    const size_t significant = (whole == "0" ? 0 : whole.size()) + fraction.size();
    // Beyond the 15 digits a double is sure to hold, the text is made from the double and may be
    // rounded. A whole part of 0 does not count.
    if (significant > 15) return formatDecimal(amount.toDouble());
    std::string out = negative ? "-" : "";
    out += whole;
    if (!fraction.empty()) out += "," + fraction;
    return out;
}

std::string formatMoney(Amount amount) {
    std::string text = formatAmount(amount);
    const size_t comma = text.find(',');
    const size_t places = comma == std::string::npos ? 0 : text.size() - comma - 1;
    if (comma == std::string::npos) text += ',';
    if (places < 2) text.append(2 - places, '0');
    return text;
}

namespace {

// The digits and decimal commas of `text` read as a decimal; errors quote `text` as typed.
Amount readTyped(std::string_view text, bool pointIsComma) {
    std::string kept;
    int separators = 0;
    for (char c : text) {
        if (pointIsComma && c == '.') c = ',';
        if (c == ',') ++separators;
        // A minus sign, spaces and a currency drop out here; a full stop survives only if it was
        // made a comma above.
        if ((c >= '0' && c <= '9') || c == ',') kept += c;
    }
    if (pointIsComma && separators > 1)
        throw ConversionError("„" + std::string(text) +
                              "“ není platné číslo: desetinná čárka (nebo tečka) smí být jen jedna");
    const auto decimal = parseDecimalText(kept);
    if (!decimal) throw ConversionError("„" + std::string(text) + "“ není platné číslo");
    const auto amount = amountFromDecimalText(*decimal);
    if (!amount) throw ConversionError("„" + std::string(text) + "“ je příliš velké číslo");
    return *amount;
}

} // namespace

Amount TextNaCastku(std::string_view text) {
    return readTyped(text, false);
}

Amount typedAmount(std::string_view text) {
    return readTyped(text, true);
}

std::string AmountRange::refusal(Amount value) const {
    return std::string(field) + " " + formatAmount(value) + " je mimo povolený rozsah " +
           formatAmount(minimum) + " až " + formatAmount(maximum) + ".";
}

Amount storedFigure(const std::string& file, std::string_view key, const std::string& text,
                    const AmountRange* range) {
    const auto amount = parseAmount(text);
    if (amount && (!range || range->contains(*amount))) return *amount;
    // Once an amount was read, reaching this line means that a range was given and does not
    // contain it, so range is not null where it is used.
    std::string why = !amount ? "není číslo, které program zpracuje"
                              : "je mimo povolený rozsah " + formatAmount(range->minimum) + " až " +
                                    formatAmount(range->maximum);
    throw ConversionError("Soubor " + file + ": hodnota " + std::string(key) + "=" + peerText(text, 40) + " " +
                          why + ". Opravte ji (např. ve skladu) a zkuste to znovu.");
}

// The highest price times the highest quantity is 10^12, or 10^16 raw, and a 64-bit count has room
// for about 900 such products.
const AmountRange kPriceRange{"Cena", Amount(), Amount::fromRaw(10'000'000 * Amount::kScale)};
const AmountRange kQuantityRange{"Množství", Amount(), Amount::fromRaw(100'000 * Amount::kScale)};
const AmountRange kStockRange{"Stav skladu", Amount::fromRaw(-1'000'000'000 * Amount::kScale),
                              Amount::fromRaw(1'000'000'000 * Amount::kScale)};

} // namespace valmorka
