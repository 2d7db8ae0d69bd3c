#include "till/calculator.h"

#include <gtest/gtest.h>

using namespace valmorka;

namespace {

struct Case {
    const char* keys;
    const char* display;
    const char* pending = "";
};

std::string run(const char* keys) {
    Calculator c;
    c.pressAll(keys);
    return c.display();
}

} // namespace

TEST(Calculator, DecimalArithmeticWithoutBinarySurprises) {
    const Case cases[] = {
        {"0,1+0,2=", "0,3"},
        {"1,1*1,1=", "1,21"},
        {"0,3-0,1=", "0,2"},
        {"3*0,1=", "0,3"},
        {"1-0,9=", "0,1"},
        {"19,9*3=", "59,7"},
        {"100/3=", "33,3333333333333"},
        {"2/3=", "0,666666666666667"}, // halves away from zero on the 15th digit
        {"1/8=", "0,125"},
        {"10/4=", "2,5"},
        {"0,5-1=", "-0,5"},
        {"5-5=", "0"},
        {"999999999999999+1=", "Chyba"}, // 16 integer digits do not fit
        {"999999999999999*10=", "Chyba"},
        {"99999999999999,9+0,1=", "100000000000000"},
        {"1/0=", "Chyba"},
        {"0,000000000000001/2=", "0,000000000000001"}, // 15 places, the half rounded up
        {"0,000000000000001/3=", "0"},
        {"123456789,123456*1000000=", "123456789123456"},
        {"1/3*3=", "0,999999999999999"}, // as on paper with 15 places
        {"7,50*2=", "15"},
        {"0-2=/3=", "-0,666666666666667"},
        {"999999999999999*999999999999999=", "Chyba"},
        {"100000000000000+0,000000000000001=", "100000000000000"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(run(c.keys), c.display) << c.keys;
}

TEST(Calculator, KeysAsOnADeskCalculator) {
    const Case cases[] = {
        {"", "0"},
        {"12,50", "12,50"},   // typed text is shown as typed
        {",5", "0,5"},        // a comma first gets its zero
        {"1,2,3", "1,23"},    // a second comma is ignored
        {"007", "7"},         // no leading zeros
        {"2+3*4=", "20"},     // operations run as the keys come
        {"2+3*", "5", "5 ×"}, // the pending operation is shown above
        {"2+*3=", "6"},       // a second operation key replaces the first
        {"2+3==", "8"},       // = again repeats the last operation
        {"2+3=10=", "13"},    // … on a new number too
        {"5*=", "25"},        // no second operand: the first one again
        {"200+10%", "20", "200 +"},
        {"200+10%=", "220"},
        {"200-10%=", "180"},
        {"50*10%=", "5"},
        {"50/10%=", "500"},
        {"25%", "0,25"},
        {"123\b", "12"},
        {"1\b\b", "0"},
        {"2+3=\b", "5"}, // a result is not edited
        {"12+3C", "0"},
        {"1/0=5", "5"},                          // a digit after an error starts anew
        {"1/0=+", "Chyba"},                      // operations wait for C or a new number
        {"1234567890123456", "123456789012345"}, // 15 digits at most
        {"0,1234567890123456", "0,123456789012345"},
        {"3=", "3"},
    };
    for (const Case& c : cases) {
        Calculator calc;
        calc.pressAll(c.keys);
        EXPECT_EQ(calc.display(), c.display) << c.keys;
        EXPECT_EQ(calc.pending(), c.pending) << c.keys;
    }
    Calculator calc;
    EXPECT_FALSE(calc.press('x'));
    EXPECT_TRUE(calc.press('.'));
    EXPECT_EQ(calc.display(), "0,");
}
