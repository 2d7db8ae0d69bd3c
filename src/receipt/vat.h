#pragma once

#include "receipt/vat_sums.h"
#include "settings/config.h"
#include "store/amount.h"

#include <string>
#include <string_view>
#include <vector>

namespace valmorka {

// The VAT arithmetic of one receipt on the shared sums: start, one call per item, then the finishing
// steps in the order the receipt needs them.

// Sets the five gross and the five tax sums to zero; the account total stays.
void startVatSums(VatSums& sums);

// The rate of a slot as a whole number. ConversionError for any other text ("", "21,5").
int32_t vatRateNumber(std::string_view rateText);

// Adds one item of slot 1–5 (any other slot adds nothing): the gross sum grows by price × quantity
// and the tax sum by the tax in it, by the coefficient of the slot or by mathematical deduction.
// Throws ConversionError for a price, coefficient or rate text it cannot read.
void addVatItem(VatSums& sums, const Config& config, int slot, Amount quantity, std::string_view priceText);

// Storno: every gross and every tax sum changes sign.
void negateVatSums(VatSums& sums);

// Two decimals, halves away from zero, as the value's 15-digit decimal text shows it (17,355 → 17,36).
double roundTaxSum(double value);

// The recapitulation when it is printed (PouzitDPH ticked, BezDPH not): rounds the five tax sums and
// gives one line per slot whose UseD is ticked. Otherwise no lines, and the sums stay unrounded.
std::vector<std::string> vatRecapitulation(VatSums& sums, const Config& config);

// The total rounded to a whole number, halves to even.
int64_t roundedTotal(Amount total);
// What changes hands for an account of `total`, whichever way it goes (a storno's sign left out): the
// rounded total when the receipt rounds.
Amount amountToPay(Amount total, const Config& config);

} // namespace valmorka
