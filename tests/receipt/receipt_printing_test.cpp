/*
 * Follows receipt text from the window to a printer: wrapping to the paper width, the print
 * buttons, and the printers behind them. The button tests use the recording printer of TestSystem,
 * which keeps jobs, drawer requests and default changes for comparison. The CUPS tests run the
 * real CupsTextPrinter against small shell scripts that stand in for lp, lpstat and lpoptions and
 * note what they were given. The last test writes to a file instead.
 */
#include "receipt/receipt_printing.h"

#include "receipt/cups_text_printer.h"
#include "receipt/escpos.h"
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

// A printed line never ends in blanks: on a printer of exactly `width` columns a blank in the last
// column would push the next line down.
TEST(WordWrap, BreaksAtBlanksAndNeverSplitsAWord) {
    const std::string dashes(40, '-');
    // Widths count characters, so the 26 characters of the thank-you line fit at width 26 and
    // break at 20. A blank that falls just past or into the last column is dropped, as with aaa
    // bbb at 7 and 8. A word longer than the width stays whole on a line of its own; when it comes
    // first, an empty line precedes it.
    struct Case {
        std::string line;
        int width;
        Lines printed;
    } cases[] = {
        {"Děkujeme za Vaši návštěvu!", 45, {"Děkujeme za Vaši návštěvu!"}},
        {"Děkujeme za Vaši návštěvu!", 20, {"Děkujeme za Vaši", "návštěvu!"}},
        {"Děkujeme za Vaši návštěvu!", 26, {"Děkujeme za Vaši návštěvu!"}},
        {dashes, 10, {"", dashes}},
        {"", 10, {""}},
        {"ab   ", 5, {"ab"}},
        {"   ", 5, {""}},
        {"aaa bbb ccc ddd", 7, {"aaa bbb", "ccc ddd"}},
        {"aaa bbb ccc ddd", 8, {"aaa bbb", "ccc ddd"}},
        {"krátké " + dashes + " konec", 10, {"krátké", dashes, "konec"}},
        {"a  b", 2, {"a", "b"}},
        {"   Celkem: 10Kč", 15, {"   Celkem: 10Kč"}}, // right-aligned lines keep their leading blanks
    };
    for (const auto& tc : cases)
        EXPECT_EQ(wrapLine(tc.line, tc.width), tc.printed) << tc.line << " @" << tc.width;
    // A month of receipts at 32 columns: no printed line wider than the printer.
    const std::string words = "Položka číslo 123 za 45,50Kč s DPH 21% a dlouhým názvem zboží pro zkoušku";
    // No word in the text is longer than ten characters, so even the narrowest width must hold.
    // With a longer word the limit could not be met, because words are not split.
    for (int width = 10; width <= 40; ++width) {
        for (size_t start = 0; start < words.size(); start += 7) {
            for (const auto& printed : wrapLine(words.substr(start) + " " + words, width))
                EXPECT_LE(codePointCount(printed), static_cast<size_t>(width)) << printed << " @" << width;
        }
    }
}

TEST(ReceiptPrinting, PrintsTheWindowWrappedAndHidesIt) {
    TestSystem t;
    t->settings.values.CharsPerLine = 20;
    t->receiptWindow.setText({"Děkujeme za Vaši návštěvu!", "", "Číslo účtenky: 3"});
    t->receiptWindow.show();

    // A paid receipt asks for the drawer and a copy does not. The first click hides the window but
    // leaves its text, which is why the second one prints the same job.
    t->receiptPrinting.TiskButClick(PrintedReceipt::Paid);
    t->receiptPrinting.TiskButClick(PrintedReceipt::Copy); // the same text once more

    const Lines job{"Děkujeme za Vaši", "návštěvu!", "", "Číslo účtenky: 3"};
    EXPECT_EQ(t.printer.jobs, (std::vector<Lines>{job, job}));
    EXPECT_EQ(t.printer.drawerAsked, (std::vector<bool>{true, false}));
    // The notice is repainted before printing starts and closed after each job, so the two clicks
    // leave two complete rounds of three events.
    EXPECT_EQ(t.wait.events, (Lines{"show Probíhá tisk...", "repaint", "close", "show Probíhá tisk...",
                                    "repaint", "close"}));
    EXPECT_FALSE(t->receiptWindow.visible());
    // The remembered receipt keeps its unwrapped lines, so a later print can be wrapped to a
    // different width.
    EXPECT_EQ(t->receiptWindow.PosledniUctenka,
              (Lines{"Děkujeme za Vaši návštěvu!", "", "Číslo účtenky: 3"}));
}

TEST(ReceiptPrinting, AnEmptyWindowPrintsAnEmptyJob) {
    TestSystem t;
    t->receiptPrinting.TiskButClick(PrintedReceipt::Reprint);
    // One job without lines is expected, which is not the same as no job at all.
    EXPECT_EQ(t.printer.jobs, std::vector<Lines>{Lines{}});
}

TEST(ReceiptPrinting, APrinterErrorLeavesTheWindowShown) {
    TestSystem t;
    // The failure has to close the waiting notice but keep the receipt on screen, so the user can
    // print it again.
    t.printer.failOnBegin = true;
    t->receiptWindow.setText({"účtenka"});
    t->receiptWindow.show();
    EXPECT_THROW(t->receiptPrinting.TiskButClick(PrintedReceipt::Paid), InOutError);
    EXPECT_TRUE(t->receiptWindow.visible());
    EXPECT_EQ(t.wait.events.back(), "close");
}

TEST(ReceiptPrinting, TestPage) {
    TestSystem t;
    Config& c = t->settings.values;
    c.OddelujiciZnak = "=";
    // A value of 4 gives five separator characters, as the first line of the job shows.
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
    // The explanations are broken at blanks.
    EXPECT_TRUE(job[4].starts_with("Zkontrolujte, o kolik"));
    // The two rulers are 70 characters without a blank and cannot be broken, so they alone may
    // exceed the 45 columns.
    for (const auto& line : job) {
        if (line != ruler1 && line != ruler2) {
            EXPECT_LE(codePointCount(line), 45u) << line;
        }
    }
    EXPECT_EQ(t.printer.drawerAsked, std::vector<bool>{false});
    // The test page takes the place of the remembered receipt in memory, as ten unwrapped lines,
    // but the saved receipt on disk must stay the customer's.
    EXPECT_EQ(t->receiptWindow.PosledniUctenka.size(), 10u);
    EXPECT_EQ(readListFile(t.file("LastReceipt.txt")), Lines{"účtenka"});
}

TEST(ReceiptPrinting, MakesTheSelectedPrinterTheDefault) {
    TestSystem t;
    t->settings.load(t.printer); // "Pokladní tiskárna", "PDF"
    // Both settings are positions in the list just loaded: 1 is PDF and 0 is Pokladní tiskárna.
    // With two names, the -1 and 2 used further down both lie outside the list.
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
    // Still the two changes from the start: none of the failed or empty attempts reached the
    // printer system.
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
    // Writes an executable script and returns its path for use as a tool. Each run overwrites the
    // .args file, so a test sees the arguments of the latest call only. Calling it again with the
    // same name replaces the script, which is how a test changes an answer.
    std::string tool(const std::string& name, const std::string& body) {
        const auto path = dir / name;
        writeBytes(path, "#!/bin/sh\nD='" + dir.path().string() + "'\nprintf '%s\\n' \"$@\" > \"$D/" + name +
                             ".args\"\n" + body + "\n");
        ::chmod(path.c_str(), 0755);
        return path.string();
    }
    // One line per argument, so a queue name with blanks shows up as one entry if it was passed
    // whole. A tool that has not run yet gives an empty list.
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
    // The fake lpstat still names Kasa as the default, so index 1 shows that the printer object
    // remembers the queue it was switched to.
    EXPECT_EQ(printer.currentPrinterIndex(), 1);

    InlineWork work;
    printWrapped(printer, work, {"Děkujeme za Vaši návštěvu!", "$(touch pwned)"}, 20);
    EXPECT_EQ(cups.args("lp"), (Lines{"-d", "PDF; rm -rf x", "-t", "Valmorka"}));
    // The text that looks like a shell command reaches lp as plain characters, after the first
    // line has been wrapped at 20.
    EXPECT_EQ(readBytes(cups.dir / "lp.stdin"), "Děkujeme za Vaši\nnávštěvu!\n$(touch pwned)\n");
    EXPECT_FALSE(std::filesystem::exists(cups.dir / "pwned"));
    EXPECT_EQ(cups.args("lpoptions"), (Lines{"-p", "PDF; rm -rf x"})); // asked whether it is raw
}

// A queue without a driver hands the bytes to the printer: it gets the text in its own code page, as
// valmorka-cli and the app both send it; an ESC/POS job goes there with "-o raw".
TEST(CupsPrinting, ARawQueueGetsTheTextInThePrintersCodePage) {
    FakeCups cups;
    // Replaces the answer of lpoptions with one that describes a raw queue; from then on the job
    // must be encoded and sent with -o raw.
    cups.tools.lpoptions = cups.tool("lpoptions", "echo \"copies=1 device-uri=socket://10.0.0.5:9100 "
                                                  "printer-make-and-model='Local Raw Printer' "
                                                  "printer-type=2\"");
    CupsTextPrinter printer(cups.tools);
    PrintJob job;
    job.lines = {"Příliš žluťoučký kůň", "€ 5"};
    // Code page 0 has to stay last: the check after the loop reads what that pass left behind, in
    // which the accents are gone and the euro sign is an E.
    for (const int codePage : {852, 1250, 0}) {
        job.codePage = codePage;
        printer.print(job);
        const std::string expected =
            encodeForPrinter(job.lines[0], codePage) + "\n" + encodeForPrinter(job.lines[1], codePage) + "\n";
        EXPECT_EQ(readBytes(cups.dir / "lp.stdin"), expected) << codePage;
        EXPECT_EQ(cups.args("lp"), (Lines{"-d", "Kasa", "-t", "Valmorka", "-o", "raw"}));
    }
    EXPECT_EQ(readBytes(cups.dir / "lp.stdin"), "Prilis zlutoucky kun\nE 5\n");

    printer.printRaw("Pokladna 2", "\x1b@ahoj\n");
    EXPECT_EQ(cups.args("lp"), (Lines{"-d", "Pokladna 2", "-t", "Valmorka", "-o", "raw"}));
    EXPECT_EQ(readBytes(cups.dir / "lp.stdin"), "\x1b@ahoj\n");
    // An empty queue name falls back to the default queue; index 1 is the argument after -d.
    printer.printRaw("", "x");
    EXPECT_EQ(cups.args("lp")[1], "Kasa");
}

TEST(CupsPrinting, FailuresAreDeviceErrors) {
    FakeCups failing("1");
    CupsTextPrinter printer(failing.tools);
    EXPECT_THROW(printer.print(PrintJob{{"x"}}), InOutError);
    EXPECT_THROW(printer.printRaw("Kasa", "x"), InOutError);

    // Without the tools, questions get an empty answer, no names and index -1, while anything that
    // should have an effect throws.
    CupsTextPrinter missing({"/nonexistent/lp", "/nonexistent/lpstat", "/nonexistent/lpoptions"});
    EXPECT_TRUE(missing.printerNames().empty());
    EXPECT_EQ(missing.currentPrinterIndex(), -1);
    EXPECT_THROW(missing.print(PrintJob{{"x"}}), InOutError);
    EXPECT_THROW(missing.printRaw("", "x"), InOutError);
    EXPECT_THROW(missing.makeSystemDefault("Kasa"), InOutError);
}

TEST(FilePrinting, JobsOfOneRunFollowEachOther) {
    TempDir dir;
    // The old content must be gone after the first job, while later jobs of the same printer
    // object are appended. Raw bytes are written as they are, without a line end.
    writeBytes(dir / "tisk.txt", "staré\n");
    FileTextPrinter printer(dir / "tisk.txt");
    InlineWork work;
    printWrapped(printer, work, {"Děkujeme za Vaši návštěvu!"}, 20);
    printWrapped(printer, work, {"kopie"}, 20);
    printer.printRaw({}, "\x1b@");
    EXPECT_EQ(readBytes(dir / "tisk.txt"), "Děkujeme za Vaši\nnávštěvu!\nkopie\n\x1b@");
}
