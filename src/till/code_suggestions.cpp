/*
 * Filters a list of earlier codes down to those that extend the typed prefix, comparing letters
 * without regard to case and stopping at the limit.
 */
#include "till/code_suggestions.h"

#include <algorithm>

namespace valmorka {

namespace {

// Folds A to Z alone; any other byte, such as part of an accented letter, has to match exactly.
char lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameLetters(char a, char b) {
    return lower(a) == lower(b);
}

} // namespace

std::vector<std::string> matchingCodes(const std::vector<std::string>& history, const std::string& typed,
                                       size_t limit) {
    std::vector<std::string> out;
    if (typed.empty()) return out;
    for (const std::string& code : history) {
        if (out.size() >= limit) break;
        // Longer than the typed text, so the typed code itself is not offered.
        if (code.size() <= typed.size() || !std::equal(typed.begin(), typed.end(), code.begin(), sameLetters))
            continue;
        if (std::find(out.begin(), out.end(), code) == out.end()) out.push_back(code);
    }
    return out;
}

} // namespace valmorka
