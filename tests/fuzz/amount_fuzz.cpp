// Numbers typed by the user and numbers stored: TextNaCastku fails only with ConversionError and
// never gives a negative amount; a stored decimal that reads reads back the same once written, for
// every amount a card or an account line may hold.
#include "store/amount.h"
#include "store/decimal.h"
#include "store/errors.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

using namespace valmorka;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    try {
        if (TextNaCastku(text) < Amount()) std::abort();
    } catch (const ConversionError&) {
    }
    (void)parseDecimal(text);
    if (const auto a = parseAmount(text)) {
        const bool storable = *a >= kStockRange.minimum && *a <= kStockRange.maximum;
        if (storable && parseAmount(formatAmount(*a)) != a) std::abort();
        try {
            (void)(*a * *a);
            (void)(*a + *a);
        } catch (const RangeError&) {
        }
    }
    return 0;
}
