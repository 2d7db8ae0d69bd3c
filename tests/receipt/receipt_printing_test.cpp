#include "receipt/receipt_printing.h"

#include "receipt/cups_text_printer.h"
#include "receipt/file_text_printer.h"
#include "store/errors.h"
#include "store/list_file.h"
#include "store/text.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace valmorka;
using namespace valmorka::test;

using Lines = std::vector<std::string>;

TEST(WordWrap, BreaksAtBlanksAndNeverSplitsAWord) {
    const std::string dashes(40, '-');
    struct Case {
        std::string line;
        int width;
        Lines printed;
    } cases[] = {
        {"Děkujeme za Vaši návštěvu!", 45, {"Děkujeme za Vaši návštěvu!"}},
        {"Děkujeme za Vaši návštěvu!", 20, {"Děkujeme za Vaši ", "návštěvu!"}},
        {"Děkujeme za Vaši návštěvu!", 26, {"Děkujeme za Vaši návštěvu!"}},
        {dashes, 10, {"", dashes}},
        {"", 10, {""}},
        {"ab   ", 5, {"ab   "}},                         // trailing blanks of a fitting line stay
        {"aaa bbb ccc ddd", 7, {"aaa bbb ", "ccc ddd"}}, // the blank after a word that fits goes along
        {"krátké " + dashes + " konec", 10, {"krátké ", dashes + " ", "konec"}},
        {"a  b", 2, {"a  ", "b"}},
    };
    for (const auto& tc : cases)
        EXPECT_EQ(wrapLine(tc.line, tc.width), tc.printed) << tc.line << " @" << tc.width;
}

TEST(ReceiptPrinting, PrintsTheWindowWrappedAndHidesIt) {
    TestSystem t;
    t->settings.values.CharsPerLine = 20;
    t->receiptWindow.setText({"Děkujeme za Vaši návštěvu!", "", "Číslo účtenky: 3"});
    t->receiptWindow.show();

    t->receiptPrinting.TiskButClick();
    t->receiptPrinting.TiskButClick(); // the copy: the same text once more

    const Lines job{"Děkujeme za Vaši ", "návštěvu!", "", "Číslo účtenky: 3"};
    EXPECT_EQ(t.printer.jobs, (std::vector<Lines>{job, job}));
    EXPECT_FALSE(t->receiptWindow.visible());
    EXPECT_EQ(t->receiptWindow.PosledniUctenka,
              (Lines{"Děkujeme za Vaši návštěvu!", "", "Číslo účtenky: 3"}));
}

TEST(ReceiptPrinting, AnEmptyWindowPrintsAnEmptyJob) {
    TestSystem t;
    t->receiptPrinting.TiskButClick();
    EXPECT_EQ(t.printer.jobs, std::vector<Lines>{Lines{}});
}

TEST(ReceiptPrinting, APrinterErrorLeavesTheWindowShown) {
    TestSystem t;
    t.printer.failOnBegin = true;
    t->receiptWindow.setText({"účtenka"});
    t->receiptWindow.show();
    EXPECT_THROW(t->receiptPrinting.TiskButClick(), InOutError);
    EXPECT_TRUE(t->receiptWindow.visible());
}

TEST(ReceiptPrinting, TestPage) {
    TestSystem t;
    Config& c = t->settings.values;
    c.OddelujiciZnak = "=";
    c.OddZnaku = 4;
    c.CharsPerLine = 45;
    writeListFile(t.file("LastReceipt.txt"), {"účtenka"});

    t->receiptPrinting.printTestPage();

    ASSERT_EQ(t.printer.jobs.size(), 1u);
    const Lines& job = t.printer.jobs[0];
    EXPECT_EQ(job.front(), "=====");
    EXPECT_EQ(job[1], "Test počtu znaků na řádek Vaší tiskárny.");
    const std::string ruler1 = "1234567890123456789012345678901234567890123456789012345678901234567890";
    const std::string ruler2 = "---------1---------2---------3---------4---------5---------6---------7";
    EXPECT_EQ(Lines(job.end() - 5, job.end()), (Lines{"=====", "", ruler1, "", ruler2}));
    // The explanations are broken at blanks; a printed line may end in the blank after a fitting word.
    EXPECT_TRUE(job[4].starts_with("Zkontrolujte, o kolik"));
    for (const auto& line : job) {
        if (line != ruler1 && line != ruler2) {
            EXPECT_LE(codePointCount(line), 46u) << line;
        }
    }
    EXPECT_EQ(t->receiptWindow.PosledniUctenka.size(), 10u);
    EXPECT_EQ(readListFile(t.file("LastReceipt.txt")), Lines{"účtenka"});
}

TEST(ReceiptPrinting, MakesTheSelectedPrinterTheDefault) {
    TestSystem t;
    t->settings.load(t.printer); // "Pokladní tiskárna", "PDF"
    t->settings.values.Tiskarna = 1;
    t->settings.values.VychoziTiskarna = 0;
    t->receiptPrinting.NastavTiskarnuClick();
    t->receiptPrinting.VratTiskarnuClick();
    EXPECT_EQ(t.printer.defaultsMade, (Lines{"PDF", "Pokladní tiskárna"}));

    t->settings.values.Tiskarna = -1;
    t->settings.values.VychoziTiskarna = 2;
    EXPECT_THROW(t->receiptPrinting.NastavTiskarnuClick(), ListIndexError);
    EXPECT_THROW(t->receiptPrinting.VratTiskarnuClick(), ListIndexError);

    // Without any printer "Nastavit" does nothing; "Vrátit" still finds nothing selected.
    t.printer.names.clear();
    t->settings.load(t.printer);
    EXPECT_NO_THROW(t->receiptPrinting.NastavTiskarnuClick());
    EXPECT_THROW(t->receiptPrinting.VratTiskarnuClick(), ListIndexError);
    EXPECT_EQ(t.printer.defaultsMade.size(), 2u);
}

namespace {

// Fake CUPS tools: each records its arguments (one per line) and its standard input.
struct FakeCups {
    TempDir dir;
    CupsTextPrinter::Tools tools;

    explicit FakeCups(const std::string& lpExit = "0") {
        tools.lp = tool("lp", "cat > \"$D/lp.stdin\"\nexit " + lpExit);
        tools.lpstat = tool("lpstat", "case \"$1\" in\n-e) printf 'Kasa\\nPDF; rm -rf x\\n' ;;\n"
                                      "-d) echo 'system default destination: Kasa' ;;\nesac");
        tools.lpoptions = tool("lpoptions", "exit 0");
    }
    std::string tool(const std::string& name, const std::string& body) {
        const auto path = dir / name;
        writeBytes(path, "#!/bin/sh\nD='" + dir.path().string() + "'\nprintf '%s\\n' \"$@\" > \"$D/" + name +
                             ".args\"\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path.string();
    }
    Lines args(const std::string& name) { return readListFile(dir / (name + ".args")).value_or(Lines{}); }
};

} // namespace

TEST(CupsPrinting, ToolsGetTheirArgumentsAsGivenAndTheJobOnStandardInput) {
    FakeCups cups;
    CupsTextPrinter printer(cups.tools);
    EXPECT_EQ(printer.printerNames(), (Lines{"Kasa", "PDF; rm -rf x"}));
    EXPECT_EQ(printer.currentPrinterIndex(), 0);

    printer.makeSystemDefault("PDF; rm -rf x");
    EXPECT_EQ(cups.args("lpoptions"), (Lines{"-d", "PDF; rm -rf x"}));
    EXPECT_EQ(printer.currentPrinterIndex(), 1);

    printWrapped(printer, {"Děkujeme za Vaši návštěvu!", "$(touch pwned)"}, 20);
    EXPECT_EQ(cups.args("lp"), (Lines{"-d", "PDF; rm -rf x", "-t", "Valmorka"}));
    EXPECT_EQ(readBytes(cups.dir / "lp.stdin"), "Děkujeme za Vaši \nnávštěvu!\n$(touch pwned)\n");
    EXPECT_FALSE(std::filesystem::exists(cups.dir / "pwned"));
}

TEST(CupsPrinting, FailuresAreDeviceErrors) {
    FakeCups failing("1");
    CupsTextPrinter printer(failing.tools);
    printer.beginJob();
    printer.printLine("x");
    EXPECT_THROW(printer.endJob(), InOutError);

    CupsTextPrinter missing({"/nonexistent/lp", "/nonexistent/lpstat", "/nonexistent/lpoptions"});
    EXPECT_TRUE(missing.printerNames().empty());
    EXPECT_EQ(missing.currentPrinterIndex(), -1);
    EXPECT_THROW(missing.beginJob(), InOutError);
    EXPECT_THROW(missing.makeSystemDefault("Kasa"), InOutError);
}

TEST(FilePrinting, JobsOfOneRunFollowEachOther) {
    TempDir dir;
    writeBytes(dir / "tisk.txt", "staré\n");
    FileTextPrinter printer(dir / "tisk.txt");
    printWrapped(printer, {"Děkujeme za Vaši návštěvu!"}, 20);
    printWrapped(printer, {"kopie"}, 20);
    EXPECT_EQ(readBytes(dir / "tisk.txt"), "Děkujeme za Vaši \nnávštěvu!\nkopie\n");
}
