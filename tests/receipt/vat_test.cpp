/*
 * Checks the VAT arithmetic of a receipt without composing one. The sums start at zero, addVatItem
 * adds each item to its slot, and vatRecapitulation turns the slots into printed lines; a storno
 * negates the sums in between. Slots are numbered from 1, while the arrays for rates, bases and
 * taxes start at 0. Sums stay unrounded until the recapitulation, and tax sums and the whole-crown
 * total round halves by different rules.
 */
#include "receipt/vat.h"
#include "store/errors.h"

#include <gtest/gtest.h>

using namespace valmorka;

namespace {

Config payerConfig() {
    Config c;
    c.BezDPH = false;
    c.PouzitDPH = true;
    c.DPHSazba = {"21", "15", "10", "0", "0"};
    c.UseD = {true, false, false, false, false};
    return c;
}

// The result is dereferenced unchecked, so pass only texts that are readable amounts with a
// decimal comma.
Amount amount(const char* text) {
    return *parseAmount(text);
}

} // namespace

TEST(Vat, RecapitulationByBothMethods) {
    struct Case {
        const char* name;
        bool coefficientBox;
        bool mathematicalForAll;
        const char* line;
    } cases[] = {
        {"mathematical deduction", false, false, "DPH 21% = 17,35Kč (bez DPH: 82,64Kč)"},
        {"coefficient", true, false, "DPH 21% = 17,36Kč (bez DPH: 82,63Kč)"},
        {"MatematickyOdpocet overrides the coefficient box", true, true,
         "DPH 21% = 17,35Kč (bez DPH: 82,64Kč)"},
    };
    // Three pieces at 33,33 make 99.99. Deduction gives 99.99 - 99.99 / 1.21 = 17.3536, printed as
    // 17,35. The coefficient gives 99.99 x 0.1736 = 17.3583, printed as 17,36, and the base moves
    // to 82,63 accordingly.
    for (const auto& tc : cases) {
        Config c = payerConfig();
        c.K[0] = tc.coefficientBox;
        c.MatematickyOdpocet = tc.mathematicalForAll;
        c.Koef[0] = "0,1736";
        VatSums sums;
        startVatSums(sums);
        addVatItem(sums, c, 1, amount("3"), "33,33");
        EXPECT_DOUBLE_EQ(sums.Zakl_dan[0], 99.99) << tc.name;
        EXPECT_EQ(vatRecapitulation(sums, c), std::vector<std::string>{tc.line}) << tc.name;
    }
}

TEST(Vat, SumsAreHeldUnroundedUntilTheRecapitulation) {
    Config c = payerConfig();
    VatSums sums;
    addVatItem(sums, c, 1, amount("3"), "33,33");
    // The stored tax is still 17.3536 and not 17.35; rounding item by item would let small errors
    // add up over a long receipt.
    EXPECT_NEAR(sums.Dan[0], 99.99 - 99.99 / 1.21, 1e-12);
    addVatItem(sums, c, 1, amount("1,5"), "Kč 3,33"); // 4,995: the price text keeps digits and comma only
    EXPECT_DOUBLE_EQ(sums.Zakl_dan[0], 99.99 + 4.995);

    // Without a printed recapitulation the sums stay as they are.
    for (auto [pouzit, bez] : {std::pair{false, false}, std::pair{true, true}}) {
        Config off = c;
        off.PouzitDPH = pouzit;
        off.BezDPH = bez;
        // Each pass works on its own copy, so both are compared with the same untouched sums.
        VatSums copy = sums;
        EXPECT_TRUE(vatRecapitulation(copy, off).empty());
        EXPECT_EQ(copy.Dan[0], sums.Dan[0]);
    }
}

TEST(Vat, StartClearsTheSlotsButNotTheAccountTotal) {
    VatSums sums;
    sums.Celk_trzba = 7;
    // Puts 2 x 3,5 = 7 into slot 2 so that there is something to clear; the account total set
    // above must survive the reset.
    addVatItem(sums, payerConfig(), 2, amount("2"), "3,5");
    startVatSums(sums);
    for (size_t i = 0; i < 5; ++i)
        EXPECT_EQ(sums.Zakl_dan[i] + sums.Dan[i], 0);
    EXPECT_EQ(sums.Celk_trzba, 7);
}

TEST(Vat, SlotsOutsideOneToFiveAddNothing) {
    for (int slot : {0, 6, -1}) {
        VatSums sums;
        // The price has no digits and would throw if it were read, so a quiet return proves that
        // the slot is checked first.
        addVatItem(sums, payerConfig(), slot, amount("1"), "bez ceny"); // not even the price is read
        for (size_t i = 0; i < 5; ++i)
            EXPECT_EQ(sums.Zakl_dan[i], 0) << slot;
    }
}

TEST(Vat, UnreadableTextsStopAtTheItemThatUsesThem) {
    struct Case {
        const char* name;
        const char* rate;
        bool coefficient;
        const char* koef;
        const char* price;
    } cases[] = {
        {"rate with a decimal comma", "21,5", false, "0", "10"},
        {"empty rate", "", false, "0", "10"},
        {"price without digits", "21", false, "0", "Kč"},
        {"coefficient without digits", "21", true, "x", "10"},
    };
    for (const auto& tc : cases) {
        Config c = payerConfig();
        // With this flag on, the deduction would win over the coefficient box and the last case
        // would never read its coefficient.
        c.MatematickyOdpocet = false;
        c.DPHSazba[0] = tc.rate;
        c.K[0] = tc.coefficient;
        c.Koef[0] = tc.koef;
        VatSums sums;
        EXPECT_THROW(addVatItem(sums, c, 1, amount("1"), tc.price), ConversionError) << tc.name;
        // Other slots do not read this rate.
        EXPECT_NO_THROW(addVatItem(sums, c, 2, amount("1"), "10")) << tc.name;
    }
}

TEST(Vat, StornoGivesNegativeTaxAndBase) {
    Config c = payerConfig();
    c.DPHSazba[0] = "15";
    VatSums sums;
    addVatItem(sums, c, 1, amount("2"), "3,5");
    // Has to run after all items are added and before the recapitulation: 7 at 15 % gives 0.913,
    // which becomes -0,91 with a base of -6,09.
    negateVatSums(sums);
    EXPECT_EQ(vatRecapitulation(sums, c), std::vector<std::string>{"DPH 15% = -0,91Kč (bez DPH: -6,09Kč)"});
}

// In 17.355 the nearest double is slightly too small, and rounding it directly would give 17.35;
// going by its text gives 17.36. Negative sums mirror positive ones, so a storno cancels its sale
// exactly.
TEST(Vat, TaxSumsRoundToTwoDecimalsHalvesAwayFromZero) {
    // 17,355 and 2,675 lie just below the half as doubles; their 15-digit text decides.
    const std::pair<double, double> cases[] = {
        {17.355, 17.36},  {-17.355, -17.36},         {2.675, 2.68}, {0.005, 0.01}, {0.0049999, 0},
        {17.3536, 17.35}, {1234567.125, 1234567.13}, {0.1, 0.1},    {1e-9, 0},     {0, 0},
    };
    for (auto [in, out] : cases)
        EXPECT_DOUBLE_EQ(roundTaxSum(in), out) << in;
}

// Unlike the tax sums, a half goes to the even neighbour: 123,5 and 3,5 go up to 124 and 4, while
// 122,5 goes down to 122. Negative totals follow the same rule, so -7,5 becomes -8.
TEST(Vat, RoundedTotalHalvesToEven) {
    struct Case {
        const char* total;
        int64_t whole;
    } cases[] = {
        {"123,5", 124}, {"122,5", 122}, {"-7,5", -8}, {"-122,5", -122},
        {"99,99", 100}, {"0,4999", 0},  {"3,5", 4},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(roundedTotal(parseAmount(tc.total).value()), tc.whole) << tc.total;
}
