#pragma once

#include <array>

namespace valmorka {

// The sums of the receipt being composed, shared with the EET submission. Double precision, as the
// EET message carries them; item amounts themselves are exact.
struct VatSums {
    double Celk_trzba = 0;                         // total of the listed account
    std::array<double, 5> Zakl_dan{0, 0, 0, 0, 0}; // gross sum of each VAT slot
    std::array<double, 5> Dan{0, 0, 0, 0, 0};      // tax sum of each VAT slot
    double Zakl_nepodl_dph = 0;
    double Cest_sluz = 0;
    std::array<double, 3> Pouzit_zboz{0, 0, 0};
    double Urceno_cerp_zuct = 0;
    double Cerp_zuct = 0;
};

} // namespace valmorka
