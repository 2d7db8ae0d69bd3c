/*
 * Runs account closings through a TestSystem, whose clock, printer and dialogs the tests control,
 * and checks what each closing leaves behind. The fixture puts one line on account 1; a test then
 * pays or cancels it and reads the files back: stock card, account, archive, journal of closed
 * accounts, last receipt and next receipt number. The failure tests stop the process while
 * composing or while printing and check which of these files may have changed by then. The clock
 * time matters throughout, because archive names are built from it.
 */
#include "store/commit.h"
#include "store/errors.h"
#include "store/list_file.h"
#include "store/record_file.h"
#include "support/test_support.h"
#include "till/checkout.h"
#include "till/till.h"

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// Starts each test with account 1 holding 1,5 of the card "kg" at 30 a piece and with 7 as the
// next receipt number.
struct CheckoutFlow : ::testing::Test {
    TestSystem t;

    void SetUp() override {
        t.clock.time = {2026, 12, 20, 14, 23, 5, 0}; // after the EET cut-off: no EET block
        for (const char* d : {"SkladoveKarty", "Kategorie", "Archiv"})
            std::filesystem::create_directories(t.file(d));
        writeBytes(t.file("SkladoveKarty/kg.dat"), "[Global]\r\nJmeno=Jablka\r\nCena=30\r\nSkladem=10\r\n");
        writeBytes(t.file("Valmorka.cfg"), "[Global]\r\nePor=7\r\n");
        // Load only after Valmorka.cfg is written, as the receipt number 7 comes from that file.
        t->settings.load(t.printer);
        t->till.selectAccount(1);
        // Raw amounts carry four decimals, so 15000 is 1,5. Adding the line takes it off stock at
        // once: the card shows 10 − 1,5 = 8,5 before any closing.
        t->till.Odskladnit2("kg", Amount::fromRaw(15000));
    }
    // Opens the card afresh on each call, so the tests compare what is on disk.
    std::string stock() {
        return RecordFile(t.file("SkladoveKarty/kg.dat")).readText("Global", "Skladem", "");
    }
    // Follows from the clock set above: 2026-12-20 14:23:05 gives Archiv/2026/12/20/142305. It
    // names only the first closing of that second; another one in the same second is filed under a
    // different name. The .dat file holds the account, the .txt file its receipt.
    std::filesystem::path archived(const char* ext) {
        return t.file(std::string("Archiv/2026/12/20/142305") + ext);
    }
};

} // namespace

TEST_F(CheckoutFlow, PayingPrintsAsTheSwitchesSayArchivesAndRaisesTheNumber) {
    struct Case {
        bool tisk, kopie;
        size_t jobs;
    };
    // The third case shows that the copy depends on the receipt: with TiskUctenky off,
    // KopieUctenky alone prints nothing.
    for (const Case c : {Case{true, true, 2}, Case{true, false, 1}, Case{false, true, 0}}) {
        // A system of its own for each case keeps the job count from including earlier prints. The
        // account is empty here, and ZaplacenoButClick closes it without asking; the question
        // belongs to confirmPayment.
        TestSystem local;
        local.clock.time = {2026, 12, 20, 14, 23, 5, 0};
        writeBytes(local.file("Valmorka.cfg"), "[Global]\r\nePor=7\r\n");
        local->settings.load(local.printer);
        local->settings.values.TiskUctenky = c.tisk;
        local->settings.values.KopieUctenky = c.kopie;
        local->till.selectAccount(1);
        local->checkout.ZaplacenoButClick();
        ASSERT_EQ(local.printer.jobs.size(), c.jobs);
        if (c.jobs == 2) {
            EXPECT_EQ(local.printer.jobs[0], local.printer.jobs[1]);
        }
        EXPECT_FALSE(local->receiptWindow.visible());
    }

    t->checkout.ZaplacenoButClick();
    // Payment leaves the stock alone, because the goods were already taken off when the line was
    // added.
    EXPECT_EQ(stock(), "8,5");
    EXPECT_EQ(RecordFile(archived(".dat")).readText("Data1", "Kusu", ""), "1,5");
    const auto receipt = readListFile(archived(".txt"));
    ASSERT_TRUE(receipt);
    EXPECT_NE(std::find(receipt->begin(), receipt->end(), "Číslo účtenky: 7"), receipt->end());
    EXPECT_EQ(readListFile(t.file("LastReceipt.txt")), receipt);
    // The journal gets one line per closing, the full path of the archived .dat file. Reports find
    // the closed accounts through it.
    EXPECT_EQ(readListFile(t.file("Reports/NextReport.dat")),
              (std::vector<std::string>{archived(".dat").string()}));
    EXPECT_EQ(readBytes(t.file("Ucet1.dat")), "[Data]\r\nPolozek=0\r\n");
    // The number has to rise both in the file and in the loaded settings. If either stayed at 7, a
    // later receipt could repeat the number.
    EXPECT_EQ(t->settings.file().readInteger("Global", "ePor", 0), 8);
    EXPECT_EQ(t->settings.values.ePor, "8");
    EXPECT_TRUE(t->till.UctenkaViditelna.empty());
}

TEST_F(CheckoutFlow, StornoReturnsTwiceTheQuantityAndTakesANumberOfItsOwn) {
    t->checkout.StornoButClick();
    EXPECT_EQ(stock(), "11,5"); // 10 − 1,5 sold + 2 × 1,5
    // The cancelled account is archived without lines, so its goods do not count as sold, yet it
    // still gets a journal entry and a receipt number.
    EXPECT_EQ(RecordFile(archived(".dat")).readInteger("Data", "Polozek", -1), 0);
    const auto receipt = readListFile(archived(".txt"));
    ASSERT_TRUE(receipt);
    EXPECT_NE(std::find(receipt->begin(), receipt->end(), "*** !!! STORNO ÚČET !!! ***"), receipt->end());
    EXPECT_EQ(readListFile(t.file("Reports/NextReport.dat"))->size(), 1u);
    EXPECT_NE(std::find(receipt->begin(), receipt->end(), "Číslo účtenky: 7"), receipt->end());
    EXPECT_EQ(t->settings.file().readInteger("Global", "ePor", 0), 8);
    // The flag outlasts the storno itself and is cleared by the next payment, which here closes an
    // empty account and moves the number from 8 to 9.
    EXPECT_TRUE(t->till.storno);
    t->checkout.ZaplacenoButClick();
    EXPECT_FALSE(t->till.storno);
    EXPECT_EQ(t->settings.file().readInteger("Global", "ePor", 0), 9);
}

TEST_F(CheckoutFlow, AFailedCompositionStopsBeforeClosing) {
    t->checkout.ZaplacenoButClick();
    const std::string lastReceipt = readBytes(t.file("LastReceipt.txt"));
    // Moves the clock on so that the second closing would be filed under another time than the
    // first.
    t.clock.time.second = 30;
    t->till.Odskladnit2("kg", Amount::fromWhole(1));
    // Taken after the new line is added and before the attempt, so it is the state the failed
    // payment has to leave.
    const std::string account = readBytes(t.file("Ucet1.dat"));
    // With these two switches the receipt needs the VAT rate as a number it can work with, and
    // "21,5" makes composing it throw ConversionError.
    t->settings.values.BezDPH = false;
    t->settings.values.MatematickyOdpocet = true;
    t->settings.values.DPHSazba[0] = "21,5";
    EXPECT_THROW(t->checkout.ZaplacenoButClick(), ConversionError);
    EXPECT_EQ(readBytes(t.file("LastReceipt.txt")), lastReceipt);
    EXPECT_EQ(readBytes(t.file("Ucet1.dat")), account);
    // The one entry is that of the first payment, and the number stays at the 8 which that payment
    // left.
    EXPECT_EQ(readListFile(t.file("Reports/NextReport.dat"))->size(), 1u);
    EXPECT_EQ(t->settings.file().readInteger("Global", "ePor", 0), 8);
}

TEST_F(CheckoutFlow, AFailedPrintIsShownAndTheAccountStaysOpen) {
    t->settings.values.TiskUctenky = true;
    // The job fails as it begins, so nothing reaches paper and the closing can still be taken
    // back.
    t.printer.failOnBegin = true;
    const std::string account = readBytes(t.file("Ucet1.dat"));
    // Payment and storno run on the same open account; the second pass is only meaningful because
    // the first one left everything as it was.
    for (bool storno : {false, true}) {
        // Cleared on each pass so that the count below means exactly one message per attempt.
        t.dialogs.shown.clear();
        if (storno)
            EXPECT_THROW(t->checkout.StornoButClick(), InOutError);
        else
            EXPECT_THROW(t->checkout.ZaplacenoButClick(), InOutError);
        ASSERT_EQ(t.dialogs.shown.size(), 1u);
        EXPECT_EQ(t.dialogs.shown[0].kind, MessageKind::Error);
        EXPECT_EQ(t.dialogs.shown[0].text,
                  "Účtenku se nepodařilo vytisknout.\nChyba: Printer is not ready\nÚčet zůstává otevřený.");
        EXPECT_EQ(readBytes(t.file("Ucet1.dat")), account);
        // Still 8,5 after the failed storno too: the goods it would have returned are not booked.
        EXPECT_EQ(stock(), "8,5");
        // The staged closing is withdrawn: no start completes it, and the last receipt is not the one
        // that never came out, so a reprint cannot give its number to paper.
        const std::string intent = readBytes(t.file(".valmorka-intent"));
        // An intent file that is empty or starts with a zero byte holds nothing for the next start
        // to complete.
        EXPECT_TRUE(intent.empty() || intent[0] == '\0');
        EXPECT_FALSE(std::filesystem::exists(t.file("LastReceipt.txt")));
        EXPECT_TRUE(t->receiptWindow.PosledniUctenka.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(t.file("Reports/NextReport.dat")));
    EXPECT_EQ(t->settings.file().readInteger("Global", "ePor", 0), 7);

    // Nothing was spent: paying again once the printer works is the sale's first closing.
    t.printer.failOnBegin = false;
    t->checkout.ZaplacenoButClick();
    const auto receipt = readListFile(archived(".txt"));
    ASSERT_TRUE(receipt);
    EXPECT_NE(std::find(receipt->begin(), receipt->end(), "Číslo účtenky: 7"), receipt->end());
    EXPECT_EQ(readListFile(t.file("Reports/NextReport.dat"))->size(), 1u);
    EXPECT_EQ(t->settings.file().readInteger("Global", "ePor", 0), 8);
}

TEST_F(CheckoutFlow, AReceiptWhoseCopyFailedIsOutAndItsAccountIsClosed) {
    t->settings.values.TiskUctenky = true;
    t->settings.values.KopieUctenky = true;
    // The first job succeeds and the second, the copy, fails. The receipt is then already with the
    // customer, so the account has to stay closed although the call throws.
    t.printer.failAfterJobs = 1;
    EXPECT_THROW(t->checkout.ZaplacenoButClick(), InOutError);
    EXPECT_EQ(t.printer.jobs.size(), 1u);
    EXPECT_EQ(
        t.dialogs.texts().back(),
        "Kopii účtenky se nepodařilo vytisknout.\nChyba: Printer is not ready\nÚčtenka je vytištěna a účet "
        "je uzavřen. Kopii vytiskněte tlačítkem „Tisk posl. účtenky“.");
    EXPECT_EQ(readBytes(t.file("Ucet1.dat")), "[Data]\r\nPolozek=0\r\n");
    EXPECT_EQ(t->settings.file().readInteger("Global", "ePor", 0), 8);
    // The last receipt on disk equals the archived one, which lets the cashier print the missing
    // copy with the reprint button, as the message says.
    EXPECT_EQ(readListFile(t.file("LastReceipt.txt")), readListFile(archived(".txt")));
}

// The moment a receipt comes out its closing is on disk: the data directory as it stands while the
// printer prints (what a program killed right after the print leaves) is, after a start, the account
// closed once under the printed number, and the start has a word for the cashier.
TEST_F(CheckoutFlow, TheClosingIsOnDiskBeforeTheReceiptPrints) {
    t->settings.values.TiskUctenky = true;
    for (const bool storno : {false, true}) {
        SCOPED_TRACE(storno ? "storno" : "paid");
        // A new directory for each pass, so the storno snapshot holds no files left from the paid
        // one.
        TempDir atPrint;
        // Runs in the middle of the print job and copies the whole data directory, which freezes
        // the state a killed program would leave.
        t.printer.whilePrinting = [&] {
            std::filesystem::copy(t.dir.path(), atPrint.path(),
                                  std::filesystem::copy_options::recursive |
                                      std::filesystem::copy_options::overwrite_existing);
        };
        // Counts the entries before the closing: 0 on the first pass, when the journal does not
        // exist yet, and 1 on the second.
        const size_t journal =
            readListFile(t.file("Reports/NextReport.dat")).value_or(std::vector<std::string>{}).size();
        if (storno)
            t->checkout.StornoButClick();
        else
            t->checkout.ZaplacenoButClick();
        // The callback refers to atPrint, which is destroyed at the end of this pass, so it has to
        // be removed before then.
        t.printer.whilePrinting = {};
        const std::vector<std::string> printed = t.printer.jobs.back();

        // Works on the copy only. The live system has finished its own closing by now and is not
        // touched by this start.
        const RecoveryReport start = recoverDataDir(DataDir(atPrint.path()));
        EXPECT_EQ(start.completed, storno ? "storno účtu 1" : "zaplacení účtu 1");
        // The payment in the first pass uses up 7, so the storno in the second prints 8.
        const std::string number = storno ? "8" : "7";
        EXPECT_EQ(start.notice,
                  std::string("Při minulém běhu programu byla zaznamenána ") +
                      (storno ? "storno účtenka" : "účtenka") + " č. " + number +
                      " (účet 1) a účet byl uzavřen. Pokud se účtenka nevytiskla, vytiskněte ji "
                      "tlačítkem „Tisk posl. účtenky“.");
        EXPECT_EQ(readBytes(atPrint / "Ucet1.dat"), "[Data]\r\nPolozek=0\r\n");
        const auto lines =
            readListFile(atPrint / "Reports/NextReport.dat").value_or(std::vector<std::string>{});
        // Exactly one entry more: the recovered closing is neither lost nor entered twice.
        ASSERT_EQ(lines.size(), journal + 1);
        // The journal names the live directory's files; the archived receipt is the printed one.
        const auto archivedReceipt = readListFile(
            atPrint / std::filesystem::relative(lines.back(), t.dir.path()).replace_extension(".txt"));
        EXPECT_EQ(archivedReceipt, printed);
        EXPECT_EQ(readListFile(atPrint / "LastReceipt.txt"), printed);
        EXPECT_EQ(RecordFile(atPrint / "Valmorka.cfg").readInteger("Global", "ePor", 0),
                  std::stoi(number) + 1);
        // The closing emptied the account, so the storno pass needs a new line to cancel.
        t->till.Odskladnit2("kg", Amount::fromWhole(1));
    }
}

TEST_F(CheckoutFlow, ReprintPrintsTheLastReceiptAsItIs) {
    // Set by hand in memory with no LastReceipt.txt on disk, which shows that the reprint takes
    // its text from the receipt window.
    t->receiptWindow.PosledniUctenka = {"Obchod U Lípy", "Celkem: 45Kč"};
    t->checkout.TiskPosledniUctenkyButClick();
    ASSERT_EQ(t.printer.jobs.size(), 1u);
    EXPECT_EQ(t.printer.jobs[0], t->receiptWindow.PosledniUctenka);
    EXPECT_FALSE(std::filesystem::exists(t.file("LastReceipt.txt"))); // nothing composed
    EXPECT_FALSE(std::filesystem::exists(t.file("Reports/NextReport.dat")));
    EXPECT_EQ(t->settings.file().readInteger("Global", "ePor", 0), 7);

    t.printer.failOnBegin = true;
    EXPECT_THROW(t->checkout.TiskPosledniUctenkyButClick(), InOutError);
    // Unlike a failed payment, the message does not mention an open account, since a reprint
    // closes none.
    EXPECT_EQ(t.dialogs.texts().back(), "Účtenku se nepodařilo vytisknout.\nChyba: Printer is not ready");
}

TEST_F(CheckoutFlow, TwoClosingsInOneSecondKeepBothAccounts) {
    t->checkout.ZaplacenoButClick();
    t->till.Odskladnit2("kg", Amount::fromWhole(2));
    t->checkout.ZaplacenoButClick();
    const auto journal = readListFile(t.file("Reports/NextReport.dat"));
    ASSERT_EQ(journal->size(), 2u);
    // The clock stands still, so both closings have the same time. With equal names the second
    // account would overwrite the first; the quantities 1,5 and 2 below tell the two apart.
    EXPECT_NE((*journal)[0], (*journal)[1]);
    EXPECT_EQ(RecordFile((*journal)[0]).readText("Data1", "Kusu", ""), "1,5");
    EXPECT_EQ(RecordFile((*journal)[1]).readText("Data1", "Kusu", ""), "2");
}

TEST_F(CheckoutFlow, WithEetInUseEveryReceiptTakesItsOwnNumberOnce) {
    t.clock.time = {2022, 6, 1, 10, 0, 0, 0}; // before the cut-off
    t->checkout.ZaplacenoButClick();
    EXPECT_EQ(t->settings.file().readInteger("Global", "ePor", 0), 8);
    // Read before the storno below, which replaces the last receipt with its own.
    const auto first = readListFile(t.file("LastReceipt.txt"));
    EXPECT_NE(std::find(first->begin(), first->end(), "Číslo účtenky: 7"), first->end());
    EXPECT_NE(std::find(first->begin(), first->end(), "PKP: "), first->end()); // no EET client answers yet
    t->till.Odskladnit2("kg", Amount::fromWhole(1));
    t->checkout.StornoButClick();
    EXPECT_EQ(t->settings.file().readInteger("Global", "ePor", 0), 9);
}

TEST_F(CheckoutFlow, TheTillAsksBeforePayingAnEmptyAccountAndBeforeEveryStorno) {
    // An account with a line is paid without a question.
    EXPECT_TRUE(t->checkout.confirmPayment());
    // confirmPayment and confirmStorno only ask and return the answer; they close nothing, so one
    // account can serve several questions.
    EXPECT_TRUE(t.dialogs.shown.empty());

    struct Case {
        std::vector<Amount> quantities;
        std::string question;
    };
    // The counts cover the Czech plural forms: 1 položka, 3 položky, 0 and 5 položek. In the third
    // case 0,5167 × 30 = 15,501, so the total is 30 + 15,501 + 60 = 105,501; totals show two
    // decimals at least and more when needed.
    for (const Case& c :
         {Case{{}, "Stornovat účet 2: 0 položek, 0,00 Kč?"},
          Case{{Amount::fromWhole(1)}, "Stornovat účet 2: 1 položka, 30,00 Kč?"},
          Case{{Amount::fromWhole(1), Amount::fromRaw(5167), Amount::fromWhole(2)},
               "Stornovat účet 2: 3 položky, 105,501 Kč?"},
          Case{std::vector<Amount>(5, Amount::fromWhole(1)), "Stornovat účet 2: 5 položek, 150,00 Kč?"}}) {
        t->till.selectAccount(2);
        // Removes the lines that the previous case left on account 2.
        t->till.VyprazdnitUcetButClick();
        for (const Amount q : c.quantities)
            t->till.Odskladnit2("kg", q);
        for (const DialogButton answer : {ButtonNo, ButtonYes}) {
            // Answers are queued before the call, because the dialog takes its reply while
            // confirmStorno runs.
            t.dialogs.answers.push_back(answer);
            EXPECT_EQ(t->checkout.confirmStorno(), answer == ButtonYes);
            EXPECT_EQ(t.dialogs.shown.back().text, c.question);
            EXPECT_EQ(t.dialogs.shown.back().kind, MessageKind::Confirmation);
            // Enter answers No, so a stray key press cannot cancel an account.
            EXPECT_EQ(t.dialogs.shown.back().options.enterAnswers, ButtonNo);
        }
    }

    // The last case above left five lines, and the payment question appears only for an empty
    // account.
    t->till.VyprazdnitUcetButClick();
    for (const DialogButton answer : {ButtonNo, ButtonYes}) {
        t.dialogs.answers.push_back(answer);
        EXPECT_EQ(t->checkout.confirmPayment(), answer == ButtonYes);
        EXPECT_EQ(t.dialogs.shown.back().text, "Účet je prázdný. Vytisknout prázdnou účtenku?");
        EXPECT_EQ(t.dialogs.shown.back().options.enterAnswers, ButtonNo);
    }
}

TEST_F(CheckoutFlow, AStornoReturnsNothingForADirectLineAndSaysNothingOfIt) {
    // A price typed in without a card gives a line that has no stock to return to.
    t->till.CenaPolozky = "150";
    ASSERT_TRUE(t->till.PridatPolozkuClick());
    // Drops whatever adding the line may have shown, so that the check below concerns the storno
    // alone.
    t.dialogs.shown.clear();
    t->checkout.StornoButClick();
    EXPECT_TRUE(t.dialogs.shown.empty());
    EXPECT_EQ(stock(), "11,5"); // the card's line twice; the direct line nothing
}
