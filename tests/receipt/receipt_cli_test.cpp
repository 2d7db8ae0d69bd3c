/*
 * Runs the command line on a temporary data directory and checks its exit status, its output and
 * the files it leaves. Printing goes through --print-to into a file, so the text a printer would
 * get can be compared directly. Each test prepares its own settings and saved receipt first.
 */
#include "cli.h"
#include "store/list_file.h"
#include "support/cli_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace valmorka;
using namespace valmorka::test;

TEST(ReceiptCli, LastReceiptIsPrintedAsUtf8) {
    TempDir dir;
    EXPECT_EQ(runCli(dir, {"receipt", "last"}).status, 1);
    writeListFile(dir / "LastReceipt.txt", {"Děkujeme za Vaši návštěvu!", "", "Číslo účtenky: 7"});
    const auto r = runCli(dir, {"receipt", "last"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "Děkujeme za Vaši návštěvu!\n\nČíslo účtenky: 7\n");
}

TEST(ReceiptCli, TestPageIntoAFileAsThePrinterGetsIt) {
    TempDir dir;
    TempDir home;
    // Points the per-user configuration at an empty directory, so the settings of whoever runs the
    // tests play no part.
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    // OddZnaku=5 gives a separator of six characters. At 30 columns the first sentence breaks
    // after Vaší, which ends exactly in column 30, while the 70-character ruler stays whole.
    writeBytes(dir / "Valmorka.cfg", "[Global]\r\nCharsPerLine=30\r\nOddZnaku=5\r\nOddelujiciZnak=*\r\n");
    const auto out = dir / "tisk.txt";
    const auto r = runCli(dir, {"--print-to", out.string(), "print", "test"});
    ASSERT_EQ(r.status, 0) << r.err;
    const auto lines = readListFile(out).value();
    ASSERT_GE(lines.size(), 4u);
    EXPECT_EQ(lines[0], "******");
    EXPECT_EQ(lines[1], "Test počtu znaků na řádek Vaší");
    EXPECT_EQ(lines[2], "tiskárny.");
    EXPECT_EQ(lines.back(), "---------1---------2---------3---------4---------5---------6---------7");
    EXPECT_EQ(lines[lines.size() - 2], "");
    EXPECT_EQ(readBytes(out).find('\r'), std::string::npos);
}

TEST(ReceiptCli, ReprintPrintsTheSavedReceiptWithoutComposing) {
    TempDir dir;
    TempDir home;
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    writeBytes(dir / "Valmorka.cfg", "[Global]\r\nCharsPerLine=40\r\nePor=7\r\n");
    writeListFile(dir / "LastReceipt.txt", {"Obchod U Lípy", "Celkem: 45Kč"});
    const auto out = dir / "tisk.txt";
    const auto r = runCli(dir, {"--print-to", out.string(), "receipt", "reprint"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readBytes(out), "Obchod U Lípy\nCelkem: 45Kč\n");
    // The receipt number stays at 7: a reprint uses up no number and archives nothing.
    EXPECT_EQ(readBytes(dir / "Valmorka.cfg"), "[Global]\r\nCharsPerLine=40\r\nePor=7\r\n");
    EXPECT_FALSE(std::filesystem::exists(dir / "Archiv"));
}
