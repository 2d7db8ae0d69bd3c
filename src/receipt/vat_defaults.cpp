/*
 * Presets the five VAT slots; with every K false, addVatItem deducts by rate and leaves Koef
 * unused.
 */
#include "receipt/vat_defaults.h"

namespace valmorka {

void setDefaultCzCoefficients(Config& c) {
    c.DPHSazba = {"15", "21", "10", "0", "0"};
    c.K = {false, false, false, false, false};
    c.Koef = {"0,1304", "0,1736", "0,0909", "0", "0"};
    c.UseD = {true, true, false, false, false};
}

} // namespace valmorka
