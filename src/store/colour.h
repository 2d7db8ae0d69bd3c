#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace valmorka {

// red + 256 × green + 65536 × blue; a negative value is a symbolic system colour.
using Colour = int32_t;

constexpr Colour rgb(int red, int green, int blue) {
    return red | (green << 8) | (blue << 16);
}
constexpr int redOf(Colour c) {
    return c & 0xFF;
}
constexpr int greenOf(Colour c) {
    return (c >> 8) & 0xFF;
}
constexpr int blueOf(Colour c) {
    return (c >> 16) & 0xFF;
}

// "RRGGBB", upper or lower case; characters after the sixth are ignored. Throws ConversionError when a
// pair is empty or not hexadecimal.
Colour TextNaBarvu(std::string_view text);
// Six upper-case hexadecimal digits. Throws RangeError for a negative (system) colour.
std::string BarvaNaText(Colour colour);

} // namespace valmorka
