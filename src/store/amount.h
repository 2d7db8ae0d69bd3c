#pragma once

#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace valmorka {

struct DecimalText;

// Prices, quantities, stock levels and item sums: a signed count of ten-thousandths.
class Amount {
public:
    static constexpr int64_t kScale = 10000;

    constexpr Amount() = default;
    static constexpr Amount fromRaw(int64_t raw) { return Amount(raw); }
    static Amount fromWhole(int64_t whole);
    // Rounded to ten-thousandths, halves to even. Throws RangeError when it does not fit.
    static Amount fromDouble(double value);

    constexpr int64_t raw() const { return m_raw; }
    double toDouble() const { return static_cast<double>(m_raw) / kScale; }

    friend constexpr auto operator<=>(Amount, Amount) = default;
    Amount operator-() const;
    Amount operator+(Amount other) const;
    Amount operator-(Amount other) const;
    Amount& operator+=(Amount other) { return *this = *this + other; }
    Amount& operator-=(Amount other) { return *this = *this - other; }
    // The product rounded back to ten-thousandths, halves to even (price × quantity).
    Amount operator*(Amount other) const;
    Amount times(int64_t factor) const;

private:
    constexpr explicit Amount(int64_t raw) : m_raw(raw) {}
    int64_t m_raw = 0;
};

// value × 10000 rounded to the nearest integer, halves to even; nothing when it does not fit.
std::optional<Amount> amountFromDecimalText(const DecimalText& decimal);
// A stored decimal ("12,5") as an amount; nothing when the text is not a decimal.
std::optional<Amount> parseAmount(std::string_view text);
// The decimal format of the data files (shortest form, decimal comma).
std::string formatAmount(Amount amount);
// A sum of money as a field or a question shows it: two decimals ("32,90", "1,00"), and every further
// one the amount holds, so that nothing is rounded away.
std::string formatMoney(Amount amount);

// A number typed by the user: keeps only the digits and commas of `text`, reads the rest as a decimal
// with the comma as separator. "12,50" → 12,5; "12.50" → 1250; "-3" → 3; "1 234,5 Kč" → 1234,5.
// Throws ConversionError when nothing readable remains (empty, two commas) or it does not fit.
Amount TextNaCastku(std::string_view text);

// A money or quantity field as the operator types it: as TextNaCastku, but a full stop is a decimal
// point like the comma ("36.90" is 36,9, not 3690). A text with more than one of them ("1.234,50",
// "1,5.0") is refused (ConversionError) rather than read as some other number.
Amount typedAmount(std::string_view text);

// What a figure of one kind may be: prices, quantities and stock levels stay so far inside what an
// amount holds that a product of two of them and the sum of an account or a report of such products
// always fit.
struct AmountRange {
    std::string_view field; // the field's Czech name as a sentence starts with it: "Cena"
    Amount minimum;
    Amount maximum;

    bool contains(Amount value) const { return value >= minimum && value <= maximum; }
    // "Cena 922337203685477 je mimo povolený rozsah 0 až 10000000."
    std::string refusal(Amount value) const;
};

// A figure of a stored file that is there but is no amount, or is out of `range` (when given): the
// file and the key named, as a hand-edited file must be mended where it lies. Throws ConversionError.
Amount storedFigure(const std::string& file, std::string_view key, const std::string& text,
                    const AmountRange* range = nullptr);

// A unit price: 0 to ten million.
extern const AmountRange kPriceRange;
// A quantity sold, returned or preset on a card: 0 to a hundred thousand.
extern const AmountRange kQuantityRange;
// A stock level: minus to plus a thousand million.
extern const AmountRange kStockRange;

} // namespace valmorka
