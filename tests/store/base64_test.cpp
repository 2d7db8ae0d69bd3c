/*
 * Checks Base64 in both directions and that malformed text is refused instead of partly decoded.
 */
#include "store/base64.h"

#include <gtest/gtest.h>

using namespace valmorka;

TEST(Base64, Rfc4648VectorsAndRefusals) {
    // The last entry gives its length because the leading zero byte would otherwise end the
    // string.
    const std::pair<std::string, std::string> vectors[] = {
        {"f", "Zg=="},
        {"fo", "Zm8="},
        {"foo", "Zm9v"},
        {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="},
        {"foobar", "Zm9vYmFy"},
        {std::string("\0\xff\x10", 3), "AP8Q"},
    };
    for (const auto& [plain, encoded] : vectors) {
        EXPECT_EQ(base64Encode(plain), encoded);
        EXPECT_EQ(base64Decode(encoded), plain) << encoded;
    }
    EXPECT_EQ(base64Encode(""), "");
    // Padding must be exact, and whitespace or "-" is not skipped.
    for (const char* bad :
         {"", "Zg=", "Zg===", "Z===", "Zm9v=", "Zg==Zm9v", "Zm 9v", "Zm9v\n", "Zm-v", "=Zm9"})
        EXPECT_FALSE(base64Decode(bad)) << bad;
}
