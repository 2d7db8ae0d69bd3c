/*
 * Reads and writes decimal numbers with a comma, independent of the C locale. Reading first
 * collects exact digits and a power of ten, and parseDecimal alone turns them into a double;
 * writing takes rounded digits from the C library and places the comma itself. The text of a
 * finite number can be read back by parseDecimalText, while "NAN" and "INF" are refused.
 */
#include "store/decimal.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace valmorka {

std::optional<DecimalText> parseDecimalText(std::string_view text) {
    DecimalText out;
    size_t i = 0;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) out.negative = text[i++] == '-';
    bool comma = false;
    int fractionDigits = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9') {
            // Digits on both sides of the comma form one number: "12,50" gives "1250" with
            // exponent -2. A comma may also come first or last.
            out.digits += c;
            if (comma) ++fractionDigits;
        } else if (c == ',' && !comma) {
            comma = true;
        } else {
            break;
        }
    }
    if (out.digits.empty()) return std::nullopt;
    long long exponent = 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        bool negative = false;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
        const size_t start = i;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
            // Further digits are read but ignored once the exponent reaches 100000, which keeps it
            // within int and still far outside the range of a double.
            if (exponent < 100000) exponent = exponent * 10 + (text[i] - '0');
        }
        if (i == start) return std::nullopt;
        if (negative) exponent = -exponent;
    }
    if (i != text.size()) return std::nullopt;
    out.exponent = static_cast<int>(exponent - fractionDigits);
    const size_t firstNonZero = out.digits.find_first_not_of('0');
    // Leading zeros go, but one digit always stays: "0,05" gives "5" with exponent -2.
    out.digits = firstNonZero == std::string::npos ? "0" : out.digits.substr(firstNonZero);
    return out;
}

std::optional<double> parseDecimal(std::string_view text) {
    const auto parsed = parseDecimalText(text);
    if (!parsed) return std::nullopt;
    // Written without a decimal mark, so strtod reads it alike in every locale.
    const std::string c =
        (parsed->negative ? "-" : "") + parsed->digits + "e" + std::to_string(parsed->exponent);
    char* end = nullptr;
    const double value = std::strtod(c.c_str(), &end);
    // Too large a number is refused; one too small for a double becomes zero and is accepted.
    if (!std::isfinite(value)) return std::nullopt;
    return value;
}

std::string formatDecimal(double value) {
    if (std::isnan(value)) return "NAN";
    if (std::isinf(value)) return value < 0 ? "-INF" : "INF";
    // Negative zero loses its sign here.
    if (value == 0) return "0";
    char buf[64];
    // One digit and 14 decimals make 15. Rounding can raise the exponent, so it is read from this
    // text: 999.9999999999999 becomes 1.00000000000000e+03 and is written "1000".
    std::snprintf(buf, sizeof buf, "%.14e", value);
    // buf: [-]d.dddddddddddddde[+-]xx
    std::string s(buf);
    const bool negative = s[0] == '-';
    if (negative) s.erase(0, 1);
    const size_t e = s.find('e');
    // Skips the decimal mark by position, whichever character the locale puts there.
    std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
    const int exponent = std::atoi(s.c_str() + e + 1);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string out = negative ? "-" : "";
    if (exponent >= 15 || exponent < -4) {
        out += digits[0];
        if (digits.size() > 1) out += "," + digits.substr(1);
        out += "E" + std::to_string(exponent);
        return out;
    }
    if (exponent >= 0) {
        const size_t intDigits = static_cast<size_t>(exponent) + 1;
        if (digits.size() <= intDigits) {
            // Fills up the zeros trimmed above: 1500 has digits "15" and exponent 3, so two zeros
            // follow.
            out += digits + std::string(intDigits - digits.size(), '0');
        } else {
            out += digits.substr(0, intDigits) + "," + digits.substr(intDigits);
        }
    } else {
        out += "0," + std::string(static_cast<size_t>(-exponent - 1), '0') + digits;
    }
    return out;
}

} // namespace valmorka
