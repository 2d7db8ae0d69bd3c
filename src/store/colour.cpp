/*
 * Converts between colours and RRGGBB text one channel at a time, red first in the text although
 * it is the lowest byte of the number.
 */
#include "store/colour.h"

#include "store/errors.h"

namespace valmorka {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

int readPair(std::string_view text, size_t at) {
    // Past the end substr would throw its own exception; a lone last digit counts by itself, so
    // "12345" gives blue 5.
    const std::string_view pair = at < text.size() ? text.substr(at, 2) : std::string_view{};
    if (pair.empty()) throw ConversionError("barva musí mít šest šestnáctkových číslic RRGGBB");
    int value = 0;
    for (char c : pair) {
        const int v = hexValue(c);
        if (v < 0) throw ConversionError("„" + std::string(pair) + "“ není šestnáctkové číslo");
        value = value * 16 + v;
    }
    return value;
}

} // namespace

Colour TextNaBarvu(std::string_view text) {
    const int red = readPair(text, 0);
    const int green = readPair(text, 2);
    const int blue = readPair(text, 4);
    return rgb(red, green, blue);
}

std::string BarvaNaText(Colour colour) {
    // Masked into bytes, a negative value would pass for an ordinary colour: -1 would give FFFFFF.
    if (colour < 0) throw RangeError("Systémovou barvu nelze zapsat jako RRGGBB.");
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string out;
    for (int byte : {redOf(colour), greenOf(colour), blueOf(colour)}) {
        // A channel is 0 to 255, so both indexes stay within 0 to 15: 165 gives A, then 5.
        out += digits[byte >> 4];
        out += digits[byte & 15];
    }
    return out;
}

} // namespace valmorka
