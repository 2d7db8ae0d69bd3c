#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace valmorka {

// A decimal number as written: sign, digits, and the power of ten of the last digit
// (value = digits × 10^exponent).
struct DecimalText {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// The stored and displayed decimal forms: an optional sign, digits with an optional decimal comma
// (at least one digit), and an optional exponent "E" or "e" with an optional sign ("2,5", "-4,2",
// "1E20", "5E-5"). Anything else, a full stop included, is not a decimal.
std::optional<DecimalText> parseDecimalText(std::string_view text);
std::optional<double> parseDecimal(std::string_view text);

// Decimal comma, no thousands separator, at most 15 significant digits, no trailing zeros, no comma for
// whole numbers; exponent form for more than 15 integer digits or a magnitude below 0,0001.
std::string formatDecimal(double value);

} // namespace valmorka
