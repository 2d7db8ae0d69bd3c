/*
 * Checks the form of EET identifiers by length and permitted ASCII bytes, without asking whether
 * they exist.
 */
#include "store/eet_identifiers.h"

namespace valmorka {

namespace {

bool isIdentifierCharacter(char c) {
    // Explicit ranges do not depend on the locale, and the bytes of an accented letter in UTF-8
    // fall outside them.
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view(".,:;/#-_ ").find(c) != std::string_view::npos;
}

bool isIdentifier(std::string_view text, size_t longest) {
    // The length is in bytes, which equals characters for accepted text because it is ASCII.
    if (text.empty() || text.size() > longest) return false;
    for (const char c : text) {
        if (!isIdentifierCharacter(c)) return false;
    }
    return true;
}

} // namespace

bool isEic(std::string_view t) {
    if (t.size() < 10 || t.size() > 12 || !t.starts_with("CZ")) return false;
    for (const char c : t.substr(2)) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool isRegisterId(std::string_view t) {
    return isIdentifier(t, 20);
}

bool isReceiptNumber(std::string_view t) {
    return isIdentifier(t, 25);
}

bool isUnitId(int64_t value) {
    return value >= 1 && value <= 999999999;
}

} // namespace valmorka
