#pragma once

#include "settings/config.h"

namespace valmorka {

// "Defaultní koeficienty CZ": rates 15, 21, 10, 0, 0; no coefficient method; the coefficients
// r / (100 + r) to four decimals; the VAT lines of slots 1 and 2 printed. MatematickyOdpocet stays.
void setDefaultCzCoefficients(Config& config);

} // namespace valmorka
