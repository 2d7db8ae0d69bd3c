/*
 * Pins down how numbers, money, colours, times and names are converted between text and values.
 * The tests call plain functions and share no state, so their order does not matter. Most run a
 * table through a loop and attach the input to the failure message. Amounts are whole
 * ten-thousandths, so raw 30000 is 3, and stored text has a decimal comma. Stored amounts are
 * parsed strictly and come back empty when unreadable, while the two parsers for typed text are
 * more lenient but raise ConversionError.
 */
#include "store/amount.h"
#include "store/colour.h"
#include "store/date_time.h"
#include "store/decimal.h"
#include "store/errors.h"
#include "store/text.h"

#include <gtest/gtest.h>

using namespace valmorka;

// At most 15 significant digits are written, which hides binary noise: 0.1 + 0.2 gives "0,3" and a
// third gives fifteen threes. The exponent form starts at 1E15 and below 0,0001, so
// 123456789012345 stays plain while 5e-5 becomes "5E-5". Negative zero loses its sign.
TEST(DecimalFormat, ShortestFormWithComma) {
    const std::pair<double, const char*> cases[] = {{2.5, "2,5"},
                                                    {3, "3"},
                                                    {0.125, "0,125"},
                                                    {-4.2, "-4,2"},
                                                    {1e20, "1E20"},
                                                    {5e-5, "5E-5"},
                                                    {0.0001, "0,0001"},
                                                    {1.5e-5, "1,5E-5"},
                                                    {1e15, "1E15"},
                                                    {123456789012345, "123456789012345"},
                                                    {0.1 + 0.2, "0,3"},
                                                    {0, "0"},
                                                    {-0.0, "0"},
                                                    {104.35, "104,35"},
                                                    {1.0 / 3, "0,333333333333333"},
                                                    {-1.23e16, "-1,23E16"},
                                                    {99.99 - 99.99 / 1.21, "17,3536363636364"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(formatDecimal(value), text) << value;
}

TEST(DecimalParse, AcceptsOnlyTheWrittenForms) {
    // An empty optional marks text that must be refused: a decimal point, a grouping space, a
    // second comma, a comma with no digit, an exponent without digits. A digit on just one side of
    // the comma is enough.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"2,5", 2.5}, {"-4,2", -4.2}, {"+3", 3},     {"1E20", 1e20}, {"5E-5", 5e-5}, {"1,5e3", 1500},
        {",5", 0.5},  {"5,", 5},      {"2.5", {}},   {"", {}},       {",", {}},      {"1,2,3", {}},
        {"1E", {}},   {"abc", {}},    {"1 000", {}}, {"--1", {}}};
    for (const auto& [text, value] : cases) {
        const auto parsed = parseDecimal(text);
        // ASSERT, not EXPECT: the test must stop here before an empty `parsed` is dereferenced
        // below.
        ASSERT_EQ(parsed.has_value(), value.has_value()) << text;
        if (value) {
            EXPECT_DOUBLE_EQ(*parsed, *value) << text;
        }
    }
}

TEST(Amount, FormatsExactly) {
    EXPECT_EQ(formatAmount(Amount::fromRaw(30000)), "3");
    EXPECT_EQ(formatAmount(Amount::fromRaw(125)), "0,0125");
    EXPECT_EQ(formatAmount(Amount::fromRaw(-25000)), "-2,5");
    EXPECT_EQ(formatAmount(Amount::fromRaw(0)), "0");
    EXPECT_EQ(formatAmount(Amount::fromRaw(49950)), "4,995");
}

TEST(Amount, ProductsRoundHalvesToEven) {
    // The raw product is divided by 10000 again: 15000 × 33300 / 10000 = 49950 exactly. The next
    // cases give 0.5, 1.5 and -1.5, which go to the even neighbours 0, 2 and -2.
    EXPECT_EQ(Amount::fromRaw(15000) * Amount::fromRaw(33300), Amount::fromRaw(49950)); // 1,5 × 3,33
    EXPECT_EQ(Amount::fromRaw(1) * Amount::fromRaw(5000), Amount::fromRaw(0));          // 0,00005 → 0
    EXPECT_EQ(Amount::fromRaw(3) * Amount::fromRaw(5000), Amount::fromRaw(2));          // 0,00015 → 0,0002
    EXPECT_EQ(Amount::fromRaw(-3) * Amount::fromRaw(5000), Amount::fromRaw(-2));
    // A sum beyond 64 bits raises instead of wrapping round to a negative amount.
    EXPECT_THROW(Amount::fromRaw(INT64_MAX) + Amount::fromRaw(1), RangeError);
}

TEST(Amount, StoredDecimalsReadExactly) {
    // 20001.5 and 20002.5 ten-thousandths both go to the even 20002. The third value lies just
    // above the half and goes up to 20003, so the digits past the tie must not be lost before
    // rounding.
    EXPECT_EQ(parseAmount("2,00015"), Amount::fromRaw(20002));
    EXPECT_EQ(parseAmount("2,00025"), Amount::fromRaw(20002));
    EXPECT_EQ(parseAmount("2,000250001"), Amount::fromRaw(20003));
    EXPECT_EQ(parseAmount("1E3"), Amount::fromRaw(10000000));
    EXPECT_EQ(parseAmount("5E-5"), Amount::fromRaw(0));
    // These do not fit 64 bits once counted in ten-thousandths, and the result is empty rather
    // than clipped.
    EXPECT_FALSE(parseAmount("1E30").has_value());
    EXPECT_FALSE(parseAmount("99999999999999999999").has_value());
}

TEST(TextNaCastku, KeepsDigitsAndCommas) {
    // Characters other than digits and commas are dropped before reading. "12.50" therefore
    // becomes 1250, raw 12500000, and "-3" loses its sign. Ties still round to even: "0,00015" is
    // 1.5 ten-thousandths, raw 2.
    const std::pair<const char*, int64_t> cases[] = {
        {"12,50", 125000},        {"12.50", 12500000}, {"-3", 30000},
        {"1 234,5 Kč", 12345000}, {"1,00", 10000},     {"0,00005", 0},
        {"0,00015", 2},           {"1.5", 150000},     {",5", 5000}};
    for (const auto& [text, raw] : cases)
        EXPECT_EQ(TextNaCastku(text).raw(), raw) << text;
    // The message quotes what was typed, not the digits left of it.
    for (const char* bad : {"", "abc", "1,2,3", ",", "Kč", "99999999999999999999", "1.2,3,4 ks"}) {
        // Reaching ADD_FAILURE means that nothing was thrown, and the loop still goes on to the
        // other inputs.
        try {
            TextNaCastku(bad);
            ADD_FAILURE() << bad;
        } catch (const ConversionError& e) {
            EXPECT_NE(std::string(e.what()).find(std::string("„") + bad + "“"), std::string::npos)
                << e.what();
        }
    }
}

TEST(TypedAmount, AFullStopIsADecimalPointAndOnlyOneSeparatorIsTaken) {
    // Here "36.90" is 36,90, where TextNaCastku would read 3690. Spaces, units and the minus sign
    // are still dropped.
    const std::pair<const char*, int64_t> cases[] = {
        {"36.90", 369000}, {"36,90", 369000}, {"1 234,5 Kč", 12345000},
        {".5", 5000},      {"-3", 30000},     {"7", 70000}};
    for (const auto& [text, raw] : cases)
        EXPECT_EQ(typedAmount(text).raw(), raw) << text;
    // With two separators it is unclear which one is the decimal, so the text is refused rather
    // than guessed at, even when they differ.
    for (const char* bad : {"1.234,50", "1,234.50", "1..5", "1,,5", "1.2.3", "", "abc"}) {
        try {
            typedAmount(bad);
            ADD_FAILURE() << bad;
        } catch (const ConversionError& e) {
            EXPECT_TRUE(std::string(e.what()).starts_with(std::string("„") + bad + "“ není platné číslo"))
                << e.what();
        }
    }
}

TEST(Colour, ReadsAndWritesRrGgBb) {
    EXPECT_EQ(TextNaBarvu("ff8000"), rgb(255, 128, 0));
    EXPECT_EQ(TextNaBarvu("FF8000"), rgb(255, 128, 0));
    // Only the first six characters count; what follows them is ignored.
    EXPECT_EQ(TextNaBarvu("0000FFxyz"), rgb(0, 0, 255));
    EXPECT_EQ(BarvaNaText(rgb(255, 128, 0)), "FF8000");
    EXPECT_EQ(BarvaNaText(TextNaBarvu("ffff00")), "FFFF00");
    EXPECT_EQ(TextNaBarvu("FF00F"), rgb(255, 0, 15)); // a one-digit last pair still reads
    // A short text passes only if the last pair has at least one digit: "FF00F" reads, "FFFF" has
    // no third pair and raises.
    for (const char* bad : {"GGHHII", "", "FFFF", "12 456", "ŽŽŽŽŽŽ"})
        EXPECT_THROW(TextNaBarvu(bad), ConversionError) << bad;
    EXPECT_THROW(BarvaNaText(-16777201), RangeError);
}

TEST(TimeStamps, SecondsOfTheLocalClock) {
    // The clock fields are counted as they stand, with no time zone shift, so local midnight on 1
    // January 1970 is 0 wherever the test runs.
    EXPECT_EQ(DatumNaSekundy({1970, 1, 1, 0, 0, 0, 0}), 0);
    EXPECT_EQ(DatumNaSekundy({2017, 3, 1, 14, 23, 5, 0}), 1488378185);
    EXPECT_EQ(DatumNaSekundy({2022, 12, 31, 23, 0, 0, 0}), 1672527600);
    EXPECT_EQ(DatumNaSekundy({1970, 1, 1, 0, 0, 0, 500}), 0); // halves to even
    EXPECT_EQ(DatumNaSekundy({1970, 1, 1, 0, 0, 1, 500}), 2);
    EXPECT_EQ(DatumNaSekundy({1969, 12, 31, 23, 59, 59, 0}), -1);
    // The largest signed 32-bit value; one second more must raise, not wrap to a date before 1970.
    EXPECT_EQ(DatumNaSekundy({2038, 1, 19, 3, 14, 7, 0}), 2147483647);
    EXPECT_THROW(DatumNaSekundy({2038, 1, 19, 3, 14, 8, 0}), RangeError);
    EXPECT_EQ(SekundyNaDatum(1488378185), (LocalDateTime{2017, 3, 1, 14, 23, 5, 0}));
    EXPECT_EQ(SekundyNaDatum(-1), (LocalDateTime{1969, 12, 31, 23, 59, 59, 0}));
}

TEST(TimeStamps, Patterns) {
    // Single-digit fields show the padding: "dd", "mm" and "hh" fill up with a zero, "d", "m" and
    // "H" do not. Minutes are "nn", because "mm" is the month.
    const LocalDateTime t{2017, 3, 1, 9, 7, 2, 0};
    EXPECT_EQ(formatDateTime("dd.mm.yyyy hh:nn:ss", t), "01.03.2017 09:07:02");
    EXPECT_EQ(formatDateTime("dd.mm.yyyy H:nn:ss", t), "01.03.2017 9:07:02");
    EXPECT_EQ(formatDateTime("hhnnss", t), "090702");
    EXPECT_EQ(formatDateTime("yyyy.mm.dd", t), "2017.03.01");
    EXPECT_EQ(formatDateTime("d.m.yyyy H:nn:ss", t), "1.3.2017 9:07:02");
}

TEST(Text, AllowedCharactersAndFileNames) {
    // Empty text contains nothing forbidden, so it passes.
    EXPECT_TRUE(JenPovoleneZnaky("", "abc"));
    EXPECT_TRUE(JenPovoleneZnaky("cab", "abc"));
    EXPECT_FALSE(JenPovoleneZnaky("ě", "abcde"));
    EXPECT_TRUE(JenPovoleneZnaky("§°", "§°"));
    // Leading blanks and dots are allowed as long as the name is not made of dots alone.
    for (const char* good : {"8594001234567", "Rohlík", "a.b", " x", "..a"})
        EXPECT_TRUE(isPlainFileName(good)) << good;
    // Refused are the empty name, names of dots alone, separators, the drive colon, wildcards,
    // quotes, brackets, the pipe, control characters including 0x7F, and bytes that are not UTF-8.
    for (const char* bad : {"", ".", "..", "...", "a/b", "a\\b", "C:x", "a*", "a?", "a\"", "<a", "a>", "a|b",
                            "a\tb", "a\x7f", "\xff\xfe"})
        EXPECT_FALSE(isPlainFileName(bad)) << bad;
    // Case is folded for accented letters too, but the accent itself still counts.
    EXPECT_TRUE(equalsIgnoreCase("ŽLUŤOUČKÝ", "žluťoučký"));
    EXPECT_FALSE(equalsIgnoreCase("a", "á"));
}
