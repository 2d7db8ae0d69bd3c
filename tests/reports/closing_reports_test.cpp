/*
 * Builds journals, archived accounts and stock cards on disk, generates the closing reports from
 * them and compares the CSV files, the Datka.dat aggregation, the grids and the summary labels
 * with figures worked out by hand or by a simple reference routine. Most tests press the generate
 * button of a Closing object; two also call generateClosingReports directly, to pass their own
 * summary and progress observer. Further tests pin down the rounding of VAT and of line values.
 * The failing runs check which results survive when a rate, a card or a sum stops the generation.
 */
#include "reports/closing.h"
#include "reports/closing_reports.h"
#include "reports/report_file.h"

#include "reports_fixture.h"
#include "store/errors.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <map>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

std::string crlf(const std::vector<std::string>& lines) {
    return joinLinesCrLf(lines);
}

// Datka.dat as the key-by-key rewrite, sale by sale, leaves it.
std::string datkaKeyByKey(const std::vector<Item>& sales) {
    // A deliberately plain reference for the aggregation. The first sale of a code fixes its name,
    // rate and price, and later sales only add to the quantity: 8594001 sold as 3 at 3,5 and then
    // 2 at 4 ends as 5 at 3,5.
    RecordDocument doc;
    doc.writeInteger("Global", "Polozek", 0);
    int k = 0;
    for (const Item& i : sales) {
        // Sales without an EAN all share one section, so different goods without a code are added
        // together under the first one's name.
        const std::string code = i.contains("EAN") ? i.at("EAN") : "NOEAN";
        const Amount q = parseAmount(i.at("Kusu")).value();
        if (doc.hasSection(code)) {
            doc.writeAmount(code, "Ks", doc.readAmount(code, "Ks", Amount()) + q);
            continue;
        }
        // Counts distinct codes, not sales, and numbers the EAN keys from 1 in the order the codes
        // first appear.
        ++k;
        doc.writeInteger("Global", "Polozek", k);
        doc.writeText("Global", "EAN" + std::to_string(k), code);
        doc.writeText(code, "Sazba", i.at("DPH"));
        doc.writeAmount(code, "Ks", q);
        // A price that is no number becomes zero, whereas the quantity above has to parse.
        doc.writeAmount(code, "Cena", parseAmount(i.at("Cena")).value_or(Amount()));
        doc.writeText(code, "Jmeno", i.at("Jmeno"));
    }
    return doc.serialize();
}

// The ReportData base is constructed before the closing member, so ports() can be called in the
// initializer.
struct Generated : ReportData {
    Closing closing{ports()};
};

} // namespace

TEST(ClosingReports, AMixedPeriodGivesTheThreeReportsTheAggregationAndTheSummary) {
    Generated g;
    // Erasing the keys, rather than leaving them empty, brings out the defaults: NOEAN for the
    // code and 01.01.1970 00:00:00 for the time.
    Item noCode = item("", "Bez kódu", "1,25", "2");
    noCode.erase("EAN");
    noCode.erase("DateTime");
    Item noCode2 = item("", "Jiné", "0,3333", "0,5", "2");
    noCode2.erase("EAN");
    const std::vector<std::vector<Item>> accounts{
        {item("8594001", "Rohlík", "3,5", "3"), item("8594002", "Máslo", "45,9", "1", "2")},
        {item("8594001", "Rohlík", "4", "2"), item("DIRECT", "Přímé zadání", "10", "1"), noCode},
        {}, // a storno
        {item("abc", "Sýr", "12,5", "0,5", "3"), item("ABC", "Sýr velký", "13", "1", "3"),
         item("8594003", "Zápalky", "2", "10", "7"), noCode2}};
    g.account(accounts[0]);
    g.account(accounts[1]);
    g.account(accounts[2]);
    // This path has no file behind it. It still counts as a receipt but adds no items.
    g.journalLine((g.t.dir / "Archiv" / "2017" / "03" / "01" / "000000.dat").string()); // gone
    g.account(accounts[3]);
    g.card("8594001", "Rohlík", "3,5", "97");
    g.card("8594002", "Máslo", "45,9", "-3");
    g.card("beze", "", "0,5", "0,3333");
    // A card of arbitrary bytes must give a row with zero values, not stop the run. The length is
    // passed because the first byte is zero and would end a C string.
    writeBytes(g.t.file("SkladoveKarty/binarni.dat"), std::string("\x00\xFF[\x01]\n=\xFE", 9));

    g.closing.VygenerovatButClick();

    // Line values are exact while the total has four decimals: the other lines make 116,15, and
    // 0,3333 × 0,5 = 0,16665 brings the sum to 116,31665, shown as 116,3166. The rate numbered 7
    // does not exist, so its column stays empty.
    EXPECT_EQ(g.text("Grid2.csv"),
              crlf({"Č.:;EAN:;Jméno zboží:;Datum a čas prodeje:;Kusů:;Cena:;Celkem:;Sazba DPH:",
                    ";8594001;Rohlík;01.03.2017 14:23:05;3;3,5;10,5;15%;",
                    ";8594002;Máslo;01.03.2017 14:23:05;1;45,9;45,9;21%;",
                    ";8594001;Rohlík;01.03.2017 14:23:05;2;4;8;15%;",
                    ";DIRECT;Přímé zadání;01.03.2017 14:23:05;1;10;10;15%;",
                    ";NOEAN;Bez kódu;01.01.1970 00:00:00;2;1,25;2,5;15%;",
                    ";abc;Sýr;01.03.2017 14:23:05;0,5;12,5;6,25;0%;",
                    ";ABC;Sýr velký;01.03.2017 14:23:05;1;13;13;0%;",
                    ";8594003;Zápalky;01.03.2017 14:23:05;10;2;20;;",
                    ";NOEAN;Jiné;01.03.2017 14:23:05;0,5;0,3333;0,16665;21%;", ";;;Celkem:;21;;116,3166;"}));
    // One row per code, valued at the price of its first sale: 8594001 gives 5 × 3,5 = 17,5,
    // although the movement lines add up to 18,5. Codes differing only in case are merged, so abc
    // and ABC make 0,5 + 1 = 1,5 pieces.
    EXPECT_EQ(readBytes(g.t.file("Grid3.csv")),
              utf8ToCp1250(crlf({"Č.:;EAN:;Jméno zboží:;Kusů:;Cena ks:;Cena Celkem:;Sazba DPH:",
                                 ";8594001;Rohlík;5;3,5;17,5;15%;", ";8594002;Máslo;1;45,9;45,9;21%;",
                                 ";DIRECT;Přímé zadání;1;10;10;15%;", ";NOEAN;Bez kódu;2,5;1,25;3,125;15%;",
                                 ";abc;Sýr;1,5;12,5;18,75;0%;", ";8594003;Zápalky;10;2;20;"})));
    EXPECT_EQ(g.text("Grid.csv"),
              crlf({"Č.:;EAN:;Jméno zboží:;Kusů:;Cena/ks:;Hodnota:", ";8594001;Rohlík;97;3,5;339,5;",
                    ";8594002;Máslo;-3;45,9;-137,7;", ";beze;beze jména;0,3333;0,5;0,16665;",
                    ";binarni;beze jména;0;0;0;"}));

    std::vector<Item> sales;
    for (const auto& a : accounts)
        sales.insert(sales.end(), a.begin(), a.end());
    EXPECT_EQ(readBytes(g.t.file("Reports/Datka.dat")), datkaKeyByKey(sales));

    // Five receipts are the four accounts, the storno among them, plus the missing file. VAT is
    // rounded per unit before it is multiplied by the quantity; at 21% that is 7,9661 for the
    // butter and 0,0578 × 0,5 = 0,0289 for the item without a code, together 7,995.
    const SummaryLabels& l = g.closing.labels;
    EXPECT_EQ(l.CelkovaCena, "116,3166Kč");
    EXPECT_EQ(l.Uctenky, "Účtenek: 5");
    EXPECT_EQ(l.Polozky, "Položek: 9");
    EXPECT_EQ(l.DPH, (std::array<std::string, 5>{"DPH 15%: 4,0432Kč", "DPH 21%: 7,995Kč", "DPH 0%: 0Kč",
                                                 "DPH 0%: 0Kč", "DPH 0%: 0Kč"}));
    EXPECT_TRUE(g.closing.reportButtonsEnabled);

    // The grids number their rows; the total line is a row too.
    const Table& movement = g.closing.grid(Report::Movement);
    // Nine sales and the total. The CSV leaves the first column empty; only the grid carries row
    // numbers.
    ASSERT_EQ(movement.rows.size(), 10u);
    EXPECT_EQ(movement.rows[0][0], "1");
    EXPECT_EQ(movement.rows[9], (std::vector<std::string>{"10", "", "", "Celkem:", "21", "", "116,3166"}));
    EXPECT_EQ(g.closing.grid(Report::Sales).rows[5],
              (std::vector<std::string>{"6", "8594003", "Zápalky", "10", "2", "20"}));
}

TEST(ClosingReports, AnEmptyJournalGivesTheHeadersTheZeroTotalAndZeroVat) {
    Generated g;
    g.closing.VygenerovatButClick();
    EXPECT_FALSE(fs::exists(g.t.file("Reports/NextReport.dat"))); // read as empty, not made
    // The movement report keeps its total line even with nothing sold, while the other two shrink
    // to their header.
    EXPECT_EQ(g.text("Grid2.csv"),
              crlf({"Č.:;EAN:;Jméno zboží:;Datum a čas prodeje:;Kusů:;Cena:;Celkem:;Sazba DPH:",
                    ";;;Celkem:;0;;0;"}));
    EXPECT_EQ(g.text("Grid3.csv"), crlf({"Č.:;EAN:;Jméno zboží:;Kusů:;Cena ks:;Cena Celkem:;Sazba DPH:"}));
    EXPECT_EQ(g.text("Grid.csv"), crlf({"Č.:;EAN:;Jméno zboží:;Kusů:;Cena/ks:;Hodnota:"}));
    EXPECT_EQ(readBytes(g.t.file("Reports/Datka.dat")), "[Global]\r\nPolozek=0\r\n");
    const SummaryLabels& l = g.closing.labels;
    EXPECT_EQ(l.CelkovaCena, "0Kč");
    EXPECT_EQ(l.Uctenky, "Účtenek: 0");
    EXPECT_EQ(l.Polozky, "Položek: 0");
    EXPECT_EQ(l.DPH[0], "DPH 15%: 0Kč");
}

TEST(ClosingReports, VatOfOneUnitByCoefficientOrDeductionRoundedAtEveryProduct) {
    Config c;
    struct Case {
        bool coefficient;
        bool mathematical;
        int rate;
        const char* price;
        const char* vat;
    };
    // With the mathematical deduction, VAT is price × rate / (100 + rate), so 10 at 21% gives
    // 1,7355. The coefficient takes over only where the rate's switch is on and the mathematical
    // deduction is off: 10 × 0,1736 = 1,736.
    const Case cases[] = {
        {false, true, 2, "121", "21"},        // 121 × 21 / 121
        {false, true, 2, "10", "1,7355"},     // 1,73553…
        {false, true, 1, "3,5", "0,4565"},    // 0,45652…
        {true, true, 2, "10", "1,7355"},      // the switch alone changes nothing
        {true, false, 2, "10", "1,736"},      // 10 × 0,1736
        {true, false, 1, "0,0005", "0,0001"}, // 0,0000652
        {false, false, 3, "99", "0"},         // rate 0
        {false, true, 2, "0,0001", "0"},
    };
    for (const Case& k : cases) {
        // Rates are numbered from 1 but stored from 0. The switches are cleared at the end of each
        // round so that one case cannot affect the next.
        c.K[static_cast<size_t>(k.rate - 1)] = k.coefficient;
        c.MatematickyOdpocet = k.mathematical;
        EXPECT_EQ(formatAmount(unitVat(c, k.rate, parseAmount(k.price).value())), k.vat) << k.price;
        c.K = {};
    }
    // Halves go to the even neighbour: 0,00005 × 21/121 … and a product landing on a half.
    c.K[0] = true;
    c.MatematickyOdpocet = false;
    c.Koef[0] = "0,5";
    // Both checks are needed: rounding halves up would fail the first, and rounding them down
    // would fail the second.
    EXPECT_EQ(formatAmount(unitVat(c, 1, parseAmount("0,0001").value())), "0");      // 0,00005 → 0
    EXPECT_EQ(formatAmount(unitVat(c, 1, parseAmount("0,0003").value())), "0,0002"); // 0,00015 → 0,0002
}

TEST(ClosingReports, AnUnusableRateStopsTheGenerationAndLeavesTheButtonsDisabled) {
    struct Case {
        const char* rate;
        const char* koef;
        bool coefficient;
        const char* message;
    };
    // The first three cases compute from the rate, which must be a whole number and must not make
    // 100 + rate zero. The last one switches to the coefficient, so there it is the coefficient's
    // text that has to parse.
    const Case cases[] = {{"21,5", "0,1736", false, "Sazba DPH 2 „21,5“ není celé číslo."},
                          {"", "0,1736", false, "Sazba DPH 2 „“ není celé číslo."},
                          {"-100", "0,1736", false, "Sazba DPH -100 % nemá smysl (dělení nulou)."},
                          {"21", "abc", true, "Koeficient DPH 2 „abc“ není číslo."}};
    for (const Case& k : cases) {
        Generated g;
        // A successful run first, to leave a movement file the failing run could damage and
        // buttons it has to disable.
        g.account({item("1", "Chléb", "30", "1", "1")});
        g.closing.VygenerovatButClick();
        const std::string oldMovement = readBytes(g.t.file("Grid2.csv"));
        // The wine is sold at rate 2, the one spoiled below. The price abc is not what stops the
        // run, since such a price counts as zero.
        g.account({item("2", "Víno", "100", "1", "2"), item("3", "Sůl", "abc", "1", "1")});
        Config& c = g.t->settings.values;
        c.DPHSazba[1] = k.rate;
        c.Koef[1] = k.koef;
        c.K[1] = k.coefficient;
        c.MatematickyOdpocet = !k.coefficient;
        try {
            g.closing.VygenerovatButClick();
            ADD_FAILURE() << k.rate;
        } catch (const ConversionError& e) {
            EXPECT_EQ(std::string(e.what()), k.message);
        }
        EXPECT_FALSE(g.closing.reportButtonsEnabled);
        // The label already counts both receipts of the failed run, but the movement grid stays
        // empty instead of showing part of the rows or the old ones.
        EXPECT_EQ(g.closing.labels.Uctenky, "Účtenek: 2");
        EXPECT_TRUE(g.closing.grid(Report::Movement).rows.empty());
        EXPECT_EQ(readBytes(g.t.file("Grid2.csv")), oldMovement); // never half written
        // Taken away as the generation began, and not made again by one that failed.
        EXPECT_FALSE(std::filesystem::exists(g.t.file("Reports/Datka.dat")));
    }
}

// A file the generation cannot read stops it with the file named, and every report stays as it was.
TEST(ClosingReports, AnUnreadableCardLeavesEveryReportAsItWas) {
    Generated g;
    g.account({item("1", "Chléb", "30", "1", "1")});
    g.closing.VygenerovatButClick();
    std::map<std::string, std::string> before;
    for (const char* f : {"Grid.csv", "Grid2.csv", "Grid3.csv", "Reports/Datka.dat"})
        before[f] = readBytes(g.t.file(f));
    // A new sale changes what the reports would contain, so unchanged bytes prove that nothing was
    // rewritten.
    g.account({item("2", "Víno", "100", "1", "2")});
    fs::create_directories(g.t.file("SkladoveKarty"));
    // Opening a named pipe for reading normally waits for a writer, so the card has to be rejected
    // by its file type or the generation could hang here.
    ASSERT_EQ(::mkfifo(g.t.file("SkladoveKarty/9.dat").c_str(), 0600), 0);
    ClosingSummary summary;
    try {
        generateClosingReports(ClosingInputs{g.t->dataDir, g.t->settings.values}, summary, nullptr);
        ADD_FAILURE() << "generated";
    } catch (const InOutError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Soubor " + g.t.file("SkladoveKarty/9.dat").string() + " nelze přečíst: není to obyčejný soubor.");
    }
    // This includes Datka.dat, which is gone after a run stopped by a bad rate but must survive
    // this failure.
    for (const auto& [file, bytes] : before)
        EXPECT_EQ(readBytes(g.t.file(file)), bytes) << file;
}

TEST(ClosingReports, DamagedAccountsAndJournalsGiveWhatTheFilesHoldAndNoMore) {
    Generated g;
    // A count of a thousand million with three items, a count that is no number, a price that is no
    // number (the default 0), a quantity out of range for sums.
    g.account({item("1", "A", "1", "1"), item("2", "B", "2", "1"), item("3", "C", "abc", "2")}, "1000000000");
    // An unreadable count makes the account empty, so item D appears in neither the item count nor
    // the total.
    g.account({item("4", "D", "4", "1")}, "mnoho");
    g.journalLine("");
    g.journalLine((g.t.dir / "Archiv").string()); // a directory
    g.closing.VygenerovatButClick();
    EXPECT_EQ(g.closing.labels.Polozky, "Položek: 3"); // no more items than the file has sections
    // Two accounts, an empty journal line and a directory: each line counts as a receipt whether
    // or not it leads to an account.
    EXPECT_EQ(g.closing.labels.Uctenky, "Účtenek: 4");
    // 1 + 2 + 0, since the price of C is no number.
    EXPECT_EQ(g.closing.labels.CelkovaCena, "3Kč");
    EXPECT_EQ(g.closing.grid(Report::Movement).rows[2][5], "0");

    // A thousand pieces at 9E14 come to 9E17. The run must stop with a range error rather than
    // show a wrong sum.
    g.account({item("5", "E", "900000000000000", "1000")});
    try {
        g.closing.VygenerovatButClick();
        ADD_FAILURE();
    } catch (const RangeError& e) {
        EXPECT_NE(std::string(e.what()).find("mimo rozsah"), std::string::npos) << e.what();
    }
}

TEST(ClosingReports, AHundredThousandJournalLinesOfGoneFilesCountAsReceipts) {
    Generated g;
    // The same missing path on every line: repeated lines are not merged, so each one counts as a
    // receipt.
    std::vector<std::string> lines(100000, (g.t.dir / "Archiv" / "zmizely.dat").string());
    fs::create_directories(g.t.dir / "Reports");
    writeListFile(g.t.file("Reports/NextReport.dat"), lines);
    g.account({item("1", "A", "2", "1")});
    size_t calls = 0, last = 0;
    g.closing.VygenerovatButClick();
    EXPECT_EQ(g.closing.labels.Uctenky, "Účtenek: 100001");
    EXPECT_EQ(g.closing.labels.Polozky, "Položek: 1");

    ClosingSummary summary;
    // Passed to the second, direct run as its observer. It writes through references to the test's
    // locals and checks that the announced total stays the same from call to call.
    struct Count : Progress {
        size_t& calls;
        size_t& last;
        Count(size_t& c, size_t& l) : calls(c), last(l) {}
        void report(size_t done, size_t total) override {
            ++calls;
            last = done;
            EXPECT_EQ(total, 100001u);
        }
    } count(calls, last);
    generateClosingReports(ClosingInputs{g.t->dataDir, g.t->settings.values}, summary, &count);
    EXPECT_EQ(last, 100001u);
    // One call more than there are journal lines, with the last one reporting the full total.
    EXPECT_EQ(calls, 100002u);
}

TEST(ClosingReports, ExactLineValuesKeepEveryDigitTheNumberFormatShows) {
    struct Case {
        const char* a;
        const char* b;
        const char* product;
    };
    // Products are not cut to four decimals as amounts are, hence 1E-8. Long results stop at
    // fifteen significant digits: 99999999999,9999 × 99999,9999 is about 9999999989999990 and
    // shows as 9,99999998999999E15. Zero times a negative number gives 0 without a sign.
    const Case cases[] = {{"0,3333", "0,5", "0,16665"},
                          {"0,0001", "0,0001", "1E-8"},
                          {"-3", "45,9", "-137,7"},
                          {"0,1", "3", "0,3"},
                          {"123456789,1234", "1000", "123456789123,4"},
                          {"99999999999,9999", "99999,9999", "9,99999998999999E15"},
                          {"0", "-5", "0"}};
    for (const Case& k : cases)
        EXPECT_EQ(exactProductText(parseAmount(k.a).value(), parseAmount(k.b).value()), k.product) << k.a;
}
