/*
 * Drives the checkout from a stored account to the finished receipt and compares the lines in the
 * receipt window. Each test builds a TestSystem, sets it up with sellWithoutEet, usually writes
 * account 1, and then calls VygenerujButClick. The composed lines can afterwards be read from the
 * window, from PosledniUctenka and from LastReceipt.txt, which have to agree after success and
 * stay untouched after a failure. Settings that differ from the fixture must be set after
 * sellWithoutEet, which overwrites several of them.
 */
#include "receipt/receipt_composer.h"

#include "receipt_fixture.h"
#include "store/errors.h"
#include "store/list_file.h"

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// The separator under the default settings. Its length does not follow CharsPerLine: the first
// test fills lines of 45 columns and the item test lines of 40, and both get 40 dashes.
const std::string kDashes(40, '-');

// value() throws when the file is missing, so a receipt that was never saved fails the test
// instead of passing as an empty list.
std::vector<std::string> lastReceiptFile(TestSystem& t) {
    return readListFile(t.file("LastReceipt.txt")).value();
}

} // namespace

TEST(ReceiptComposer, ComposesTheShopReceiptLineForLine) {
    TestSystem t;
    // The clock supplies both the date line and the year in the last line; the hour is printed
    // without a leading zero, 9:07:02.
    t.clock.time = {2019, 3, 5, 9, 7, 2, 0};
    sellWithoutEet(t, "7");
    t->settings.values.ePor = "12";
    // Two pieces at 3,5 in slot 1 make 7. At 15 % the base is 7 / 1.15 = 6.087 and the tax 0.913,
    // printed as 6,09 and 0,91.
    writeAccount(t, 1, {{"2", "Rohlík", "3,5", "1"}});

    t->checkout.VygenerujButClick();

    // Blanks fill the item and total lines to 45 columns: 8 for 2xRohlík, 16 blanks and 21 for the
    // price part, or 16 + 26 + 3 for the total. Widths count characters, so accented letters take
    // one column although they are two bytes in UTF-8.
    const std::vector<std::string> expected{
        "Firma, s.r.o.",
        "Ulicovitá 123.",
        "123 45 Městov",
        "www.example.invalid",
        kDashes,
        "2xRohlík" + std::string(16, ' ') + "(2x3,5Kč) = 7Kč [15%]",
        kDashes,
        "CELKEM K ÚHRADĚ:" + std::string(26, ' ') + "7Kč",
        kDashes,
        "DPH 15% = 0,91Kč (bez DPH: 6,09Kč)",
        kDashes,
        "Číslo účtenky: 12",
        "Datum a čas vydání: 05.03.2019 9:07:02",
        kDashes,
        "Děkujeme za Vaši návštěvu!",
        "Valmorka © 2019 www.example.invalid",
    };
    EXPECT_EQ(t->receiptWindow.Ucet(), expected);
    EXPECT_TRUE(t->receiptWindow.visible());
    EXPECT_EQ(t->receiptWindow.PosledniUctenka, expected);
    EXPECT_EQ(lastReceiptFile(t), expected);
    // Windows-1250 with CR LF, as start-up reads it back.
    const std::string bytes = readBytes(t.file("LastReceipt.txt"));
    // In Windows-1250 á is the single byte E1, so with their line ends the two lines take 15 + 16
    // = 31 bytes.
    EXPECT_EQ(bytes.substr(0, 31), "Firma, s.r.o.\r\nUlicovit\xE1 123.\r\n");
    EXPECT_EQ(t->settings.values.ePor, "12"); // without EET the checkout advances the number
    EXPECT_FALSE(std::filesystem::exists(t.file("Valmorka.cfg")));
}

// Quantity times price is printed unrounded, as in 1,5 x 33,333 = 49,9995. The rate in brackets
// comes from the item's VAT slot; slots 0 and 7 have no rate, and their brackets stay empty.
TEST(ReceiptComposer, ItemLines) {
    TestSystem t;
    sellWithoutEet(t, "0");
    t->settings.values.CharsPerLine = 40;
    writeAccount(t, 1,
                 {
                     {"0,5", "Sýr", "120", "2"},
                     {"1", "Dárkový balíček s velmi dlouhým jménem", "99,9", "1"},
                     {"3", "Záloha", "3", "0"},
                     {"1,5", "Jablka", "33,333", "7"},
                 });
    t->checkout.VygenerujButClick();
    const auto& lines = t->receiptWindow.Ucet();
    const std::vector<std::string> items(lines.begin() + 5, lines.begin() + 9);
    EXPECT_EQ(items, (std::vector<std::string>{
                         "0,5xSýr" + std::string(8, ' ') + " (0,5x120Kč) = 60Kč [21%]",
                         // Too long for the line: no blanks, nothing cut.
                         "1xDárkový balíček s velmi dlouhým jménem (1x99,9Kč) = 99,9Kč [15%]",
                         "3xZáloha" + std::string(15, ' ') + " (3x3Kč) = 9Kč []",
                         // Exactly 40 characters without a blank added.
                         "1,5xJablka (1,5x33,333Kč) = 49,9995Kč []",
                     }));
    EXPECT_EQ(lines[9], kDashes);
}

// A name with a drawer kick, a cut and a terminal escape in it (a hand-edited account, an old price
// list) prints as its letters; the shop's own header keeps what the shop typed.
TEST(ReceiptComposer, StoredNamesReachThePaperWithoutControlCharacters) {
    TestSystem t;
    sellWithoutEet(t, "0");
    t->settings.values.UcetHlavickaRadek[0] = "Firma\t s.r.o.";
    // The name hides ESC, GS, BEL and 0x19 between printable characters. The bytes c3 ba are the
    // letter ú in UTF-8 and have to survive, so a filter that worked on single bytes above 0x7f
    // would break this name.
    writeAccount(t, 1, {{"1", "Pivo\x1bp0\x19\xc3\xba\x1dV1\x1b[2J\x07", "30", "1"}});
    t->checkout.VygenerujButClick();
    const auto& lines = t->receiptWindow.Ucet();
    EXPECT_EQ(lines[0], "Firma\t s.r.o.");
    bool found = false;
    // The loop variable must be a reference: the first line is recognised below by its address,
    // and a copy would never match it. That line is exempt because its tab was typed into the
    // header by the shop.
    for (const std::string& line : lines) {
        if (line.starts_with("1xPivo")) {
            found = true;
            EXPECT_TRUE(line.starts_with("1xPivop0úV1[2J ")) << line;
        }
        if (&line != &lines[0]) {
            for (const char c : line)
                EXPECT_FALSE(static_cast<unsigned char>(c) < 0x20 || c == 0x7f) << line;
        }
    }
    EXPECT_TRUE(found);
}

TEST(ReceiptComposer, EmptyHeaderAndFooterLinesAndAMissingAccountAreLeftOut) {
    // No account file is written here, so the receipt has no items and still gets its total,
    // number and date. OddZnaku 0 turns the separators into empty lines rather than dropping them,
    // while PouzitDPH false drops the VAT line together with its separator.
    TestSystem t;
    sellWithoutEet(t, "0");
    Config& c = t->settings.values;
    c.UcetHlavickaRadek = {"", "Obchod U Lípy", "", ""};
    c.UcetPatickaRadek = {"", "", "Na shledanou", ""};
    c.PouzitDPH = false;
    c.OddZnaku = 0;

    t->checkout.VygenerujButClick();

    EXPECT_EQ(t->receiptWindow.Ucet(), (std::vector<std::string>{
                                           "Obchod U Lípy",
                                           "",
                                           "",
                                           "CELKEM K ÚHRADĚ:" + std::string(26, ' ') + "0Kč",
                                           "",
                                           "Číslo účtenky: 1",
                                           "Datum a čas vydání: 01.03.2017 14:23:05",
                                           "",
                                           "Na shledanou",
                                           "Valmorka © 2017 www.example.invalid",
                                       }));
}

// The till keeps a positive total of 7 and only the storno flag turns the receipt negative. The
// minus sign takes one column, so 25 blanks stand before -7Kč where a sale has 26 before 7Kč.
TEST(ReceiptComposer, StornoReceipt) {
    TestSystem t;
    sellWithoutEet(t, "7");
    t->settings.values.Zaokrouhlovat = true;
    t->till.storno = true;
    writeAccount(t, 1, {{"2", "Rohlík", "3,5", "1"}});

    t->checkout.VygenerujButClick();

    const auto& lines = t->receiptWindow.Ucet();
    // Stops the test here if the receipt is too short, because the range below would otherwise run
    // past its end.
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 6, lines.begin() + 13),
              (std::vector<std::string>{
                  kDashes,
                  "*** !!! STORNO ÚČET !!! ***",
                  "CELKEM K ÚHRADĚ:" + std::string(25, ' ') + "-7Kč",
                  "Po zaokrouhlení: -7Kč",
                  kDashes,
                  "DPH 15% = -0,91Kč (bez DPH: -6,09Kč)",
                  kDashes,
              }));
    EXPECT_EQ(t->till.CelkovaCena(), "-7Kč");
    EXPECT_LT(t->vat.Zakl_dan[0], 0);
}

// Halves go to the even whole number: 123,5 becomes 124 and 122,5 becomes 122. No account is
// written, which shows that the total comes from the till and not from adding up items.
TEST(ReceiptComposer, RoundedTotalLine) {
    for (auto [total, rounded] :
         {std::pair{"123,5", "Po zaokrouhlení: 124Kč"}, std::pair{"122,5", "Po zaokrouhlení: 122Kč"}}) {
        TestSystem t;
        sellWithoutEet(t, total);
        t->settings.values.Zaokrouhlovat = true;
        t->checkout.VygenerujButClick();
        const auto& lines = t->receiptWindow.Ucet();
        const auto at = std::find(lines.begin(), lines.end(), rounded);
        ASSERT_NE(at, lines.end()) << total;
        EXPECT_TRUE((at - 1)->starts_with("CELKEM K ÚHRADĚ:"));
    }
}

// Composing the same account twice must not add it up twice: without the reset the base would be
// 14 after the second click.
TEST(ReceiptComposer, EveryCompositionStartsFromZeroSums) {
    TestSystem t;
    sellWithoutEet(t, "7");
    writeAccount(t, 1, {{"2", "Rohlík", "3,5", "1"}});
    t->checkout.VygenerujButClick();
    t->checkout.VygenerujButClick();
    EXPECT_DOUBLE_EQ(t->vat.Zakl_dan[0], 7);
    EXPECT_NE(std::find(t->receiptWindow.Ucet().begin(), t->receiptWindow.Ucet().end(),
                        "DPH 15% = 0,91Kč (bez DPH: 6,09Kč)"),
              t->receiptWindow.Ucet().end());
}

// DPHSazba[1] is the rate of slot 2, which the second item uses. The first item, in slot 1, is
// therefore composed before either case fails, one on a rate that is not a whole number and one on
// a price without digits.
TEST(ReceiptComposer, AFailedCompositionKeepsTheLastReceiptAndTheAccount) {
    struct Case {
        const char* name;
        const char* rate;
        const char* price;
    } cases[] = {{"rate 21,5", "21,5", "10"}, {"price without digits", "21", "zdarma"}};
    for (const auto& tc : cases) {
        TestSystem t;
        sellWithoutEet(t, "13,5");
        t->settings.values.DPHSazba[1] = tc.rate;
        writeAccount(t, 1, {{"1", "Chléb", "3,5", "1"}, {"1", "Víno", tc.price, "2"}});
        writeListFile(t.file("LastReceipt.txt"), {"předchozí účtenka"});
        // The previous receipt is planted both on disk and in memory, since a failed composition
        // could overwrite either one.
        t->receiptWindow.PosledniUctenka = {"předchozí účtenka"};
        const std::string account = readBytes(t.file("Ucet1.dat"));
        const std::string previous = readBytes(t.file("LastReceipt.txt"));

        EXPECT_THROW(t->checkout.VygenerujButClick(), ConversionError) << tc.name;

        EXPECT_EQ(readBytes(t.file("LastReceipt.txt")), previous) << tc.name;
        EXPECT_EQ(t->receiptWindow.PosledniUctenka, std::vector<std::string>{"předchozí účtenka"}) << tc.name;
        EXPECT_EQ(readBytes(t.file("Ucet1.dat")), account) << tc.name;
        // The window keeps what was made before the failing item.
        const auto& lines = t->receiptWindow.Ucet();
        // Four header lines, a separator and the first item make six; nothing of the failing item
        // is added.
        ASSERT_EQ(lines.size(), 6u) << tc.name;
        EXPECT_TRUE(lines.back().starts_with("1xChléb")) << tc.name;
    }
}

// EET is used while PouzivatEET is ticked and the time is before the deployment's cut-off.
TEST(ReceiptComposer, EetBlockOnlyBeforeTheCutOff) {
    // The first two rows sit on either side of the limit: 22:59:59 still gets the block, and
    // 23:00:00 no longer does.
    struct Case {
        LocalDateTime now;
        bool eet;
    } cases[] = {
        {{2022, 12, 31, 22, 59, 59, 0}, true},
        {{2022, 12, 31, 23, 0, 0, 0}, false},
        {{2025, 6, 1, 10, 0, 0, 0}, false},
    };
    for (const auto& tc : cases) {
        TestSystem t;
        t.clock.time = tc.now;
        sellWithoutEet(t, "0");
        // Has to come after sellWithoutEet, which switches EET off.
        t->settings.values.PouzivatEET = true;
        t->settings.values.ePor = "5";
        // Stores the same number as in the settings, so the file later shows whether composing
        // advanced it: 6 with EET, still 5 without. The receipt itself prints 5 both times, the
        // number before the advance.
        RecordFile(t.file("Valmorka.cfg")).writeInteger("Global", "ePor", 5);
        t->checkout.VygenerujButClick();
        const auto& lines = t->receiptWindow.Ucet();
        const bool hasBkp = std::find(lines.begin(), lines.end(), "BKP: ") != lines.end();
        EXPECT_EQ(hasBkp, tc.eet) << tc.now.year;
        EXPECT_EQ(RecordFile(t.file("Valmorka.cfg")).readInteger("Global", "ePor", 0), tc.eet ? 6 : 5);
        EXPECT_NE(std::find(lines.begin(), lines.end(), "Číslo účtenky: 5"), lines.end());
    }
}

TEST(ReceiptComposer, NoCutOffKeepsEetInUse) {
    TestSystem t;
    // EETKonec=0 removes the limit. The file is in place before make(), and the clock then stands
    // in 2030, years after the limit tested above, so the block can appear only because of this
    // setting.
    writeBytes(t.file("Nasazeni.cfg"), "[Global]\r\nEETKonec=0\r\n");
    t.make();
    t.clock.time = {2030, 1, 1, 8, 0, 0, 0};
    sellWithoutEet(t, "0");
    t->settings.values.PouzivatEET = true;
    t->checkout.VygenerujButClick();
    const auto& lines = t->receiptWindow.Ucet();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "BKP: "), lines.end());
}
