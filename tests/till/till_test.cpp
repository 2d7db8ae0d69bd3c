/*
 * Exercises the till against real files in a temporary data directory: selling goods into numbered
 * account files, taking lines out again, paging the category and goods buttons, and computing the
 * screen layout. A sale reads a card from SkladoveKarty, lowers its stock, appends a section to
 * the account file and lists the account again, so most checks compare both the files and the
 * till's public fields. Dialogs are scripted: answers are queued before the call that asks, and
 * shown messages are collected for comparison. The layout and clock tests at the end need no data
 * directory, as they call pure calculations.
 */
#include "store/errors.h"
#include "store/record_file.h"
#include "support/test_support.h"
#include "till/till.h"
#include "till/till_layout.h"

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// A data directory with the till's subdirectories and a few cards.
struct TillFixture : ::testing::Test {
    TestSystem t;
    Till& till() { return t->till; }

    // Runs before each test, so every test starts with empty card, category and archive
    // directories and with account 1 selected. The settings are loaded before the account is
    // chosen.
    void SetUp() override {
        for (const char* d : {"SkladoveKarty", "Kategorie", "Archiv"})
            std::filesystem::create_directories(t.file(d));
        t->settings.load(t.printer);
        till().selectAccount(1);
    }
    // Writes a whole card file, replacing an earlier one of the same code; tests use this to put
    // the stock back between two sales. The body holds the lines below [Global], each ended by CR
    // LF.
    void card(const std::string& code, const std::string& body) {
        writeBytes(t.file("SkladoveKarty/" + code + ".dat"), "[Global]\r\n" + body);
    }
    void category(const std::string& name, const std::string& lines) {
        writeBytes(t.file("Kategorie/" + name + ".dat"), lines);
    }
    std::string stock(const std::string& code) {
        return RecordFile(t.file("SkladoveKarty/" + code + ".dat")).readText("Global", "Skladem", "<none>");
    }
    // Gives access to the account's file by number; the tests call load() or readText() on it
    // after a sale to see the stored lines.
    RecordFile account(int n = 1) { return RecordFile(t.file("Ucet" + std::to_string(n) + ".dat")); }
};

} // namespace

TEST_F(TillFixture, FirstItemCreatesTheAccountAndListsIt) {
    card("111", "Jmeno=Rohlík\r\nCena=3,5\r\nSazbaDPH=2\r\nSkladem=10\r\n");
    EXPECT_EQ(till().Odskladnit("111"), SaleResult::Sold);
    // The whole file is compared byte by byte, which fixes the order of the keys and the line
    // ends. The name was written to the card as UTF-8 but is stored with í as the single byte
    // 0xED. DateTime can be a constant because the test system's clock does not move with real
    // time.
    EXPECT_EQ(readBytes(t.file("Ucet1.dat")),
              "[Data]\r\nPolozek=1\r\n[Data1]\r\nKusu=1\r\nEAN=111\r\nJmeno=Rohl\xEDk\r\n"
              "Cena=3,5\r\nDPH=2\r\nDateTime=1488378185\r\n");
    EXPECT_EQ(stock("111"), "9");
    ASSERT_EQ(till().UctenkaViditelna.size(), 1u);
    // The amount is quantity times price, 1 × 3,5 = 3,5, and the rate number 2 from the card is
    // shown as 21%.
    EXPECT_EQ(till().UctenkaViditelna[0],
              "<Font face=\"Courier\"><b>1x</b> <font color=\"#3300CC\">Rohlík</font> "
              "(1x 3,5Kč)= <b>3,5Kč</b> <i>[21%]</i></font>");
    EXPECT_EQ(till().CelkovaCena(), "3,5Kč");
    EXPECT_DOUBLE_EQ(t->vat.Celk_trzba, 3.5);
}

TEST_F(TillFixture, ListingIsExactAndUsesItsDefaults) {
    writeBytes(t.file("Ucet1.dat"),
               "[Data]\r\nPolozek=3\r\n[Data1]\r\nKusu=1,5\r\nJmeno=A<b>\r\nCena=3,33\r\nDPH=1\r\n"
               "[Data2]\r\nCena=1 000,5\r\nDPH=7\r\n[Data3]\r\n");
    till().NacistUcet();
    ASSERT_EQ(till().UctenkaViditelna.size(), 3u);
    // 1,5 × 3,33 = 4,995 is shown in full, not rounded to two decimals.
    EXPECT_NE(till().UctenkaViditelna[0].find("(1,5x 3,33Kč)= <b>4,995Kč</b> <i>[15%]</i>"),
              std::string::npos);
    // The listing is markup itself, so a name's angle brackets have to be escaped or they would be
    // taken as tags.
    EXPECT_NE(till().UctenkaViditelna[0].find(">A&lt;b&gt;</font>"), std::string::npos);
    // The space in 1 000,5 is skipped, a missing quantity counts as 1, a missing name gets the
    // stock text, and rate number 7 leaves the brackets empty.
    EXPECT_NE(
        till().UctenkaViditelna[1].find("Neoznačené zboží</font> (1x 1000,5Kč)= <b>1000,5Kč</b> <i>[]</i>"),
        std::string::npos);
    // An empty section still makes a line: one piece at price 0 with the default rate of 15%.
    EXPECT_NE(till().UctenkaViditelna[2].find("(1x 0Kč)= <b>0Kč</b> <i>[15%]</i>"), std::string::npos);
    // 4,995 + 1000,5 + 0 = 1005,495, so the total is the sum of the unrounded lines.
    EXPECT_EQ(till().CelkovaCena(), "1005,495Kč");
}

TEST_F(TillFixture, AMissingAccountShowsNothingAndZero) {
    // A leftover value from another account, set here to prove that selecting an account without a
    // file brings the takings back to zero.
    t->vat.Celk_trzba = 5;
    till().selectAccount(3);
    EXPECT_TRUE(till().UctenkaViditelna.empty());
    EXPECT_EQ(till().CelkovaCena(), "0Kč");
    EXPECT_EQ(t->vat.Celk_trzba, 0);
    EXPECT_TRUE(till().isAccountButtonYellow(3));
    EXPECT_FALSE(till().isAccountButtonYellow(1));
    // Selecting an account creates no file; the first sale does that.
    EXPECT_FALSE(std::filesystem::exists(t.file("Ucet3.dat")));
}

TEST_F(TillFixture, DamagedCountsMakeNoPhantomLinesAndTheNextSaleNoGap) {
    const std::string line = "Kusu=1\r\nJmeno=Sůl\r\nCena=2\r\n";
    // One damaged account file: the count as written, the line sections really present, and how
    // many lines the till should take as valid.
    struct Case {
        std::string count;
        std::vector<int> sections;
        size_t listed; // lines shown; the next sale becomes line listed + 1
    };
    const std::vector<Case> cases{
        {"1000000000", {1, 2, 3}, 3},
        {"-5", {1}, 0},
        {"abc", {1}, 0},
        {"3", {1, 3}, 3}, // a missing line inside the count takes the defaults
        {"2", {1, 2, 3}, 2},
    };
    // A stock of 5 covers the five sales below, one for each case.
    card("1", "Jmeno=x\r\nSkladem=5\r\n");
    for (const Case& c : cases) {
        std::string text = "[Data]\r\nPolozek=" + c.count + "\r\n";
        for (int s : c.sections)
            text += "[Data" + std::to_string(s) + "]\r\n" + line;
        writeBytes(t.file("Ucet1.dat"), text);
        till().NacistUcet();
        EXPECT_EQ(till().UctenkaViditelna.size(), c.listed) << c.count;
        // The sale writes line listed + 1 and stores that as the new count. With a count of 2 and
        // three sections it overwrites the old Data3, so the name there must now be x and not Sůl.
        till().Odskladnit2("1", Amount::fromWhole(1));
        const RecordDocument doc = account().load();
        EXPECT_EQ(doc.readInteger("Data", "Polozek", 0), static_cast<int32_t>(c.listed + 1)) << c.count;
        EXPECT_EQ(doc.readText("Data" + std::to_string(c.listed + 1), "Jmeno", ""), "x") << c.count;
        EXPECT_EQ(till().UctenkaViditelna.size(), c.listed + 1) << c.count;
    }
}

TEST_F(TillFixture, AnUnreadablePriceStopsTheListingAtThatLine) {
    writeBytes(t.file("Ucet1.dat"), "[Data]\r\nPolozek=2\r\n[Data1]\r\nCena=2\r\n[Data2]\r\nCena=Kč\r\n");
    EXPECT_THROW(till().NacistUcet(), ConversionError);
    EXPECT_EQ(till().UctenkaViditelna.size(), 1u);
    EXPECT_EQ(till().CelkovaCena(), "0Kč");
}

TEST_F(TillFixture, RemovingLineTwoOfThreeMovesTheRestUp) {
    card("A", "Skladem=1\r\n");
    card("B", "Skladem=1\r\n");
    card("C", "Skladem=1\r\n");
    writeBytes(t.file("Ucet1.dat"),
               "[Data]\r\nPolozek=3\r\n"
               "[Data1]\r\nKusu=1\r\nEAN=A\r\nJmeno=a\r\nCena=1\r\nDPH=1\r\nDateTime=10\r\n"
               "[Data2]\r\nKusu=1,5\r\nEAN=b\r\nJmeno=b\r\nCena=2\r\nDPH=2\r\nDateTime=20\r\n"
               "[Data3]\r\nKusu=3\r\nEAN=C\r\nJmeno=c\r\nCena=3,25\r\nDPH=3\r\nDateTime=30\r\n");
    till().NacistUcet();
    till().UctenkaViditelnaIndex = 1;
    till().OdebratButListekClick();
    // The card had 1 and the removed line held 1,5, so the stock goes back up to 2,5. The cards of
    // the lines that stay are left alone.
    EXPECT_EQ(stock("B"), "2,5"); // found whatever the letter case of the code
    EXPECT_EQ(stock("A"), "1");
    const RecordDocument doc = account().load();
    EXPECT_EQ(doc.readInteger("Data", "Polozek", 0), 2);
    EXPECT_FALSE(doc.hasSection("Data3"));
    EXPECT_EQ(doc.readText("Data2", "EAN", ""), "C");
    EXPECT_EQ(doc.readText("Data2", "Kusu", ""), "3");
    EXPECT_EQ(doc.readText("Data2", "Cena", ""), "3,25");
    EXPECT_EQ(doc.readText("Data2", "DPH", ""), "3");
    EXPECT_EQ(doc.readText("Data2", "DateTime", ""), "30");
    EXPECT_EQ(doc.readText("Data1", "EAN", ""), "A");
    // No helper section may be left in the file once the lines have been moved.
    EXPECT_FALSE(doc.hasSection("Temp1"));
    EXPECT_EQ(till().UctenkaViditelna.size(), 2u);
}

TEST_F(TillFixture, RemovingNeedsASelectionAndTheOnlyLineLeavesAnEmptyAccount) {
    // Nothing is selected yet, so the click shows a message and changes nothing.
    till().OdebratButListekClick();
    EXPECT_EQ(t.dialogs.texts(), (std::vector<std::string>{"Není vybráno žádné zboží ke zrušení."}));
    card("A", "Skladem=0\r\n");
    // The raw value counts ten-thousandths, so 15000 is 1,5. Stock falls from 0 to -1,5 here, and
    // removing the line brings it back to 0.
    till().Odskladnit2("A", Amount::fromRaw(15000));
    till().UctenkaViditelnaIndex = 0;
    till().OdebratButListekClick();
    EXPECT_EQ(stock("A"), "0");
    // The account file stays, with a count of zero and no line sections, so an emptied account
    // differs from one that was never used.
    EXPECT_EQ(readBytes(t.file("Ucet1.dat")), "[Data]\r\nPolozek=0\r\n");
}

TEST_F(TillFixture, EmptyingReturnsStockAndSaysNothingOfADirectLine) {
    card("A", "Skladem=2\r\n");
    till().Odskladnit2("A", Amount::fromRaw(15000));
    till().JmenoPolozky = "Oprava";
    till().CenaPolozky = "150";
    till().PrimeProdejKusu = "2";
    // The selected rate counts from zero while the account stores it from one, so 1 here is
    // written as DPH=2.
    till().DPHSazbaPolozky = 1;
    till().PridatPolozkuClick();
    // A directly entered line has no card; DIRECT stands in place of a code, and removal uses it
    // to leave stock alone and show no message.
    EXPECT_EQ(account().readText("Data2", "EAN", ""), "DIRECT");
    EXPECT_EQ(account().readText("Data2", "DPH", ""), "2");
    EXPECT_EQ(stock("A"), "0,5");
    // A line whose card was deleted since is still told of.
    writeBytes(t.file("SkladoveKarty/gone.dat"), "[Global]\r\nSkladem=1\r\n");
    till().Odskladnit2("gone", Amount::fromWhole(1));
    std::filesystem::remove(t.file("SkladoveKarty/gone.dat"));
    t.dialogs.shown.clear();
    till().UctenkaViditelnaIndex = 1; // removing the direct line alone
    till().OdebratButListekClick();
    EXPECT_TRUE(t.dialogs.shown.empty());
    // A direct line is added again, so that emptying meets a line with a card, a line whose card
    // is gone and a line that never had one.
    till().PridatPolozkuClick();
    till().VyprazdnitUcetButClick();
    // The stock of A was 0,5 after the sale of 1,5, and emptying returns it to 2. The missing card
    // gives one message and does not stop the rest.
    EXPECT_EQ(stock("A"), "2");
    EXPECT_EQ(t.dialogs.texts(), (std::vector<std::string>{"Dané zboží s EAN/PLU gone nenalezeno!"}));
    EXPECT_EQ(readBytes(t.file("Ucet1.dat")), "[Data]\r\nPolozek=0\r\n");
    EXPECT_EQ(till().CelkovaCena(), "0Kč");
}

// A card's stock and the setting that permits selling below zero, with the result and the stock
// expected after a sale of 3.
struct StockRuleCase {
    const char* stock;
    bool minusAllowed;
    SaleResult expected;
    const char* stockAfter;
};

TEST_F(TillFixture, StockRule) {
    // The rule asks whether any stock is left, not whether it is enough: with 0,5 in stock a sale
    // of 3 goes through and leaves -2,5. A stock of zero or less is refused unless the setting
    // allows it.
    const StockRuleCase cases[] = {{"0", false, SaleResult::Refused, "0"},
                                   {"-1", false, SaleResult::Refused, "-1"},
                                   {"0,5", false, SaleResult::Sold, "-2,5"},
                                   {"0", true, SaleResult::Sold, "-3"}};
    for (const auto& c : cases) {
        card("X", std::string("DefaultKusu=3\r\nSkladem=") + c.stock + "\r\n");
        t->settings.values.ProdejMinus = c.minusAllowed;
        t.dialogs.shown.clear();
        // The goods button takes its quantity from DefaultKusu on the card.
        EXPECT_EQ(till().Odskladnit("X"), c.expected) << c.stock;
        EXPECT_EQ(stock("X"), c.stockAfter) << c.stock;
        till().EAN = "X";
        till().ProdejKusu = "3";
        // The first sale changed the stock, so the card is written afresh before the same case is
        // tried by scanning.
        card("X", std::string("DefaultKusu=3\r\nSkladem=") + c.stock + "\r\n");
        EXPECT_EQ(till().EANEnter(), c.expected) << c.stock;
        EXPECT_EQ(stock("X"), c.stockAfter) << c.stock;
        if (c.expected == SaleResult::Refused) {
            // Two equal messages, one from the goods button and one from the scan, since the list
            // was cleared once for both.
            EXPECT_EQ(t.dialogs.texts(),
                      std::vector<std::string>(
                          2, "Nedostatek zboží na skladě. Není povolen prodej do mínusu v Nastavení."));
            // A refused code stays in the field, so the cashier can try again without another
            // scan.
            EXPECT_EQ(till().EAN, "X");
        }
    }
    // "Přidat do účtu" knows no stock rule.
    card("X", "Skladem=0\r\n");
    t->settings.values.ProdejMinus = false;
    till().EAN = "X";
    till().ProdejKusu = "2";
    // The add button sells 2 from a stock of 0 where a scan would be refused, and it keeps the
    // code in the field.
    EXPECT_EQ(till().PridatDoUctuButClick(), SaleResult::Sold);
    EXPECT_EQ(stock("X"), "-2");
    EXPECT_EQ(till().EAN, "X");
}

TEST_F(TillFixture, ScanAsksForTheQuantityWhenTheCardSaysSo) {
    card("Q", "Jmeno=Sýr\r\nPozadovatMnozstvi=1\r\nDefaultKusu=0,5\r\nSkladem=10\r\n");
    // With this setting off, the quantity typed in the prompt stays in the quantity field after
    // the sale.
    t->settings.values.PoProdejiVracetMnozstvi = false;
    till().EAN = "Q";
    // Queued before the call, as the prompt takes its answer from this list as soon as it is
    // asked.
    t.dialogs.inputs.push_back("1,25");
    EXPECT_EQ(till().EANEnter(), SaleResult::Sold);
    ASSERT_EQ(t.dialogs.asked.size(), 1u);
    EXPECT_EQ(t.dialogs.asked[0].caption, "Zadejte množství");
    EXPECT_EQ(t.dialogs.asked[0].prompt, "Zadejte množství (včetně desetinné čásky):");
    // The prompt is filled in with the card's DefaultKusu, not with the till's quantity field.
    EXPECT_EQ(t.dialogs.asked[0].prefilled, "0,5");
    EXPECT_TRUE(t.dialogs.asked[0].number);
    EXPECT_EQ(till().ProdejKusu, "1,25");
    // 10 - 1,25 = 8,75; the prompted quantity reaches both the stock and the account line.
    EXPECT_EQ(stock("Q"), "8,75");
    EXPECT_EQ(account().readText("Data1", "Kusu", ""), "1,25");
    // A finished scan empties the code field, ready for the next one.
    EXPECT_EQ(till().EAN, "");

    t->settings.values.PoProdejiVracetMnozstvi = true;
    till().EAN = "Q";
    t.dialogs.inputs.push_back("1.5"); // the full stop is a decimal point
    till().EANEnter();
    EXPECT_EQ(account().readText("Data2", "Kusu", ""), "1,5");
    // With the setting on, the field goes back to 1,00 after the sale, so the next scan does not
    // repeat a large quantity by mistake.
    EXPECT_EQ(till().ProdejKusu, "1,00");
    // Two sales of the same code leave one entry in the history.
    EXPECT_EQ(t.history.entries(Till::kEanHistorySection, Till::kEanHistoryKey),
              std::vector<std::string>{"Q"});
}

TEST_F(TillFixture, ACancelledQuantityPromptSellsNothing) {
    card("Q", "Jmeno=Sýr\r\nPozadovatMnozstvi=1\r\nDefaultKusu=0,25\r\nSkladem=10\r\n");
    // A quantity other than the usual 1, so that a reset or an overwrite by the default 0,25 would
    // show below.
    till().ProdejKusu = "2";
    till().EAN = "Q";
    t.dialogs.inputs.push_back(std::nullopt); // "Zrušit"
    EXPECT_EQ(till().EANEnter(), SaleResult::Cancelled);
    t.dialogs.inputs.push_back(std::nullopt);
    EXPECT_EQ(till().Odskladnit("Q"), SaleResult::Cancelled); // the goods button
    EXPECT_EQ(t.dialogs.asked.size(), 2u);
    // The prompt comes before any writing, so cancelling has nothing to undo: no account file, the
    // same stock and both fields as they were.
    EXPECT_FALSE(account().exists());
    EXPECT_EQ(stock("Q"), "10");
    EXPECT_EQ(till().ProdejKusu, "2");
    EXPECT_EQ(till().EAN, "Q"); // to be scanned over
}

TEST_F(TillFixture, ScannedCodeSellsTheQuantityFieldNotTheDefault) {
    card("S", "Jmeno=Mléko\r\nDefaultKusu=6\r\nSkladem=10\r\nCena=19,9\r\n");
    till().EAN = "S";
    till().ProdejKusu = "2,00";
    till().EANEnter();
    // The field's 2 is sold, not the card's default of 6: 10 - 2 = 8 in stock, and 2 × 19,9 = 39,8
    // to pay.
    EXPECT_EQ(stock("S"), "8");
    EXPECT_EQ(till().CelkovaCena(), "39,8Kč");
}

TEST_F(TillFixture, BadQuantitiesAndCodesWriteNothing) {
    card("S", "Skladem=10\r\n");
    // An empty text, letters, two commas, and a full stop mixed with a comma. None is read as a
    // number, and none is silently taken as 0 or 1.
    for (const char* q : {"", "abc", "1,2,3", "1.5,0"}) {
        till().EAN = "S";
        till().ProdejKusu = q;
        t.dialogs.shown.clear();
        EXPECT_EQ(till().EANEnter(), SaleResult::Refused) << q;
        ASSERT_EQ(t.dialogs.shown.size(), 1u) << q;
        // Only the beginning and the end are compared, because the reason in between depends on
        // what is wrong with the text.
        EXPECT_TRUE(
            t.dialogs.shown[0].text.starts_with(std::string("Množství: „") + q + "“ není platné číslo"))
            << t.dialogs.shown[0].text;
        EXPECT_TRUE(t.dialogs.shown[0].text.ends_with("\nZboží nebylo přidáno do účtu."));
        EXPECT_EQ(till().EAN, "S");
    }
    // A code becomes part of a file name, so codes with separators, parent directories or a drive
    // must not lead out of the card directory. They get the same answer as an unknown code or an
    // empty one.
    for (const char* code : {"", "../Valmorka", "..", "a/b", "C:\\x", "nic"}) {
        till().EAN = code;
        till().ProdejKusu = "1";
        t.dialogs.shown.clear();
        EXPECT_EQ(till().EANEnter(), SaleResult::NotFound) << code;
        EXPECT_EQ(t.dialogs.texts(),
                  std::vector<std::string>{std::string("Dané zboží s EAN/PLU ") + code + " nenalezeno!"});
    }
    EXPECT_EQ(stock("S"), "10");
    // None of the refused sales above may even create the account file.
    EXPECT_FALSE(std::filesystem::exists(t.file("Ucet1.dat")));
    till().ProdejKusu = "1.5"; // a full stop is a decimal point
    till().EAN = "S";
    EXPECT_EQ(till().EANEnter(), SaleResult::Sold);
    EXPECT_EQ(stock("S"), "8,5");
}

// What a sale could not multiply or sum is refused with a Czech message before anything is written.
TEST_F(TillFixture, FiguresOutOfRangeAreRefusedBeforeAnythingIsWritten) {
    card("S", "Jmeno=Sůl\r\nCena=10\r\nSkladem=10\r\n");
    // This price is the whole part of the largest amount that fits 64 bits counted in
    // ten-thousandths; times any quantity above 1 it would overflow.
    card("DRAHE", "Jmeno=Drahé\r\nCena=922337203685477\r\nSkladem=10\r\n");
    // The goods button sells DefaultKusu, so the quantity that is out of range has to come from
    // the card here.
    card("HODNE", "Jmeno=Hodně\r\nCena=1\r\nDefaultKusu=200000\r\nSkladem=10\r\n");
    category("Vse", "HODNE\r\n");
    till().FormShow();
    till().selectCategory(1);
    const std::string tooMany = "Množství 100000,01 je mimo povolený rozsah 0 až 100000.";
    // Each way of selling is one function that sets the fields it needs and returns its result, so
    // the loop can check them all by the same rules.
    struct Case {
        const char* name;
        std::function<SaleResult()> sell;
        std::string error;
    };
    const std::vector<Case> cases{
        {"scan",
         [&] {
             till().EAN = "S";
             till().ProdejKusu = "100000,01";
             return till().EANEnter();
         },
         tooMany},
        {"add button",
         [&] {
             till().EAN = "S";
             till().ProdejKusu = "100000,01";
             return till().PridatDoUctuButClick();
         },
         tooMany},
        {"goods button", [&] { return till().Odskladnit("HODNE"); },
         "Množství 200000 je mimo povolený rozsah 0 až 100000."},
        {"price on the card",
         [&] {
             till().EAN = "DRAHE";
             till().ProdejKusu = "1";
             return till().EANEnter();
         },
         "Zboží DRAHE nelze prodat. Cena 922337203685477 je mimo povolený rozsah 0 až 10000000."},
        {"direct entry",
         [&] {
             till().CenaPolozky = "10000001";
             // The direct entry reports yes or no, turned here into a sale result so that it fits
             // the table.
             return till().PridatPolozkuClick() ? SaleResult::Sold : SaleResult::Refused;
         },
         "Cena 10000001 je mimo povolený rozsah 0 až 10000000."},
        {"direct entry, two separators",
         [&] {
             till().CenaPolozky = "1.234,50";
             return till().PridatPolozkuClick() ? SaleResult::Sold : SaleResult::Refused;
         },
         "Cena: „1.234,50“ není platné číslo: desetinná čárka (nebo tečka) smí být jen jedna\nZboží nebylo "
         "přidáno do účtu."},
    };
    for (const Case& c : cases) {
        t.dialogs.shown.clear();
        // Each case must be refused with exactly one message that names the figure and its range.
        EXPECT_EQ(c.sell(), SaleResult::Refused) << c.name;
        EXPECT_EQ(t.dialogs.texts(), std::vector<std::string>{c.error}) << c.name;
    }
    EXPECT_EQ(stock("S"), "10");
    EXPECT_EQ(stock("DRAHE"), "10");
    EXPECT_EQ(stock("HODNE"), "10");
    EXPECT_FALSE(std::filesystem::exists(t.file("Ucet1.dat")));

    till().EAN = "S";
    // The limit itself is allowed: 100000 pieces at 10 go through, while 100000,01 was refused.
    till().ProdejKusu = "100000";
    EXPECT_EQ(till().EANEnter(), SaleResult::Sold);
}

TEST_F(TillFixture, CodeFieldColour) {
    // The letter ě cannot belong to a code, so the field turns red; a later correct code clears
    // it. With EANCheck off the same letter is accepted without colour.
    till().setEAN("859400ě");
    EXPECT_TRUE(till().eanFieldRed);
    till().setEAN("859400");
    EXPECT_FALSE(till().eanFieldRed);
    t->settings.values.EANCheck = false;
    till().setEAN("ě");
    EXPECT_FALSE(till().eanFieldRed);
}

// ---- goods panel ----

TEST_F(TillFixture, CategoryPagingOverTwentyThreeCategories) {
    // K00 to K22 make three pages: ten, ten and three buttons. The two-digit numbers keep the
    // names in the same order as the loop.
    for (int i = 0; i < 23; ++i) {
        char name[8];
        std::snprintf(name, sizeof name, "K%02d", i);
        category(name, std::string(name) + "\r\n");
    }
    till().FormShow();
    EXPECT_TRUE(till().katButtons[9].visible);
    EXPECT_TRUE(till().KatRIGHTEnabled);
    EXPECT_FALSE(till().KatLEFTEnabled);
    // Buttons count from one here, so 3 is the third button, K02, which is katButtons[2].
    till().selectCategory(3);
    EXPECT_EQ(till().vybranakat, "K02");
    till().KatRIGHTClick();
    EXPECT_EQ(till().katButtons[0].caption, "K10");
    EXPECT_EQ(till().vybranakat, "K12"); // the yellow button's position is selected again
    EXPECT_TRUE(till().KatLEFTEnabled);
    EXPECT_TRUE(till().KatRIGHTEnabled);
    till().KatRIGHTClick();
    // The last page holds K20, K21 and K22, so the buttons from index 3 on are hidden and there is
    // nothing further to the right.
    EXPECT_TRUE(till().katButtons[2].visible);
    EXPECT_FALSE(till().katButtons[3].visible);
    EXPECT_FALSE(till().KatRIGHTEnabled);
    EXPECT_EQ(till().vybranakat, "K22");
    till().KatLEFTClick();
    till().KatLEFTClick();
    // KatOd is the index of the first category shown; two steps back from 20 give 0.
    EXPECT_EQ(till().KatOd, 0);
    EXPECT_FALSE(till().KatLEFTEnabled);
    EXPECT_EQ(till().katButtons[0].caption, "K00");
}

TEST_F(TillFixture, CategoriesAddedWhileRunningBecomeReachable) {
    category("A", "");
    till().FormShow();
    EXPECT_FALSE(till().KatRIGHTEnabled);
    for (int i = 0; i < 12; ++i)
        category("B" + std::to_string(10 + i), "");
    // Showing the till reads the directory again. There are now 13 categories, more than one page
    // of ten, so the right arrow must come alive without a restart.
    till().FormShow();
    EXPECT_TRUE(till().KatRIGHTEnabled);
}

TEST_F(TillFixture, GoodsPagingAtFiftyAndFiftyOne) {
    std::string fifty;
    // Exactly one full page in the first category and one item more in the second, which tests the
    // border where the arrow appears. None of the goods has a card, yet each still gets a button.
    for (int i = 0; i < 50; ++i)
        fifty += "C" + std::to_string(i) + "\r\n";
    category("Padesat", fifty);
    category("Padesatjedna", fifty + "posledni\r\n");
    till().FormShow();
    till().selectCategory(1);
    EXPECT_TRUE(till().goodsButtons[49].visible);
    EXPECT_FALSE(till().ZboziRIGHTEnabled);
    till().selectCategory(2);
    EXPECT_TRUE(till().ZboziRIGHTEnabled);
    till().ZboziRIGHTClick();
    EXPECT_TRUE(till().goodsButtons[0].visible);
    // The 51st item is alone on the second page, and the hint carries its code.
    EXPECT_EQ(till().goodsButtons[0].hint, "posledni");
    EXPECT_FALSE(till().goodsButtons[1].visible);
    EXPECT_TRUE(till().ZboziLEFTEnabled);
    EXPECT_FALSE(till().ZboziRIGHTEnabled);
}

TEST_F(TillFixture, SmallerPagesOnASmallScreenStillReachEveryButton) {
    std::string thirty;
    for (int i = 0; i < 30; ++i)
        thirty += "G" + std::to_string(i) + "\r\n";
    for (int i = 0; i < 10; ++i)
        category("K" + std::to_string(i), thirty);
    till().FormShow();
    till().selectCategory(1);
    // The first number is the category buttons per page, the second the goods buttons. Two steps
    // right then put G20 first.
    till().setPageSizes(10, 10);
    till().ZboziRIGHTClick();
    till().ZboziRIGHTClick();
    // Index 20 with 24 to a page lies on page 20 / 24 = 0, so the start moves from 20 to 0.
    // Starting at 20 would put the pages out of step, and the first items could not be reached
    // evenly.
    till().setPageSizes(7, 24);
    EXPECT_EQ(till().ZboziOd, 0); // the page that holds the first button shown so far, G20
    EXPECT_TRUE(till().goodsButtons[23].visible);
    EXPECT_FALSE(till().goodsButtons[24].visible);
    EXPECT_TRUE(till().ZboziRIGHTEnabled);
    till().ZboziRIGHTClick();
    EXPECT_EQ(till().goodsButtons[0].hint, "G24");
    // Items 24 to 29 are left for the second page, six buttons.
    EXPECT_TRUE(till().goodsButtons[5].visible);
    EXPECT_FALSE(till().goodsButtons[6].visible);
    EXPECT_FALSE(till().ZboziRIGHTEnabled);

    EXPECT_TRUE(till().katButtons[6].visible);
    EXPECT_FALSE(till().katButtons[7].visible);
    EXPECT_TRUE(till().KatRIGHTEnabled);
    EXPECT_EQ(till().vybranakat, "K0");
    till().KatRIGHTClick();
    EXPECT_EQ(till().katButtons[0].caption, "K7");
    // Ten categories at seven to a page leave K7, K8 and K9 on the second page.
    EXPECT_TRUE(till().katButtons[2].visible);
    EXPECT_FALSE(till().katButtons[3].visible);
    EXPECT_FALSE(till().KatRIGHTEnabled);
    // Back to the full page: the category page still starts where it did.
    till().setPageSizes(10, 50);
    // The first category shown was K7, index 7, which at ten to a page lies on the first page, so
    // KatOd goes back to 0.
    EXPECT_EQ(till().KatOd, 0);
    EXPECT_TRUE(till().katButtons[9].visible);
}

TEST_F(TillFixture, AnotherCategoryStartsOnItsFirstGoodsPageAndPagingKeepsThePage) {
    std::string sixty;
    for (int i = 0; i < 60; ++i)
        sixty += "C" + std::to_string(i) + "\r\n";
    category("Dlouha", sixty);
    category("Kratka", "K1\r\nK2\r\n");
    till().FormShow();
    till().selectCategory(1);
    // Paging must not count as a change of category, or the reselection would throw the page back
    // to the start.
    till().ZboziRIGHTClick(); // the till reselects the yellow category after paging
    EXPECT_EQ(till().ZboziOd, 50);
    EXPECT_EQ(till().goodsButtons[0].hint, "C50");
    till().selectCategory(1); // the same category again keeps its page
    EXPECT_EQ(till().goodsButtons[0].hint, "C50");

    till().selectCategory(2);
    // Keeping the start of 50 for a category of two items would show an empty page, so a change of
    // category resets it to 0.
    EXPECT_EQ(till().ZboziOd, 0);
    EXPECT_EQ(till().goodsButtons[0].hint, "K1");
    EXPECT_TRUE(till().goodsButtons[1].visible);
    EXPECT_FALSE(till().ZboziLEFTEnabled);
    EXPECT_FALSE(till().ZboziRIGHTEnabled);
}

TEST_F(TillFixture, GoodsButtonsFromTheirCards) {
    card("chleb", "Jmeno=Chléb\r\nCena=32,5\r\nSkladem=12,5\r\nBarva=FF8000\r\nPismo=ffffff\r\n");
    card("bez", "Jmeno=Bez barvy\r\n");
    card("Rohlik", "Jmeno=Rohlík\r\n");
    // The list gives the buttons in its own order: bez appears twice, smazana has no card, and
    // ROHLIK differs from its card's name in letter case.
    category("Pecivo", "bez\r\nchleb\r\nbez\r\nsmazana\r\nROHLIK\r\n");
    till().FormShow();
    till().selectCategory(1);
    // A reference, so the checks after the reload further down see the redrawn buttons.
    const auto& b = till().goodsButtons;
    EXPECT_EQ(b[0].face, rgb(0, 0, 0xFF)); // the first button's default face is blue
    EXPECT_EQ(b[0].text, rgb(0, 0, 0));
    EXPECT_EQ(b[2].face, rgb(0xFF, 0xFF, 0)); // every other default is yellow
    EXPECT_EQ(b[1].caption, "Chléb");
    EXPECT_EQ(b[1].badge, "32,5Kč");
    EXPECT_EQ(b[1].hint, "chleb");
    // Barva holds red, green and blue as two hex digits each: FF8000 gives 0xFF, 0x80 and 0. Small
    // letters work too, as Pismo shows.
    EXPECT_EQ(b[1].face, rgb(0xFF, 0x80, 0));
    EXPECT_EQ(b[1].text, rgb(0xFF, 0xFF, 0xFF));
    // An item without a card keeps its place with a question mark and a zero price, so the buttons
    // after it do not shift.
    EXPECT_EQ(b[3].caption, "?");
    EXPECT_EQ(b[3].badge, "0Kč");
    EXPECT_EQ(b[4].caption, "Rohlík"); // found whatever the letter case of the code
    EXPECT_FALSE(b[5].visible);
    t->settings.values.ZobrazitStavSkladu = true;
    // The setting takes effect when the category is loaded again. The stock then follows the name
    // in brackets, with 0 for a card that has no stock line.
    till().NacistKategorii();
    EXPECT_EQ(b[1].caption, "Chléb [12,5]");
    EXPECT_EQ(b[0].caption, "Bez barvy [0]");
    EXPECT_EQ(till().Odskladnit("smazana"), SaleResult::NotFound);
}

TEST_F(TillFixture, ABadColourStopsThePageAtItsButton) {
    card("ok", "Jmeno=ok\r\n");
    card("bad", "Barva=GGHHII\r\n");
    category("K", "ok\r\nbad\r\nok\r\n");
    till().FormShow();
    // The colour of the second button is not hex, and the exception leaves the page half drawn.
    EXPECT_THROW(till().selectCategory(1), ConversionError);
    EXPECT_TRUE(till().goodsButtons[0].visible);
    // The failing button and those after it stay hidden, though the third has a good card. The
    // category counts as selected all the same.
    EXPECT_FALSE(till().goodsButtons[1].visible);
    EXPECT_FALSE(till().goodsButtons[2].visible);
    EXPECT_EQ(till().vybranakat, "K");
}

TEST_F(TillFixture, AMissingCategoryFileKeepsThePreviousGoods) {
    category("A", "x\r\n");
    till().FormShow();
    till().selectCategory(1);
    std::filesystem::remove(t.file("Kategorie/A.dat"));
    // The file vanished after it had been read, so the reload finds nothing and the goods list in
    // memory stays in use.
    till().NacistKategorii();
    EXPECT_EQ(till().KategorieSoubory, std::vector<std::string>{"x"});
}

TEST_F(TillFixture, ShowingTheTillReloadsTheReceiptNumberWithoutEet) {
    // The file says 7 and the settings in memory say 1, so the value afterwards tells whether the
    // file was read.
    writeBytes(t.file("Valmorka.cfg"), "[Global]\r\nePor=7\r\n");
    t->settings.values.ePor = "1";
    till().FormShow(); // in 2017, with EET in use, the number stays as the EET sends leave it
    EXPECT_EQ(t->settings.values.ePor, "1");
    t->settings.values.PouzivatEET = false;
    till().FormShow();
    EXPECT_EQ(t->settings.values.ePor, "7");
}

// Feeds the layout calculation measured sizes and checks every derived position as a sum of its
// parts, so a changed margin shows as one failing line. The panel is wide enough for five columns
// of goods.
TEST(TillLayout, DesignSizeAndFontSwitch) {
    TillLayoutInput in;
    in.celkovaPanelWidth = 1195 - 513;
    in.celkovaCenaLeft = 10;
    in.uctenkaPanelHeight = 526;
    in.ucetButHeight = 50;
    in.list = {8, 150, 317, 0};
    in.keypadVisible = true;
    in.keypadHeight = 150;
    in.katPanelHeight = 526;
    in.kat1 = {6, 34, 170, 0};
    in.zboziPanelWidth = 669;
    in.zboziPanelHeight = 526;
    in.zbozi1Left = 0;
    in.zbozi1Top = 34;
    in.katLeftHeight = 30;
    in.zboziRightWidth = 40;
    const TillLayout l = computeTillLayout(in);
    EXPECT_EQ(l.celkovaCenaWidth, 682 - 10 - 15);
    EXPECT_EQ(l.accountRowTop, 526 - 50 - 13);
    // The list takes what the panel leaves after a fixed 225 and the keypad's 150: 526 - 225 - 150
    // = 151.
    EXPECT_EQ(l.listHeight, 526 - 225 - 150);
    // The keypad starts 5 below the list, at 150 + 151 + 5 = 306.
    EXPECT_EQ(l.keypad, (LayoutRect{10, 150 + 151 + 5, 312, 150}));
    EXPECT_EQ(l.pagingTop, 526 - 30 - 15);
    // Ten rows of goods fit a fingertip high above the paging row, five columns a finger wide.
    EXPECT_EQ(l.goodsShown, 50);
    // The width comes from the panel: (669 - 25) / 5 = 128 without the remainder, and columns
    // start 131 apart, leaving gaps of 3.
    EXPECT_EQ(l.goods[0], (LayoutRect{0, 34, 128, 44}));
    for (int c = 0; c < 5; ++c)
        EXPECT_EQ(l.goods[static_cast<size_t>(c)].left, c * 131);
    EXPECT_EQ(l.goods[5].top, 34 + 44);
    EXPECT_EQ(l.goods[49], (LayoutRect{524, 34 + 9 * 44, 128, 44}));
    // The last row ends at 34 + 9 × 44 + 44 = 474, above the paging row at 481.
    EXPECT_LE(l.goods[49].top + l.goods[49].height, l.pagingTop);
    // Nine category buttons of 46 with their gaps end above the paging row.
    EXPECT_EQ(l.categoriesShown, 9);
    EXPECT_EQ(l.categories[0], (LayoutRect{6, 34, 170, 46}));
    // Each button is 46 high with a gap of 3, so the next starts 49 lower; the ninth ends at 34 +
    // 8 × 49 + 46 = 472.
    EXPECT_EQ(l.categories[1].top, 34 + 49);
    EXPECT_LE(l.categories[8].top + l.categories[8].height, l.pagingTop);
    EXPECT_EQ(l.linkTop, l.pagingTop + 5);
    EXPECT_EQ(l.zboziRightLeft, 669 - 40 - 15);
    EXPECT_EQ(l.zboziLeftLeft, l.zboziRightLeft - 43);
    EXPECT_EQ(l.goodsFontPixels, 12);
    // Without the keypad its 150 goes to the list, which grows to 301.
    in.keypadVisible = false;
    EXPECT_EQ(computeTillLayout(in).listHeight, 526 - 225);
    // These two widths give buttons of 219 and 220, the border at which the goods font goes from
    // 12 to 16 pixels.
    in.zboziPanelWidth = 25 + 5 * 219;
    EXPECT_EQ(computeTillLayout(in).goodsFontPixels, 12);
    in.zboziPanelWidth = 25 + 5 * 220;
    EXPECT_EQ(computeTillLayout(in).goodsFontPixels, 16);
}

TEST(TillLayout, ASmallScreenShowsFewerButtonsNeverSmallerOnes) {
    struct Case {
        int panelWidth, panelHeight;
        int categories, goods, columns;
    };
    // 800 × 600, 1024 × 768, a panel too narrow for two columns, one too low for a second row.
    for (const Case c : {Case{292, 446, 7, 21, 3}, Case{516, 614, 10, 50, 5}, Case{150, 446, 7, 7, 1},
                         Case{300, 140, 1, 3, 3}}) {
        TillLayoutInput in;
        in.katPanelHeight = in.zboziPanelHeight = c.panelHeight;
        in.zboziPanelWidth = c.panelWidth;
        in.kat1 = {6, 34, 133, 0};
        in.zbozi1Top = 34;
        in.katLeftHeight = 44;
        in.zboziRightWidth = 60;
        const TillLayout l = computeTillLayout(in);
        EXPECT_EQ(l.categoriesShown, c.categories) << c.panelWidth << "x" << c.panelHeight;
        EXPECT_EQ(l.goodsShown, c.goods) << c.panelWidth << "x" << c.panelHeight;
        for (int k = 0; k < l.goodsShown; ++k) {
            const LayoutRect& r = l.goods[static_cast<size_t>(k)];
            EXPECT_GE(r.height, 44) << k;
            // The least width is not asked of a single column, since there is no smaller number of
            // columns to fall back to.
            if (c.columns > 1) {
                EXPECT_GE(r.width, 88) << k;
            }
            EXPECT_LE(r.left + r.width, c.panelWidth) << k;
            EXPECT_LE(r.top + r.height, l.pagingTop) << k;
        }
        // The last button of the first row shares its top with the first one, so the row really
        // has that many columns.
        EXPECT_EQ(l.goods[static_cast<size_t>(c.columns - 1)].top, l.goods[0].top);
        for (int k = 0; k < l.categoriesShown; ++k)
            EXPECT_GE(l.categories[static_cast<size_t>(k)].height, 44) << k;
    }
}

// Checks how a row is divided by weights while no column falls below its minimum, as long as the
// minimums fit.
TEST(TillLayout, ARowSharesItsWidthButKeepsEveryCaptionWhole) {
    struct Case {
        int total;
        std::vector<int> minimums, expected;
    };
    // The weights add up to 100, so each is a percentage of the total.
    const std::vector<int> weights{34, 20, 22, 24};
    for (const Case& c : {
             Case{500, {0, 0, 0, 0}, {170, 100, 110, 120}},       // by the shares alone
             Case{500, {120, 110, 60, 60}, {165, 110, 107, 117}}, // one share too small: the others give
             Case{404, {133, 84, 81, 91}, {136, 84, 88, 96}},     // 800 × 600: little to spare
             Case{200, {100, 100, 100, 100}, {50, 50, 50, 50}},   // no room for them: in proportion
         }) {
        const std::vector<int> widths = shareWidths(c.total, weights, c.minimums);
        EXPECT_EQ(widths, c.expected) << c.total;
        int sum = 0;
        for (int w : widths)
            sum += w;
        // Rounding down may leave a pixel or so unused, as 499 of 500 in the second case, but the
        // row must not run over.
        EXPECT_LE(sum, c.total) << c.total;
    }
}

// The new text depends on the one shown before: a colon gives way to a space and a space to a
// colon, so calling this at a steady pace makes the separator blink without a stored state. Hours
// and minutes are padded to two digits.
TEST(TillClock, BlinkingSeparator) {
    EXPECT_EQ(Till::clockText("--:--", 14, 5), "14 05");
    EXPECT_EQ(Till::clockText("14 05", 14, 5), "14:05");
    EXPECT_EQ(Till::clockText("14:05", 9, 7), "09 07");
}
