// Seeded random inputs against the parsers that read outside data: they must never crash, and what
// they accept must survive a write.
#include "store/amount.h"
#include "store/errors.h"
#include "store/record_file.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <random>

using namespace valmorka;

namespace {

// Gives 0 to maxLen bytes, both ends included. Drawing mostly from characters that mean something
// to the parsers gets inputs past the first check.
std::string randomBytes(std::mt19937& rng, size_t maxLen) {
    static const std::string alphabet = "[]=;\"' \t\r\nabcAB019,.-xE\xE8\xC3\xA9\xFF\xFE\0";
    std::uniform_int_distribution<size_t> len(0, maxLen);
    std::uniform_int_distribution<size_t> pick(0, alphabet.size() - 1);
    std::uniform_int_distribution<int> any(0, 255);
    std::string s(len(rng), '\0');
    // The first draw decides the source: 200 of 256 values, about 78 %, take the alphabet. The
    // rest draw again for an arbitrary byte.
    for (char& c : s)
        c = (any(rng) < 200) ? alphabet[pick(rng)] : static_cast<char>(any(rng));
    return s;
}

} // namespace

TEST(Fuzz, RecordDocumentSurvivesGarbageAndEditsStayReadable) {
    // The fixed seed repeats the same inputs on each run, so the round number in a failure leads
    // back to its input.
    std::mt19937 rng(20261220);
    for (int round = 0; round < 3000; ++round) {
        RecordDocument doc = RecordDocument::parse(randomBytes(rng, 200));
        for (const auto& section : doc.sectionNames()) {
            for (const auto& key : doc.keyNames(section))
                (void)doc.value(section, key);
        }
        // Whatever the garbage was, an entry written after it must still be found once the
        // document is saved and parsed again.
        doc.writeText("Global", "Jmeno", "Chléb");
        doc.eraseSection("Data1");
        const RecordDocument again = RecordDocument::parse(doc.serialize());
        EXPECT_EQ(again.value("Global", "Jmeno"), "Chléb") << round;
    }
}

TEST(Fuzz, TextNaCastkuRaisesOnlyConversionErrors) {
    std::mt19937 rng(7);
    for (int round = 0; round < 20000; ++round) {
        const std::string text = randomBytes(rng, 30);
        // Another exception type would escape and fail the test. Accepted amounts are not negative
        // because a minus sign is dropped.
        try {
            const Amount a = TextNaCastku(text);
            EXPECT_GE(a.raw(), 0);
        } catch (const ConversionError&) {
        }
    }
}
