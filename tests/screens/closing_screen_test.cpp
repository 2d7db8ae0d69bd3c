/*
 * Drives the closing screen and the stock report screen through their real widgets, which are
 * found by object name, over archived accounts and cards written to a temporary directory. Clicks
 * run the reports, and the results are read back from labels, grids, the print preview and the
 * text of a printed PDF. Dialog answers are queued before the click that needs them, because the
 * click runs the whole action before it returns. The two ClosingScreenWork tests use real
 * background work instead and check that the interface thread keeps handling events during long
 * jobs.
 */
#include "reports/tform12.h"
#include "reports/tform13.h"
#include "screens/screen_fixture.h"
#include "store/list_file.h"
#include "store/record_file.h"
#include "till/tform2.h"
#include "ui/preview_window.h"
#include "ui/qt_background_work.h"
#include "ui/report_page.h"
#include "ui/touch_button.h"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrintPreviewWidget>
#include <QProcess>
#include <QProgressBar>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Archived accounts of `items` sales each, listed in the journal, and the cards they sell.
void sales(const TempDir& dir, int accounts, int items) {
    // The directory and the file names are relied on elsewhere: the year's closing test rebuilds
    // them to move the accounts.
    const fs::path day = dir / "Archiv" / "2017" / "03" / "01";
    fs::create_directories(day);
    fs::create_directories(dir / "SkladoveKarty");
    std::vector<std::string> journal;
    for (int a = 0; a < accounts; ++a) {
        const fs::path file = day / ("1" + std::to_string(100000 + a) + ".dat");
        std::string text = "[Data]\r\nPolozek=" + std::to_string(items) + "\r\n";
        for (int i = 1; i <= items; ++i) {
            // Codes run through 37 cards in turn across accounts: with 4 items each, account 0
            // sells codes 1 to 4 and account 1 codes 5 to 8. The first line sold is therefore code
            // 1, and code 0 first comes up at the 37th sale.
            const int code = (a * items + i) % 37;
            // The bytes 9E ED are "ží" in Windows-1250, so the name reads "Zboží 1". The cards
            // below are called "Karta" instead, so a name in a grid tells whether it came from the
            // account or from the card. Tax groups alternate between 1 and 2, and group 3 gets no
            // sales.
            text += "[Data" + std::to_string(i) + "]\r\nKusu=" + std::to_string(i) + "\r\nEAN=859400" +
                    std::to_string(code) + "\r\nJmeno=Zbo\x9E\xED " + std::to_string(code) +
                    "\r\nCena=12,5\r\nDPH=" + std::to_string(1 + code % 2) + "\r\nDateTime=1488378185\r\n";
        }
        writeBytes(file, text);
        journal.push_back(file.string());
    }
    // Stock runs from -5 to 31, so negative, zero and positive cards are all present.
    for (int code = 0; code < 37; ++code)
        writeBytes(dir / "SkladoveKarty" / ("859400" + std::to_string(code) + ".dat"),
                   "[Global]\r\nJmeno=Karta " + std::to_string(code) +
                       "\r\nCena=12,5\r\nSkladem=" + std::to_string(code - 5) + "\r\n");
    fs::create_directories(dir / "Reports");
    // The journal is written once at the end, as adding a line at a time would mean rereading a
    // growing file for thousands of accounts.
    writeListFile(dir / "Reports" / "NextReport.dat", journal);
}

// Starts the program on test ports and takes the closing screen from it; the screen is not shown
// until a test shows it or opens it from the till.
struct ClosingScreen : ::testing::Test {
    ScreenFixture f;
    TForm12* form = nullptr;
    void SetUp() override {
        f.startUp();
        form = f.screens->form12();
    }
    // Looks a widget up by object name and type. A name that is missing, or that belongs to a
    // widget of another type, is reported by name and gives null. The default type suits checks of
    // geometry, which need nothing more specific.
    template <typename T = QWidget> T* w(const char* name) {
        T* widget = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QString text(const char* label) { return w<QLabel>(label)->text(); }
};

// Needs the pdftotext program on the path. The layout option keeps the cells of a table row on one
// text line, and "-" sends the text to standard output. If the program cannot be started the
// result is empty, so the searches in the caller fail.
std::string pdfText(const QString& pdf) {
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    p.waitForFinished(60000);
    return p.readAllStandardOutput().toStdString();
}

} // namespace

TEST_F(ClosingScreen, OpensOnTheGoodsReportWithEverythingDisabledUntilAGeneration) {
    f.screens->form2()->findChild<TouchButton*>(QStringLiteral("UzaverkaBut"))->click();
    ASSERT_TRUE(form->isVisible());
    EXPECT_FALSE(f.screens->form2()->isVisible());
    EXPECT_EQ(form->windowTitle(), u("Uzávěrka"));
    EXPECT_EQ(w<QTabWidget>("Stranky")->currentIndex(), 0);
    EXPECT_EQ(w<QTabWidget>("Stranky")->tabText(2), u("Report Tržeb"));
    EXPECT_EQ(text("CelkovaCena"), u("0Kč"));
    // The full stop belongs to the text shown before any generation; after one the label reads
    // "Účtenek: 3", without it.
    EXPECT_EQ(text("Uctenky"), u("Účtenek: 0."));
    EXPECT_EQ(text("DPH3Label"), u("DPH 3:"));
    // Five buttons for each of the three reports: three exports, print and mail.
    for (const char* name : {"ReportZboziWordExportBut", "ZboziExportExcelBut", "ZboziExportCSVBut",
                             "PrintReportZboziBut", "OdeslatEmailemReportZboziBut", "PohybZboziWordExportBut",
                             "PohybZboziExportExcelBut", "PohybZboziExportCSVBut", "PrintPohybZboziBut",
                             "OdeslatEmailemPohybZboziBut", "ReportTrzebWordExportBut", "TrzbyExportExcelBut",
                             "TrzbyExportCSVBut", "PrintReportTrzebBut", "OdeslatEmailemReportTrzebBut"})
        EXPECT_FALSE(w<TouchButton>(name)->isEnabled()) << name;

    // The page layout: fingertip buttons, the grid under them at (10, 58) leaving 35 and 15 pixels, mail
    // 25 inside the right edge,
    // print 5 to its left, the exports where they were.
    form->resize(1024, 768);
    // Qt holds back the resize event of a hidden widget until it is shown, so the movement page is
    // brought to the front before it is resized.
    w<QTabWidget>("Stranky")->setCurrentIndex(1);
    ReportPage* page = form->page(Report::Movement);
    page->resize(900, 500);
    const QWidget* grid = w("PohybZboziGrid");
    // The width is 900 - 35 = 865 and the height 500 - 58 - 15 = 427.
    EXPECT_EQ(grid->geometry(), QRect(10, 58, 865, 427));
    const QWidget* mail = w("OdeslatEmailemPohybZboziBut");
    EXPECT_EQ(mail->height(), 44);
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the edge.
    EXPECT_EQ(mail->geometry().right() + 1, 900 - 25);
    EXPECT_EQ(mail->y(), 6);
    EXPECT_EQ(w("PrintPohybZboziBut")->geometry().right() + 1 + 5, mail->x());
    const int excel = w("PohybZboziExportExcelBut")->x();
    page->resize(700, 400);
    // An export button keeps its place when the page narrows, while the grid shrinks with it: 700
    // - 35 = 665 and 400 - 58 - 15 = 327.
    EXPECT_EQ(w("PohybZboziExportExcelBut")->x(), excel);
    EXPECT_EQ(grid->geometry(), QRect(10, 58, 665, 327));

    w<TouchButton>("ZrusitUcet")->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(f.screens->form2()->isVisible());
}

TEST_F(ClosingScreen, GenerationFillsTheSummaryAndTheThreeGrids) {
    sales(f.t.dir, 3, 4);
    form->show();
    w<TouchButton>("VygenerovatBut")->click();
    EXPECT_EQ(text("CelkovaCena"), u("375Kč")); // 3 × (1+2+3+4) × 12,5
    // Receipts are accounts and items are their lines: 3 accounts of 4 lines give 3 and 12.
    EXPECT_EQ(text("Uctenky"), u("Účtenek: 3"));
    EXPECT_EQ(text("Polozky"), u("Položek: 12"));
    EXPECT_TRUE(text("DPH1Label").startsWith(u("DPH 15%: ")));
    const auto* movement = w<QTableView>("PohybZboziGrid");
    ASSERT_EQ(movement->model()->rowCount(), 13); // and the total line
    EXPECT_EQ(movement->model()->headerData(3, Qt::Horizontal).toString(), u("Datum a čas prodeje:"));
    EXPECT_EQ(movement->model()->index(0, 0).data().toString(), u("1"));
    EXPECT_EQ(movement->model()->index(0, 2).data().toString(), u("Zboží 1"));
    EXPECT_EQ(movement->model()->index(12, 3).data().toString(), u("Celkem:"));
    // The goods report has a row for each of the 37 cards, although only codes 1 to 12 were sold.
    EXPECT_EQ(w<QTableView>("ReportZboziGrid")->model()->rowCount(), 37);
    EXPECT_GT(w<QTableView>("ReportZboziGrid")->columnWidth(2), 0);
    EXPECT_TRUE(w<TouchButton>("TrzbyExportExcelBut")->isEnabled());
    // Progress is counted in accounts, not in items, and the bar ends full.
    EXPECT_EQ(w<QProgressBar>("ProgressBar")->value(), 3);
    EXPECT_EQ(w<QProgressBar>("ProgressBar")->maximum(), 3);

    // A rate that does not convert: the generation stops, the error is logged, the buttons stay off.
    f.t->settings.values.DPHSazba[0] = "15,5";
    w<TouchButton>("VygenerovatBut")->click();
    EXPECT_FALSE(w<TouchButton>("TrzbyExportExcelBut")->isEnabled());
    // The 13 rows of the earlier generation must be gone as well, so that a failed run does not
    // leave old figures on the screen.
    EXPECT_EQ(w<QTableView>("PohybZboziGrid")->model()->rowCount(), 0);
    EXPECT_TRUE(fs::exists(f.t.dir / "Logs"));
}

TEST_F(ClosingScreen, TheClosingShowsTheSmallReportWhileItRunsAndEmptiesTheMovement) {
    sales(f.t.dir, 2, 2);
    RecordFile(f.t.file("Valmorka.cfg")).writeText("Global", "SMTPPort", "1");
    // The port was changed in the file only, so the settings are loaded again to take it up.
    f.t->settings.load(f.t.printer);
    form->show();
    QStringList boxes;
    // The small report is hidden again by the time the click returns, so its text is caught from
    // the change notices sent during the closing. A text that repeats the last one caught is not
    // added again, so the single entry expected below means that the box never showed a second
    // text.
    const auto followed = form->closing().changes.subscribe([&](Changes::Parts) {
        const auto* box = w<QPlainTextEdit>("MalyReport");
        if (box->isVisible() && (boxes.isEmpty() || boxes.back() != box->toPlainText()))
            boxes << box->toPlainText();
    });
    // The closing asks for a confirmation and then for an input; the second gets no value, and the
    // closing goes through all the same.
    f.t.dialogs.answers.push_back(ButtonYes);
    f.t.dialogs.inputs.push_back(std::nullopt);
    w<TouchButton>("UzavritBut")->click();
    ASSERT_EQ(boxes.size(), 1);
    EXPECT_TRUE(boxes[0].startsWith(u("Malý report - UZÁVĚRKA\n")));
    EXPECT_EQ(w<QPlainTextEdit>("MalyReport")->width(), 300);
    EXPECT_FALSE(w<QPlainTextEdit>("MalyReport")->isVisible());
    EXPECT_EQ(f.t.printer.jobs.size(), 1u);
    EXPECT_EQ(text("Uctenky"), u("Účtenek: 0"));
    // No sales are left after the closing, so the movement has only its total line.
    EXPECT_EQ(w<QTableView>("PohybZboziGrid")->model()->rowCount(), 1);
}

TEST_F(ClosingScreen, PrintPreviewTurnsThePagesAndPrintsTheGridAsATable) {
    sales(f.t.dir, 30, 5); // 150 movement lines: more than one page
    form->show();
    w<TouchButton>("VygenerovatBut")->click();
    const QString pdf = QString::fromStdString((f.t.dir / "pohyb.pdf").string());
    form->documentPrinter().setOutputPdf(pdf);
    int pages = 0;
    // The callback works the preview while it is on the screen. It runs inside the click on the
    // print button further down, so the page count is set by the time that click returns.
    form->documentPrinter().onShown = [&](PreviewWindow& preview) {
        EXPECT_EQ(preview.windowTitle(), u("Náhled"));
        for (const char* name : {"PredchoziBut", "DalsiBut", "TiskBut", "ZavritBut", "NastaveniTiskarnyBut"})
            EXPECT_NE(preview.findChild<TouchButton*>(QString::fromLatin1(name)), nullptr) << name;
        pages = preview.pageCount();
        auto* previous = preview.findChild<TouchButton*>(QStringLiteral("PredchoziBut"));
        auto* next = preview.findChild<TouchButton*>(QStringLiteral("DalsiBut"));
        EXPECT_EQ(preview.currentPage(), 1);
        EXPECT_FALSE(previous->isEnabled()); // nothing before the first page
        EXPECT_TRUE(next->isEnabled());
        next->click();
        EXPECT_EQ(preview.currentPage(), 2);
        EXPECT_TRUE(previous->isEnabled());
        previous->click();
        EXPECT_EQ(preview.currentPage(), 1);
        // From page 1 it takes one click fewer than there are pages to reach the last one.
        for (int page = 1; page < pages; ++page)
            next->click();
        EXPECT_FALSE(next->isEnabled()); // nor after the last
        // Zooming in and out, and the page's width across the window.
        const double fitted = preview.zoomFactor();
        preview.findChild<TouchButton*>(QStringLiteral("ZvetsitBut"))->click();
        EXPECT_NEAR(preview.zoomFactor(), fitted * PreviewWindow::kZoomStep, 1e-6);
        preview.findChild<TouchButton*>(QStringLiteral("ZmensitBut"))->click();
        preview.findChild<TouchButton*>(QStringLiteral("ZmensitBut"))->click();
        // One step in and two steps out leave the zoom one step below the fitted size.
        EXPECT_NEAR(preview.zoomFactor(), fitted / PreviewWindow::kZoomStep, 1e-6);
        preview.findChild<TouchButton*>(QStringLiteral("NaSirkuBut"))->click();
        EXPECT_EQ(preview.preview()->zoomMode(), QPrintPreviewWidget::FitToWidth);
        // Printing comes last, after the paging and zooming, and writes the PDF that is read
        // below.
        preview.findChild<TouchButton*>(QStringLiteral("TiskBut"))->click();
    };
    // The movement is the second tab, at index 1.
    w<QTabWidget>("Stranky")->setCurrentIndex(1);
    w<TouchButton>("PrintPohybZboziBut")->click();
    ASSERT_GE(pages, 2);
    const std::string text = pdfText(pdf);
    EXPECT_NE(text.find("Pohyb Zboží"), std::string::npos) << text;
    EXPECT_NE(text.find("Datum a čas prodeje:"), std::string::npos);
    EXPECT_NE(text.find("Zboží 1"), std::string::npos);
    // The accounts carry the time 1488378185, which as seconds since 1970 in UTC is 14:23:05 on 1
    // March 2017.
    EXPECT_NE(text.find("01.03.2017 14:23:05"), std::string::npos);
    EXPECT_NE(text.find("Strana 1 / " + std::to_string(pages)), std::string::npos);
    EXPECT_NE(text.find("Strana " + std::to_string(pages) + " / " + std::to_string(pages)),
              std::string::npos);
    EXPECT_NE(text.find("Celkem:"), std::string::npos);
    // The header row stands on every page.
    size_t headers = 0;
    // The search restarts one character after each hit, so every heading is counted once and the
    // loop ends at the first miss.
    for (size_t at = 0; (at = text.find("Sazba DPH:", at)) != std::string::npos; ++at)
        ++headers;
    EXPECT_EQ(headers, static_cast<size_t>(pages));
}

TEST_F(ClosingScreen, ASinglePageHasNoPageToTurnTo) {
    sales(f.t.dir, 1, 1);
    form->show();
    w<TouchButton>("VygenerovatBut")->click();
    form->documentPrinter().setOutputPdf(QString::fromStdString((f.t.dir / "jedna.pdf").string()));
    // Without this flag the test would pass even if no preview appeared, since the checks are
    // inside the callback.
    bool seen = false;
    form->documentPrinter().onShown = [&](PreviewWindow& preview) {
        seen = true;
        EXPECT_EQ(preview.pageCount(), 1);
        // On the 800 × 600 screen of the test the print buttons take a row of their own, in the window.
        EXPECT_TRUE(preview.screen()->availableGeometry().contains(preview.frameGeometry()));
        EXPECT_FALSE(preview.findChild<TouchButton*>(QStringLiteral("PredchoziBut"))->isEnabled());
        EXPECT_FALSE(preview.findChild<TouchButton*>(QStringLiteral("DalsiBut"))->isEnabled());
        preview.findChild<TouchButton*>(QStringLiteral("ZavritBut"))->click();
    };
    w<TouchButton>("PrintReportTrzebBut")->click();
    EXPECT_TRUE(seen);
}

TEST_F(ClosingScreen, APrintThatThePrinterDoesNotTakeIsToldAndThePreviewStaysOpen) {
    sales(f.t.dir, 3, 2);
    form->show();
    w<TouchButton>("VygenerovatBut")->click();
    const std::string pdf = (f.t.dir / "chybi" / "pohyb.pdf").string(); // a directory that does not exist
    form->documentPrinter().setOutputPdf(QString::fromStdString(pdf));
    bool stillOpen = false;
    form->documentPrinter().onShown = [&](PreviewWindow& preview) {
        preview.findChild<TouchButton*>(QStringLiteral("TiskBut"))->click();
        // The state is taken while the callback still runs, right after the failed print. The flag
        // starts as false, so a preview that never appears fails the test too.
        stillOpen = preview.isVisible() && !preview.printed();
    };
    w<QTabWidget>("Stranky")->setCurrentIndex(1);
    w<TouchButton>("PrintPohybZboziBut")->click();
    EXPECT_TRUE(stillOpen);
    ASSERT_FALSE(f.t.dialogs.shown.empty());
    EXPECT_EQ(f.t.dialogs.shown.back().kind, MessageKind::Error);
    // The message names the full path of the output, so the operator can see which target refused.
    EXPECT_EQ(f.t.dialogs.shown.back().text,
              "Tisk se nepodařilo provést: do souboru „" + pdf +
                  "“ nelze zapisovat.\nZkontrolujte tiskárnu (tlačítko „Tiskárna…“) a "
                  "zkuste to znovu.");
}

TEST(ClosingScreenWork, TheScreenStaysPaintedAndTakesNoInputWhileALargeJournalIsRead) {
    TestSystem t;
    sales(t.dir, 6000, 3);
    QtBackgroundWork work;
    // The system is built by hand so that its background work is the Qt one; the dialogs, printer
    // and clock are still those of the test system.
    System system(t.dir.path(), t.dir.path(),
                  Ports{t.dialogs, t.printer, t.clock, t.shell, t.secrets, t.history, t.wait, work});
    Screens screens(system);
    TForm12* form = screens.form12();
    form->show();
    auto* bar = form->findChild<QProgressBar*>(QStringLiteral("ProgressBar"));
    auto* uzavrit = form->findChild<TouchButton*>(QStringLiteral("UzavritBut"));
    std::vector<int> seen;
    // The timer can fire only if the interface thread handles events while the generation is
    // running, so every value it records before the call returns is proof of that.
    QTimer probe;
    probe.setInterval(1);
    QObject::connect(&probe, &QTimer::timeout, &probe, [&] {
        seen.push_back(bar->value());
        // The click lands in the middle of the reading. Closing the period would put up a
        // question, so the empty dialog list at the end shows that the click was dropped.
        if (seen.size() == 3) QTest::mouseClick(uzavrit, Qt::LeftButton); // would ask if it were taken
    });
    probe.start();
    form->VygenerovatButClick();
    probe.stop();
    EXPECT_EQ(bar->value(), 6000);
    // A value strictly between the ends is required, because 0 and 6000 would also be seen if the
    // bar only jumped at the finish.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](int v) { return v > 0 && v < 6000; }))
        << "no progress seen in " << seen.size() << " looks";
    EXPECT_TRUE(t.dialogs.shown.empty());
    // 6000 accounts of 3 items each make 18000.
    EXPECT_EQ(form->findChild<QLabel*>(QStringLiteral("Polozky"))->text(), QStringLiteral("Položek: 18000"));
}

// A year's closing: while the reports are generated, the nine copies written and the commit made,
// the interface thread hands on every key that comes within 100 ms. Each key is stamped when it is
// posted and when it first arrives.
TEST(ClosingScreenWork, TheTillAnswersAKeyWithin100MsThroughoutAYearsClosing) {
    TestSystem t;
    sales(t.dir, 6000, 3);
    std::vector<std::string> journal;
    for (int month = 1; month <= 12; ++month) { // the same sales spread over a year's directories
        const fs::path dir = t.dir / "Archiv" / "2016" / ((month < 10 ? "0" : "") + std::to_string(month));
        fs::create_directories(dir);
        for (int a = 0; a < 500; ++a) {
            // Each month takes the next 500 accounts: month 1 starts at 100000, and month 12 ends
            // at 100000 + 11 × 500 + 499 = 105999, the last of the 6000.
            const fs::path from =
                t.dir / "Archiv/2017/03/01" / ("1" + std::to_string(100000 + (month - 1) * 500 + a) + ".dat");
            const fs::path to = dir / from.filename();
            fs::rename(from, to);
            journal.push_back(to.string());
        }
    }
    // This replaces the journal written by sales(), whose paths no longer exist after the move.
    writeListFile(t.dir / "Reports" / "NextReport.dat", journal);
    QtBackgroundWork work;
    System system(t.dir.path(), t.dir.path(),
                  Ports{t.dialogs, t.printer, t.clock, t.shell, t.secrets, t.history, t.wait, work});
    Screens screens(system);
    TForm12* form = screens.form12();
    form->show();
    QLineEdit* ean = screens.form2()->findChild<QComboBox*>(QStringLiteral("EAN"))->lineEdit();

    // A typist on a thread of its own presses the next key soon after the last one arrived: a key
    // pressed just before the interface thread stops waits as long as it stops. A key goes on to the
    // parents of the field that does not take it: only its first arrival counts.
    using Clock = std::chrono::steady_clock;
    // Guards the press time and the list of waits, which two threads share. Only the typist writes
    // the press time, so it may read it without the lock; the interface thread reads it under the
    // lock.
    std::mutex mutex;
    Clock::time_point pressed;
    std::vector<Clock::duration> waited;
    // Starts as true because no key is on its way yet; otherwise the typist would wait for an
    // arrival that cannot come.
    std::atomic<bool> arrived{true};
    std::atomic<bool> typing{true};
    struct Arrivals : QObject {
        std::function<void()> onKey;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(e)->key() == Qt::Key_F24) onKey();
            // Returning false lets the key travel on as usual, so the filter measures without
            // changing what the program does.
            return false;
        }
    } arrivals;
    arrivals.onKey = [&] {
        const std::lock_guard lock(mutex);
        // The same key seen again at a parent widget finds the flag already set and is not counted
        // twice.
        if (arrived) return;
        waited.push_back(Clock::now() - pressed);
        arrived = true;
    };
    qApp->installEventFilter(&arrivals);
    std::thread typist([&] {
        while (typing) {
            // A key every 5 ms at most: the guard keeps what comes while the till is busy.
            if (!arrived || Clock::now() - pressed < std::chrono::milliseconds(5)) {
                std::this_thread::yield();
                continue;
            }
            {
                const std::lock_guard lock(mutex);
                // The flag and the time change under one lock, so an arrival is never measured
                // against the time of the key before.
                arrived = false;
                pressed = Clock::now();
            }
            // Posting is allowed from another thread, and the event queue takes ownership of the
            // event, so it is not deleted here.
            QCoreApplication::postEvent(ean, new QKeyEvent(QEvent::KeyPress, Qt::Key_F24, Qt::NoModifier));
        }
    });
    t.dialogs.answers.push_back(ButtonYes);
    const auto started = Clock::now();
    const auto lines = form->closing().UzavritButClick(false);
    const auto took = Clock::now() - started;
    // The typist checks this flag on every turn, also while it waits for an arrival, so the join
    // ends even if the last key never arrives. The filter is removed only after the join, when no
    // more keys can be posted.
    typing = false;
    typist.join();
    qApp->removeEventFilter(&arrivals);
    ASSERT_TRUE(lines.has_value());
    EXPECT_FALSE(fs::exists(t.dir / "Reports" / "NextReport.dat")); // the period is closed
    EXPECT_GT(took, std::chrono::milliseconds(300)) << "too little work to show anything";
    // A handful of keys would say little about the whole closing, and the search for the longest
    // wait needs a list that is not empty.
    ASSERT_GT(waited.size(), 10u);
    const auto longest = *std::max_element(waited.begin(), waited.end());
    EXPECT_LE(longest, std::chrono::milliseconds(100))
        << std::chrono::duration_cast<std::chrono::milliseconds>(longest).count() << " ms for a key, "
        << waited.size() << " keys in " << std::chrono::duration_cast<std::chrono::milliseconds>(took).count()
        << " ms";
}

TEST(StockReportScreen, ChoosesACategoryGeneratesAndGoesBackToTheTill) {
    ScreenFixture f;
    f.startUp();
    writeBytes(f.t.file("SkladoveKarty/1.dat"), "[Global]\r\nJmeno=Rohl\xEDk\r\nCena=3,5\r\nSkladem=-2\r\n");
    // Code 2 has no card and code 1 is listed twice, which gives three rows with the deleted item
    // in the middle. The files are written before the screen is opened, so its chooser already
    // offers both categories.
    writeBytes(f.t.file("Kategorie/Pečivo.dat"), "1\r\n2\r\n1\r\n");
    writeBytes(f.t.file("Kategorie/Alkohol.dat"), "");
    TForm13* form = f.screens->form13();
    f.screens->form2()->findChild<TouchButton*>(QStringLiteral("ReportBut"))->click();
    ASSERT_TRUE(form->isVisible());
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Report"));
    auto* chooser = form->findChild<QComboBox*>(QStringLiteral("Kategorie"));
    ASSERT_EQ(chooser->count(), 2);
    EXPECT_EQ(chooser->currentText(), QStringLiteral("Alkohol"));
    auto* mail = form->findChild<TouchButton*>(QStringLiteral("OdeslatEmailemReportZboziBut"));
    EXPECT_FALSE(mail->isEnabled());

    form->findChild<TouchButton*>(QStringLiteral("VygenerovatBut"))->click(); // an empty category
    // An empty category does not turn the buttons on; compare the end of the test, where it does
    // not turn them off either.
    EXPECT_FALSE(mail->isEnabled());
    chooser->setCurrentIndex(1);
    form->findChild<TouchButton*>(QStringLiteral("VygenerovatBut"))->click();
    auto* grid = form->findChild<QTableView*>(QStringLiteral("ReportZboziGrid"));
    ASSERT_EQ(grid->model()->rowCount(), 3);
    EXPECT_EQ(grid->model()->index(0, 4).data().toString(), QStringLiteral("3,5"));
    // The value is price times stock, 3,5 × -2 = -7.
    EXPECT_EQ(grid->model()->index(0, 5).data().toString(), QStringLiteral("-7"));
    EXPECT_TRUE(
        grid->model()->index(1, 1).data().toString().startsWith(QString::fromUtf8("Smazaná položka: ")));
    EXPECT_TRUE(mail->isEnabled());

    // Resize rules: "Zrušit" right-aligned 25 pixels inside, the page as on the closing screen.
    form->resize(1200, 800);
    auto* zrusit = form->findChild<TouchButton*>(QStringLiteral("ZavritOknoBut"));
    EXPECT_EQ(zrusit->geometry().right() + 1, 1200 - 25);
    // The grid keeps the same 35 pixels of margin in width as on the closing screen's pages.
    EXPECT_EQ(grid->geometry().width(), form->page()->width() - 35);

    // The empty category clears the grid and keeps the buttons on.
    chooser->setCurrentIndex(0);
    form->findChild<TouchButton*>(QStringLiteral("VygenerovatBut"))->click();
    EXPECT_EQ(grid->model()->rowCount(), 0);
    EXPECT_TRUE(mail->isEnabled());

    zrusit->click();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(f.screens->form2()->isVisible());
}
