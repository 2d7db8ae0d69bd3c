/*
 * Item prices and quantities are multiplied as fixed-point Amounts, then gathered per VAT slot as
 * unrounded doubles in the shared VatSums. startVatSums has to come before the first addVatItem,
 * and vatRecapitulation after the last, because it rounds the tax sums in place. Rounding is
 * symmetric about zero, so negateVatSums gives the same magnitudes before or after it. The amount
 * to pay takes a separate path, in integers, from the account total.
 */
#include "receipt/vat.h"

#include "store/decimal.h"
#include "store/errors.h"
#include "store/record_file.h"
#include "store/text.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace valmorka {

namespace {

long double exact(Amount a) {
    return static_cast<long double>(a.raw()) / Amount::kScale;
}

} // namespace

void startVatSums(VatSums& sums) {
    sums.Zakl_dan.fill(0);
    sums.Dan.fill(0);
}

int32_t vatRateNumber(std::string_view rateText) {
    const auto v = parseProfileInteger(rateText);
    // The prefix test refuses hexadecimal text even where the parser reads it as a number.
    if (!v || rateText.starts_with("0x") || rateText.starts_with("0X"))
        throw ConversionError("sazba DPH „" + std::string(rateText) + "“ není celé číslo");
    return *v;
}

void addVatItem(VatSums& sums, const Config& config, int slot, Amount quantity, std::string_view priceText) {
    if (slot < 1 || slot > 5) return;
    const auto i = static_cast<size_t>(slot - 1);
    const long double a = exact(TextNaCastku(priceText) * quantity);
    sums.Zakl_dan[i] = static_cast<double>(sums.Zakl_dan[i] + a);
    long double tax;
    // MatematickyOdpocet overrides the slot's K. For a gross of 121, coefficient 0,1736 gives
    // 21.0056, while deduction at 21 % gives 121 - 121 / 1.21 = 21.
    if (config.K[i] && !config.MatematickyOdpocet) {
        tax = exact(TextNaCastku(config.Koef[i])) * a;
    } else {
        const long double r = vatRateNumber(config.DPHSazba[i]);
        tax = a - a / (1 + r / 100);
    }
    sums.Dan[i] = static_cast<double>(sums.Dan[i] + tax);
}

void negateVatSums(VatSums& sums) {
    for (double& v : sums.Zakl_dan)
        v = -v;
    for (double& v : sums.Dan)
        v = -v;
}

double roundTaxSum(double value) {
    if (!std::isfinite(value) || value == 0) return value;
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", std::fabs(value)); // d.dddddddddddddde±xx: 15 digits
    const std::string s(buf);
    const size_t e = s.find('e');
    const std::string digits = s.substr(0, 1) + s.substr(2, e - 2);
    const int exponent = std::atoi(s.c_str() + e + 1);
    const int keep = exponent + 3; // integer digits and two decimals
    // No digit is left beyond the hundredths to round by.
    if (keep >= static_cast<int>(digits.size())) return value;
    if (keep < 0) return 0.0 * value;
    long long hundredths = 0;
    for (int k = 0; k < keep; ++k)
        hundredths = hundredths * 10 + (digits[static_cast<size_t>(k)] - '0');
    // For 17.355 the digits are 17355…, exponent 1 and keep 4: 1735 is followed by a 5, so 1736e-2
    // is parsed as 17.36.
    if (digits[static_cast<size_t>(keep)] >= '5') ++hundredths;
    const std::string text = std::string(value < 0 ? "-" : "") + std::to_string(hundredths) + "e-2";
    return std::strtod(text.c_str(), nullptr);
}

std::vector<std::string> vatRecapitulation(VatSums& sums, const Config& config) {
    std::vector<std::string> lines;
    if (!config.PouzitDPH || config.BezDPH) return lines;
    for (double& tax : sums.Dan)
        tax = roundTaxSum(tax);
    for (size_t i = 0; i < 5; ++i) {
        if (!config.UseD[i]) continue;
        // The net figure subtracts the tax already rounded above.
        lines.push_back("DPH " + config.DPHSazba[i] + "% = " + formatDecimal(sums.Dan[i]) + config.Mena +
                        " (bez DPH: " + formatDecimal(sums.Zakl_dan[i] - sums.Dan[i]) + config.Mena + ")");
    }
    return lines;
}

int64_t roundedTotal(Amount total) {
    const int64_t raw = total.raw();
    int64_t whole = raw / Amount::kScale;
    int64_t rest = raw % Amount::kScale;
    // Division truncates toward zero; this turns it into a floor, so -2.5 becomes -3 and a rest of
    // one half, then -2 as the even neighbour.
    if (rest < 0) {
        rest += Amount::kScale;
        --whole;
    }
    if (2 * rest > Amount::kScale || (2 * rest == Amount::kScale && (whole & 1) != 0)) ++whole;
    return whole;
}

Amount amountToPay(Amount total, const Config& config) {
    const Amount size = total < Amount() ? -total : total;
    return config.Zaokrouhlovat ? Amount::fromWhole(roundedTotal(size)) : size;
}

} // namespace valmorka
