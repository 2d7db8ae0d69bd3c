/*
 * Prints receipts to a scripted ESC/POS peer over a socket, a terminal or a FIFO and compares the
 * text it decodes with what the till composed. EscPosShop sets up a shop on disk and points it at
 * the peer; a test fills the account, clicks a checkout button, waits for the job and then reads
 * its text and events. Jobs are numbered from 1 over the life of a peer, so the numbers in a test
 * depend on the order of its checkouts. A failed print must raise an error and leave the account
 * file byte for byte as it was.
 */
#include "receipt/escpos.h"
#include "receipt/receipt_printing.h"
#include "store/errors.h"
#include "store/list_file.h"
#include "support/cli_runner.h"
#include "support/peer_process.h"
#include "support/test_support.h"
#include "till/checkout.h"
#include "till/till.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>

using namespace valmorka;
using namespace valmorka::test;

using Lines = std::vector<std::string>;

namespace {

// Fifteen letters in each string, two bytes apiece in UTF-8. "Obchod " with kUpper is 22
// characters but 37 bytes, so it stays on one 32-column line only if the width is counted in
// characters.
const std::string kLower = "ěščřžýáíéúůďťňó";
const std::string kUpper = "ĚŠČŘŽÝÁÍÉÚŮĎŤŇÓ";

// A shop whose receipts carry every Czech letter, on a 32-column ESC/POS printer.
struct EscPosShop {
    TestSystem t;

    int codePage;

    // The width 32 stands in the configuration, in printed() and in the peers started with
    // --columns; they have to agree, or the wrapped lines differ. The drawer number comes back as
    // the first figure of the peer's drawer event.
    explicit EscPosShop(const std::string& target, int codePage = 852, int drawer = 2) : codePage(codePage) {
        t.clock.time = {2026, 12, 20, 14, 23, 5, 0}; // after the EET cut-off: no EET block
        for (const char* d : {"SkladoveKarty", "Kategorie", "Archiv"})
            std::filesystem::create_directories(t.file(d));
        writeBytes(t.file("SkladoveKarty/1.dat"),
                   "[Global]\r\nJmeno=Žluťoučký kůň " + kLower + "\r\nCena=30\r\nSkladem=100\r\n");
        writeBytes(t.file("SkladoveKarty/2.dat"),
                   "[Global]\r\nJmeno=" + kUpper + "\r\nCena=12,5\r\nSkladem=100\r\n");
        writeBytes(t.file("Valmorka.cfg"),
                   "[Global]\r\nUcetHlavickaRadek1=Obchod " + kUpper + "\r\nUcetHlavickaRadek2=" + kLower +
                       "\r\nCharsPerLine=32\r\n"
                       "OddZnaku=32\r\nTiskUctenky=1\r\nTiskUctenkyDruh=1\r\nEscPosCil=" +
                       target + "\r\nEscPosKodovaStranka=" + std::to_string(codePage) +
                       "\r\nEscPosSuplik=" + std::to_string(drawer) + "\r\n");
        t->settings.load(t.printer);
        t->till.selectAccount(1);
    }
    // A paid checkout empties the account, so call this again before the next one; after a refused
    // print the items are still there.
    void sell() {
        t->till.Odskladnit2("1", Amount::fromWhole(2));
        t->till.Odskladnit2("2", Amount::fromWhole(1));
    }
    std::string account() const { return readBytes(t.file("Ucet1.dat")); }
    // The receipt as it should come out: the composed lines wrapped, without trailing blanks; code page
    // 852 has no "©" (the credit line), which prints as "c".
    Lines printed() {
        // Built from the last receipt composed, so take it before the next one replaces that.
        Lines lines = wrapLines(t->receiptWindow.PosledniUctenka, 32);
        for (auto& line : lines) {
            // With code page 1250 the condition is false at once and the line is kept. With 852
            // each pass replaces the two UTF-8 bytes of one sign by a single "c", until none is
            // found.
            for (size_t at; codePage == 852 && (at = line.find("©")) != std::string::npos;)
                line.replace(at, 2, "c");
        }
        return lines;
    }
};

size_t count(const Lines& events, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(events.begin(), events.end(),
                                             [&](const std::string& e) { return e.starts_with(prefix); }));
}

double secondsOf(const std::function<void()>& f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

} // namespace

// What the printer decodes with the code page's own table is what was composed, line for line; the
// paper is cut once per receipt, and the drawer opens after a paid receipt only.
TEST(EscPosPrinting, EveryCzechLetterComesOutAsComposedAndOnlyAPaidReceiptOpensTheDrawer) {
    for (const int codePage : {852, 1250}) {
        SCOPED_TRACE(codePage);
        // A new peer for each code page, so the job numbers start at 1 again.
        EscPosPeer printer({"--columns", "32"});
        ASSERT_NE(printer.port(), 0);
        EscPosShop shop(printer.target(), codePage);
        // The copy is sent as a job of its own: one paid checkout makes jobs 1 and 2.
        shop.t->settings.values.KopieUctenky = true;
        shop.sell();
        shop.t->checkout.ZaplacenoButClick();
        ASSERT_TRUE(printer.waitForJob(2));
        const Lines receipt = shop.printed();
        // Without this, two empty texts would pass as equal below.
        ASSERT_GT(receipt.size(), 10u);
        EXPECT_NE(std::find(receipt.begin(), receipt.end(), "Obchod " + kUpper), receipt.end());
        for (int job : {1, 2}) {
            EXPECT_EQ(printer.text(job), receipt) << job;
            const Lines events = printer.events(job);
            EXPECT_EQ(count(events, "codepage"), 1u);
            EXPECT_EQ(count(events, codePage == 852 ? "codepage 18 cp852" : "codepage 45 cp1250"), 1u);
            EXPECT_EQ(count(events, "cut full"), 1u);
            EXPECT_EQ(count(events, "overflow"), 0u) << "a line wider than the printer";
            EXPECT_EQ(count(events, "drawer"), job == 1 ? 1u : 0u) << "the copy opens nothing";
        }
        EXPECT_EQ(count(printer.events(1), "drawer 2 25 250"), 1u);

        // With the copy off, the storno is job 3 and the reprint job 4. The reprint repeats the
        // storno receipt, so printed() serves for both.
        shop.t->settings.values.KopieUctenky = false;
        shop.sell();
        shop.t->checkout.StornoButClick();
        shop.t->checkout.TiskPosledniUctenkyButClick();
        ASSERT_TRUE(printer.waitForJob(4));
        EXPECT_EQ(printer.text(3), shop.printed());
        EXPECT_EQ(printer.text(4), shop.printed());
        for (int job : {3, 4}) {
            EXPECT_EQ(count(printer.events(job), "drawer"), 0u) << "storno and reprint open nothing";
            EXPECT_EQ(count(printer.events(job), "cut full"), 1u);
        }
    }
}

// One account goes through all the cases, since each refused print must leave it open. The printer
// is asked for its state before any receipt data go out, so the peer sees no init command.
TEST(EscPosPrinting, APrinterThatCannotPrintGetsNothingAndTheAccountStaysOpen) {
    struct Case {
        const char* mode;
        std::string message;
    } cases[] = {
        {"paper-out", "Tiskárna hlásí: došel papír."},
        {"cover-open", "Tiskárna hlásí: je otevřený kryt."},
        {"offline", "Tiskárna hlásí: není připravena (offline)."},
        {"silent", "přijala spojení, ale na dotaz na stav do 1 s neodpověděla."},
        {"web-server", "neodpovídá jako tiskárna ESC/POS (na dotaz na stav přišlo něco jiného)."},
    };
    EscPosPeer printer;
    EscPosShop shop(printer.target());
    shop.sell();
    const std::string account = shop.account();
    // Over a socket a refused attempt counts as a job too, though an empty one. The five cases use
    // up jobs 1 to 5, the interrupted print is 6 and the one that succeeds 7, hence jobs + 2 at
    // the end.
    int jobs = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        printer.setMode(c.mode);
        shop.t.dialogs.shown.clear();
        EXPECT_THROW(shop.t->checkout.ZaplacenoButClick(), InOutError);
        ASSERT_TRUE(printer.waitForJob(++jobs));
        EXPECT_TRUE(printer.text(jobs).empty());
        EXPECT_EQ(count(printer.events(jobs), "init"), 0u) << "nothing printed";
        ASSERT_EQ(shop.t.dialogs.shown.size(), 1u);
        const std::string& shown = shop.t.dialogs.shown[0].text;
        EXPECT_TRUE(shown.starts_with("Účtenku se nepodařilo vytisknout.\nChyba: ")) << shown;
        EXPECT_NE(shown.find(c.message), std::string::npos) << shown;
        EXPECT_TRUE(shown.ends_with("\nÚčet zůstává otevřený.")) << shown;
        EXPECT_EQ(shop.account(), account);
    }
    // Paper that runs out during the receipt: the printer says so when asked after the last byte.
    printer.setMode("paper-out-after:100");
    shop.t.dialogs.shown.clear();
    EXPECT_THROW(shop.t->checkout.ZaplacenoButClick(), InOutError);
    EXPECT_NE(shop.t.dialogs.texts().back().find("Tisk se nedokončil. Tiskárna hlásí: došel papír."),
              std::string::npos);
    EXPECT_EQ(shop.account(), account);

    printer.setMode("ok");
    shop.t->checkout.ZaplacenoButClick();
    ASSERT_TRUE(printer.waitForJob(jobs + 2));
    EXPECT_EQ(printer.text(jobs + 2), shop.printed());
}

// A printer that takes the connection and then stops, or goes away: a Czech failure within the
// time-out and half a second, and the account stays open.
TEST(EscPosPrinting, AStalledOrLostPrinterFailsWithinItsTimeOut) {
    struct Case {
        std::string mode;
        // The wait expected of the till plus half a second: 1 s for an unanswered status query, 3
        // s for the missing confirmation at the end, nothing for a dropped connection, which shows
        // at once.
        double limit; // seconds
        std::string message;
    } cases[] = {
        {"stall", 1.0 + 0.5, "neodpověděla"},
        {"stall-after:60", 3.0 + 0.5, "nepotvrdila, že účtenku převzala celou (do 3 s neodpověděla)."},
        {"drop-after:60", 0.5, "ukončila spojení (převzala "},
    };
    EscPosPeer printer;
    EscPosShop shop(printer.target());
    shop.sell();
    const std::string account = shop.account();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        printer.setMode(c.mode);
        shop.t.dialogs.shown.clear();
        const double took =
            secondsOf([&] { EXPECT_THROW(shop.t->checkout.ZaplacenoButClick(), InOutError); });
        EXPECT_LT(took, c.limit);
        ASSERT_FALSE(shop.t.dialogs.shown.empty());
        EXPECT_NE(shop.t.dialogs.texts().back().find(c.message), std::string::npos)
            << shop.t.dialogs.texts().back();
        EXPECT_EQ(shop.account(), account);
    }
    const int nobody = unusedPort();
    shop.t->settings.values.EscPosCil = "127.0.0.1:" + std::to_string(nobody);
    EXPECT_THROW(shop.t->checkout.ZaplacenoButClick(), InOutError);
    EXPECT_NE(shop.t.dialogs.texts().back().find("Tiskárna 127.0.0.1:" + std::to_string(nobody) +
                                                 " odmítla spojení."),
              std::string::npos);
    // Above 65535, the highest TCP port, so the target is rejected as a bad value with
    // ConversionError, not as a printer failure.
    shop.t->settings.values.EscPosCil = "127.0.0.1:99999";
    EXPECT_THROW(shop.t->checkout.ZaplacenoButClick(), ConversionError);
    EXPECT_EQ(shop.account(), account);
}

// A device file that answers (here a terminal, as a USB printer is a character device) is asked
// first; one that cannot answer (a FIFO) is written to.
TEST(EscPosPrinting, DeviceFilesThatAnswerAreAskedFirst) {
    TempDir dir;
    const std::string fifo = (dir / "lp0").string();
    EscPosPeer printer({"--pty", "--fifo", fifo});
    ASSERT_NE(printer.port(), 0);
    EscPosShop shop(printer.device());
    shop.sell();
    printer.setMode("paper-out");
    // Unlike over a socket, this refused attempt adds no job: the paid receipt that follows is job
    // 1.
    EXPECT_THROW(shop.t->checkout.ZaplacenoButClick(), InOutError);
    EXPECT_NE(shop.t.dialogs.texts().back().find("Tiskárna hlásí: došel papír."), std::string::npos);
    printer.setMode("ok");
    shop.t->checkout.ZaplacenoButClick();
    ASSERT_TRUE(printer.waitForJob(1));
    EXPECT_EQ(printer.text(1), shop.printed());
    EXPECT_EQ(count(printer.events(1), "status 1"), 1u); // the one after the job

    shop.t->settings.values.EscPosCil = fifo;
    printer.setMode("paper-out"); // a FIFO cannot tell
    shop.sell();
    shop.t->checkout.ZaplacenoButClick();
    ASSERT_TRUE(printer.waitForJob(2));
    EXPECT_EQ(printer.text(2), shop.printed());
    EXPECT_EQ(count(printer.events(2), "status"), 0u);

    shop.t->settings.values.EscPosCil = (dir / "none").string();
    shop.sell();
    EXPECT_THROW(shop.t->checkout.ZaplacenoButClick(), InOutError);
    EXPECT_NE(shop.t.dialogs.texts().back().find("Zařízení tiskárny " + (dir / "none").string() +
                                                 " nelze otevřít: zařízení není připojeno. Je tiskárna "
                                                 "připojená a zapnutá?"),
              std::string::npos);
}

// valmorka-cli prints as the app does: --print-raw-to keeps the bytes the printer would get, which
// decode to the text --print-to writes; sent to the printer they are the same bytes.
TEST(EscPosPrinting, TheCommandLineWritesTheBytesThePrinterGets) {
    TempDir home;
    // Points the user configuration directory at an empty one, so the settings of whoever runs the
    // test play no part.
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    EscPosPeer printer({"--columns", "32"});
    // Code page 1250 and drawer 5 differ from the defaults of EscPosShop, so the events below show
    // that both come from the configuration file.
    EscPosShop shop(printer.target(), 1250, 5);
    shop.sell();
    // Drops the till of this process before the tool works on the same directory. From here on
    // sell() and printed(), which go through t->, cannot be used, so the file from --print-to
    // serves as the expected receipt.
    shop.t.system.reset();
    const auto raw = shop.t.file("uctenka.bin");
    const auto text = shop.t.file("uctenka.txt");
    const auto paid =
        runCli(shop.t.dir, {"--print-raw-to", raw.string(), "--print-to", text.string(), "till", "pay"});
    ASSERT_EQ(paid.status, 0) << paid.err;
    TempDir decoded;
    decodeEscPos(raw, decoded.path());
    EXPECT_EQ(readListFile(decoded / "1.txt"), readListFile(text));
    EXPECT_GT(readListFile(text)->size(), 10u);
    const Lines events = readListFile(decoded / "1.events").value();
    // The whole sequence is compared, so the order counts: the paper is cut before the drawer
    // opens, and no status query gets into the file.
    EXPECT_EQ(events, (Lines{"init", "codepage 45 cp1250", "feed 4", "cut full", "drawer 5 25 250"}));
    EXPECT_EQ(printer.jobsDone(), 0);

    // The raw file is written anew because the first one ends with the drawer pulse of a paid
    // receipt, which a reprint does not send; its bytes could not match the printer's.
    const auto reprint = runCli(shop.t.dir, {"--print-raw-to", raw.string(), "receipt", "reprint"});
    ASSERT_EQ(reprint.status, 0) << reprint.err;
    ASSERT_EQ(runCli(shop.t.dir, {"receipt", "reprint"}).status, 0);
    ASSERT_TRUE(printer.waitForJob(1));
    EXPECT_EQ(escPosJobBytes(printer.bytes(1)), readBytes(raw));
    EXPECT_EQ(printer.text(1), readListFile(text));
}
