#pragma once

#include <cstdint>
#include <string_view>

namespace valmorka {

// The interface versions of the EET service the program speaks: 3 until the end of the first EET,
// 4.1 (EET 2.0) after it.
enum class EetVersion { V3 = 3, V4 = 4 };

// The identifiers the EET service takes, as its schema writes them (interfaces 3 and 4.1 alike):
// an EIČ or DIČ is CZ and 8 to 10 digits; a register id 1 to 20 and a receipt number 1 to 25
// characters of [0-9a-zA-Z.,:;/#-_ ] (ASCII only: no Czech letter); a registered unit 1 to
// 999999999.
bool isEic(std::string_view text);
bool isRegisterId(std::string_view text);
bool isReceiptNumber(std::string_view text);
bool isUnitId(int64_t value);

} // namespace valmorka
