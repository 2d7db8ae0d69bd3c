/*
 * Checks against one history that codes beginning with the typed text come back in history order,
 * without repeats or the typed code itself, up to an optional limit.
 */
#include "till/code_suggestions.h"

#include <gtest/gtest.h>

using namespace valmorka;

TEST(CodeSuggestions, PrefixMatchesNewestFirst) {
    const std::vector<std::string> history{"126", "12", "8594001000012", "1260", "abc1", "ABC2", "126"};
    using V = std::vector<std::string>;
    EXPECT_EQ(matchingCodes(history, ""), V{});
    EXPECT_EQ(matchingCodes(history, "1"), (V{"126", "12", "1260"}));
    EXPECT_EQ(matchingCodes(history, "12"), (V{"126", "1260"})); // "12" itself is not offered
    EXPECT_EQ(matchingCodes(history, "126"), (V{"1260"}));
    // Matching ignores case; results keep their stored spelling.
    EXPECT_EQ(matchingCodes(history, "Abc"), (V{"abc1", "ABC2"}));
    EXPECT_EQ(matchingCodes(history, "9"), V{});
    EXPECT_EQ(matchingCodes(history, "1", 2), (V{"126", "12"}));
}
