/*
 * Prints receipts to EscPosPeer, which plays the printer on a port and keeps what a job sent as
 * bytes, text lines and events. The settings file has to name the peer's target, so the peer is
 * started first and writeShop runs before the settings are read. One test prints the same two jobs
 * from the screens and from the command-line program over one data directory and compares them.
 * The other lets the printer stall during a checkout and measures whether the event loop kept
 * turning.
 */
#include "ports/child_process.h"
#include "receipt/receipt_printing.h"
#include "receipt/tform10.h"
#include "screens/screen_fixture.h"
#include "settings/tform6.h"
#include "store/list_file.h"
#include "support/peer_process.h"
#include "till/tform2.h"
#include "ui/qt_background_work.h"

#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <chrono>

using namespace valmorka;
using namespace valmorka::test;

namespace {

using Lines = std::vector<std::string>;

// Writes the settings that send receipts to `target`. `more` lands after the last key and so still
// belongs to [Global]; it has to bring its own line ends.
void writeShop(const TempDir& dir, const std::string& target, const std::string& more = {}) {
    writeBytes(dir / "Valmorka.cfg",
               "[Global]\r\nSMTPServer=smtp.example.cz\r\nCharsPerLine=32\r\nTiskUctenky=1\r\n"
               "TiskUctenkyDruh=1\r\nEscPosCil=" +
                   target + "\r\nEscPosKodovaStranka=1250\r\nEscPosSuplik=5\r\n" + more);
}

int cli(const TempDir& dir, const TempDir& home, const std::vector<std::string>& args) {
    std::vector<std::string> argv{VALMORKA_CLI, "--data-dir", dir.path().string()};
    argv.insert(argv.end(), args.begin(), args.end());
    // A config home of the test's own keeps the program away from the settings of the user who
    // runs the tests.
    const ProcessResult r = runProcess(argv, {}, {"XDG_CONFIG_HOME=" + home.path().string()});
    EXPECT_EQ(r.exitCode, 0) << r.errors;
    return r.exitCode;
}

} // namespace

// "Tisk posl. účtenky" and "Zkušební tisk" of the app, and the same commands of valmorka-cli, send the
// printer the same bytes.
TEST(ReceiptPrinterScreens, TheAppAndTheCommandLineSendThePrinterTheSameBytes) {
    EscPosPeer printer({"--columns", "32"});
    ASSERT_NE(printer.port(), 0);
    TempDir home;
    ScreenFixture f;
    writeShop(f.t.dir, printer.target());
    writeListFile(
        f.t.file("LastReceipt.txt"),
        {"Obchod ĚŠČŘŽÝÁÍÉÚŮĎŤŇÓ", "1x ěščřžýáíéúůďťňó    (1x12,5Kč) = 12,5Kč", "Celkem:   12,5Kč"});
    f.startUp();
    // Jobs are told apart by their order alone, so each is waited for before the next starts: 1 is
    // the reprint and 2 the test page from the app, 3 and 4 the same from the command line.
    QTest::mouseClick(f.find<QWidget>(f.screens->form2(), "TiskPosledniUctenkyBut"), Qt::LeftButton);
    ASSERT_TRUE(printer.waitForJob(1));
    TForm6* settings = f.screens->form6();
    settings->show();
    QTest::mouseClick(f.find<QPushButton>(settings, "ZkusebniTiskBut"), Qt::LeftButton);
    ASSERT_TRUE(printer.waitForJob(2));
    EXPECT_TRUE(f.t.dialogs.shown.empty());

    ASSERT_EQ(cli(f.t.dir, home, {"receipt", "reprint"}), 0);
    ASSERT_TRUE(printer.waitForJob(3));
    ASSERT_EQ(cli(f.t.dir, home, {"print", "check"}), 0);
    ASSERT_TRUE(printer.waitForJob(4));

    EXPECT_EQ(escPosJobBytes(printer.bytes(1)), escPosJobBytes(printer.bytes(3)));
    EXPECT_EQ(escPosJobBytes(printer.bytes(2)), escPosJobBytes(printer.bytes(4)));
    // The item line has 41 characters and the paper takes 32, so the printed text is compared with
    // the wrapped receipt.
    EXPECT_EQ(printer.text(1), wrapLines(*readListFile(f.t.file("LastReceipt.txt")), 32));
    // The printer test: every Czech letter, the ruler of the line width, a cut and the drawer.
    const Lines test = printer.text(2);
    EXPECT_NE(std::find(test.begin(), test.end(), "ěščřžýáíéúůďťňó"), test.end());
    EXPECT_NE(std::find(test.begin(), test.end(), "ĚŠČŘŽÝÁÍÉÚŮĎŤŇÓ"), test.end());
    EXPECT_NE(std::find(test.begin(), test.end(), "12345678901234567890123456789012"), test.end());
    const Lines events = printer.events(2);
    EXPECT_NE(std::find(events.begin(), events.end(), "cut full"), events.end());
    EXPECT_NE(std::find(events.begin(), events.end(), "drawer 5 25 250"), events.end());
    for (const auto& e : events)
        EXPECT_FALSE(e.starts_with("overflow")) << e;
    const Lines reprinted = printer.events(1);
    EXPECT_EQ(std::count(reprinted.begin(), reprinted.end(), "drawer 5 25 250"), 0)
        << "a reprint opens nothing";

    printer.setMode("cover-open");
    QTest::mouseClick(f.find<QPushButton>(settings, "ZkusebniTiskBut"), Qt::LeftButton);
    ASSERT_FALSE(f.t.dialogs.shown.empty());
    EXPECT_EQ(f.t.dialogs.shown.back().text,
              "Zkušební tisk se nepodařil.\nChyba: Tiskárna hlásí: je otevřený kryt.");
}

// A printer that takes the connection and the first bytes and then stops: the print runs beside the
// interface, which keeps painting the waiting window, and the till is back with its account open
// within the time-out and half a second.
TEST(ReceiptPrinterScreens, AStalledPrinterNeverFreezesTheTill) {
    EscPosPeer printer({"--mode", "stall-after:40"});
    ASSERT_NE(printer.port(), 0);
    TestSystem t;
    writeShop(t.dir, printer.target(), "PouzivatEET=0\r\n");
    std::filesystem::create_directories(t.file("SkladoveKarty"));
    writeBytes(t.file("SkladoveKarty/1.dat"), "[Global]\r\nJmeno=Rohlík\r\nCena=3,5\r\nSkladem=100\r\n");
    QtBackgroundWork work;
    // System needs its ports when it is built, but the waiting window is made by Screens, which
    // needs System. The proxy breaks that circle and gets its target once form10 exists.
    WaitWindowProxy wait;
    System system(t.dir.path(), t.dir.path(),
                  Ports{t.dialogs, t.printer, t.clock, t.shell, t.secrets, t.history, wait, work});
    Screens screens(system);
    wait.target = screens.form10();
    system.settings.load(system.printer);
    system.till.selectAccount(1);
    system.till.Odskladnit2("1", Amount::fromWhole(2));
    // Taken before the checkout, to show at the end that the failed print left the account as it
    // was.
    const std::string account = readBytes(t.file("Ucet1.dat"));

    int turns = 0;
    QString waitShown;
    QTimer probe;
    probe.setInterval(10);
    // The probe ticks only while the event loop turns, so its count shows whether the interface
    // was alive. The title is caught here because the waiting window is hidden again by the time
    // the click returns.
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        ++turns;
        if (screens.form10()->isVisible()) waitShown = screens.form10()->Titulek()->text();
    });
    probe.start();
    const auto start = std::chrono::steady_clock::now();
    // mouseClick returns only when the handler has finished, so the measured time covers the whole
    // checkout with the stalled print in it.
    QTest::mouseClick(screens.form2()->findChild<QWidget*>(QStringLiteral("ZaplacenoBut")), Qt::LeftButton);
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    probe.stop();

    EXPECT_LT(took, 3.0 + 0.5);
    // At 10 ms a tick, more than 50 turns means the loop ran for about half a second or longer; a
    // blocked interface would count next to none.
    EXPECT_GT(turns, 50) << "the interface did not turn while the printer stalled";
    EXPECT_EQ(waitShown, QString::fromUtf8("Probíhá tisk..."));
    EXPECT_FALSE(screens.form10()->isVisible());
    ASSERT_FALSE(t.dialogs.shown.empty());
    EXPECT_NE(t.dialogs.shown.back().text.find("nepotvrdila, že účtenku převzala celou"), std::string::npos)
        << t.dialogs.shown.back().text;
    EXPECT_EQ(readBytes(t.file("Ucet1.dat")), account);
}
