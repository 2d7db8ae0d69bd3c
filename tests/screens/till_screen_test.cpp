/*
 * Drives the main till window as a cashier or a scanner would and checks the result in three
 * places: the widgets, the account and card files, and the doubles for dialogs and printer. Each
 * test starts from TillScreen's three cards with stocks of 100, 10 and 10. Sales run from a goods
 * button or the code field into the open account, and from there to payment, removal or storno.
 * The layout tests resize the window and measure the buttons, captions and account rows that come
 * out.
 */
#include "app/tform1.h"
#include "screens/till_fixture.h"
#include "settings/tform6.h"
#include "stock/card_csv.h"
#include "store/list_file.h"
#include "store/record_file.h"
#include "till/tform2.h"
#include "till/tform4.h"
#include "till/till.h"
#include "ui/touch_button.h"
#include "ui/touch_input_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QScrollBar>
#include <QTextDocument>
#include <QWindow>

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

TEST_F(TillScreen, StartsOnAccountOneAndTheFirstCategory) {
    // Yellow marks the chosen account or category and blue the others.
    EXPECT_EQ(w<TouchButton>("Ucet1But")->faceColour(), QColor(0xFF, 0xFF, 0));
    EXPECT_EQ(w<TouchButton>("Ucet2But")->faceColour(), QColor(0, 0, 0xFF));
    EXPECT_EQ(w<TouchButton>("Kat1")->text(), QStringLiteral("Pečivo"));
    EXPECT_EQ(w<TouchButton>("Kat1")->faceColour(), QColor(0xFF, 0xFF, 0));
    EXPECT_FALSE(w<TouchButton>("Kat2")->isVisible());
    TouchButton* first = w<TouchButton>("Zbozi1");
    EXPECT_EQ(first->text(), QStringLiteral("Rohlík"));
    EXPECT_EQ(first->badge(), QStringLiteral("3,5Kč"));
    EXPECT_EQ(first->toolTip(), QStringLiteral("111"));
    EXPECT_EQ(first->faceColour(), QColor(0, 0, 0xFF));
    EXPECT_EQ(first->textColour(), QColor(0, 0, 0));
    // Barva=FF8000 on the card is read as red, green, blue. The cards of the first and third
    // button name no colour, yet one is blue and the other yellow, so there is no single default
    // colour.
    EXPECT_EQ(w<TouchButton>("Zbozi2")->faceColour(), QColor(0xFF, 0x80, 0));
    EXPECT_EQ(w<TouchButton>("Zbozi3")->faceColour(), QColor(0xFF, 0xFF, 0));
    EXPECT_FALSE(w<TouchButton>("Zbozi4")->isVisible());
    EXPECT_EQ(w<QLabel>("CelkovaCena")->text(), QStringLiteral("0Kč"));
    EXPECT_EQ(w<QLineEdit>("ProdejKusu")->text(), QStringLiteral("1,00"));
    // One category and three goods fit on one page, so there is nowhere to page to.
    EXPECT_FALSE(w<TouchButton>("KatLEFT")->isEnabled());
    EXPECT_FALSE(w<TouchButton>("ZboziLEFT")->isEnabled());
    EXPECT_FALSE(w<TouchButton>("ZboziRIGHT")->isEnabled());
}

TEST_F(TillScreen, LayoutAtTheDesignSizeAndTheFontSwitch) {
    ASSERT_EQ(till->centralWidget()->size(), QSize(1195, 655));
    // Nine rows of five goods a fingertip high; the tenth row would not be.
    for (int c = 0; c < 5; ++c) {
        const QRect g = w(("Zbozi" + std::to_string(c + 1)).c_str())->geometry();
        EXPECT_EQ(g, QRect(c * 128, 34, 125, 47)) << c;
    }
    // The second row begins right where the first ends, at 34 + 47 = 81; there is no gap between
    // the rows.
    EXPECT_EQ(w("Zbozi6")->geometry().top(), 34 + 47);
    EXPECT_EQ(f.t->till.goodsPerPage, 45);
    EXPECT_EQ(w("Kat1")->geometry(), QRect(6, 34, 170, 45));
    EXPECT_EQ(f.t->till.categoriesPerPage, 9);
    EXPECT_EQ(w("Zbozi1")->font().pixelSize(), 12);
    // The window width is the fixed parts, 193 + 352 + 25, plus five columns. With 125 a column
    // that is the design width of 1195; with 220 it is 1670, and the wider buttons get the larger
    // font.
    till->resize(193 + 352 + 25 + 5 * 220, 900);
    QApplication::processEvents();
    EXPECT_EQ(w("Zbozi1")->width(), 220);
    EXPECT_EQ(w("Zbozi1")->font().pixelSize(), 16);
    // The greater height makes room for the tenth row, so a page holds ten rows of five.
    EXPECT_EQ(f.t->till.goodsPerPage, 50);
}

TEST_F(TillScreen, AScannerSellsWithoutTheMouseAndLosesNothing) {
    // A fast reader: three codes and their Enter keys queued at once, as they arrive within a few ms.
    for (const char* code : {"111", "222", "111"}) {
        for (const char* c = code; *c; ++c)
            QApplication::postEvent(ean(), new QKeyEvent(QEvent::KeyPress, Qt::Key_0 + (*c - '0'),
                                                         Qt::NoModifier, QString(QChar::fromLatin1(*c))));
        QApplication::postEvent(ean(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier));
    }
    QApplication::processEvents();
    const RecordDocument doc = account();
    EXPECT_EQ(doc.readInteger("Data", "Polozek", 0), 3);
    EXPECT_EQ(doc.readText("Data1", "EAN", ""), "111");
    EXPECT_EQ(doc.readText("Data2", "EAN", ""), "222");
    EXPECT_EQ(doc.readText("Data3", "EAN", ""), "111");
    // Two of the three codes were 111, so its stock falls from 100 to 98. The total is 3,5 + 32,9
    // + 3,5 = 39,9.
    EXPECT_EQ(stock("111"), "98");
    EXPECT_EQ(ean()->text(), QString());
    EXPECT_EQ(w<QListWidget>("UctenkaViditelna")->count(), 3);
    EXPECT_EQ(w<QLabel>("CelkovaCena")->text(), QStringLiteral("39,9Kč"));

    // Earlier codes are offered while typing, but Enter sells what was typed.
    QTest::keyClicks(ean(), QStringLiteral("22"));
    QTest::keyClick(ean(), Qt::Key_Return);
    EXPECT_EQ(f.t.dialogs.texts().back(), "Dané zboží s EAN/PLU 22 nenalezeno!");
    EXPECT_EQ(account().readInteger("Data", "Polozek", 0), 3);
}

TEST_F(TillScreen, GoodsButtonsRemovalAndEmptying) {
    QTest::mouseClick(w("Zbozi1"), Qt::LeftButton);
    QTest::mouseClick(w("Zbozi2"), Qt::LeftButton);
    QTest::mouseClick(w("Zbozi3"), Qt::LeftButton);
    EXPECT_EQ(stock("222"), "9");
    auto* list = w<QListWidget>("UctenkaViditelna");
    ASSERT_EQ(list->count(), 3);
    // Rows count from 0 and sections from 1: row 1 is Data2, the line with card 222.
    list->setCurrentRow(1);
    QTest::mouseClick(w("OdebratButListek"), Qt::LeftButton);
    EXPECT_EQ(stock("222"), "10");
    EXPECT_EQ(list->count(), 2);
    // The lines after the removed one move up, so the sections stay numbered without a gap: 333
    // was Data3 and is now Data2.
    EXPECT_EQ(account().readText("Data2", "EAN", ""), "333");

    QTest::mouseClick(w("PrimeZadaniBut"), Qt::LeftButton);
    TForm4* direct = f.screens->form4();
    EXPECT_TRUE(direct->isVisible());
    EXPECT_FALSE(till->isVisible());
    direct->findChild<QComboBox*>(QStringLiteral("JmenoPolozky"))->setEditText(QStringLiteral("Oprava"));
    direct->findChild<QLineEdit*>(QStringLiteral("CenaPolozky"))->setText(QStringLiteral("150"));
    direct->findChild<QLineEdit*>(QStringLiteral("ProdejKusu"))->setText(QStringLiteral("2"));
    // The second entry of the rate list, index 1, is stored as DPH "2".
    direct->findChild<QComboBox*>(QStringLiteral("DPHSazbaPolozky"))->setCurrentIndex(1);
    QTest::mouseClick(direct->findChild<QWidget*>(QStringLiteral("PridatPolozku")), Qt::LeftButton);
    EXPECT_FALSE(direct->isVisible());
    EXPECT_TRUE(till->isVisible());
    EXPECT_EQ(list->count(), 3);
    // A line entered directly has no card; DIRECT stands in place of its code.
    EXPECT_EQ(account().readText("Data3", "EAN", ""), "DIRECT");
    EXPECT_EQ(account().readText("Data3", "DPH", ""), "2");

    // Ctrl+F12 empties the account and gives the goods back.
    QTest::keyClick(till, Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(list->count(), 0);
    // Emptying gives each line back once: 111 returns from 99 to 100 and 333 from 9 to 10.
    EXPECT_EQ(stock("111"), "100");
    EXPECT_EQ(stock("333"), "10");
    EXPECT_TRUE(f.t.dialogs.shown.empty()); // the direct line had no card, and nothing is said of it
}

TEST_F(TillScreen, KeypadToggleAndClock) {
    QWidget* keypad = w("TouchKeyboard1");
    auto* list = w<QListWidget>("UctenkaViditelna");
    const int withKeypad = list->height();
    EXPECT_TRUE(keypad->isVisible());
    QTest::mouseClick(w("TouchBut"), Qt::LeftButton);
    EXPECT_FALSE(keypad->isVisible());
    // The list takes over exactly the height that the hidden keypad gives up.
    EXPECT_EQ(list->height(), withKeypad + keypad->height());
    // Four rows of 44 with three gaps of 3 make 185.
    EXPECT_EQ(keypad->height(), 4 * 44 + 3 * 3);

    auto* clock = w<QLabel>("hodinky");
    // The timer's function is called by hand, so the test need not wait. Each call switches
    // between a space and a colon, which makes the clock blink.
    till->BudicekTimer();
    EXPECT_EQ(clock->text(), QStringLiteral("14 23"));
    till->BudicekTimer();
    EXPECT_EQ(clock->text(), QStringLiteral("14:23"));
    EXPECT_TRUE(till->Budicek()->isActive());
}

TEST_F(TillScreen, AccountButtonsSwitchAndKeepTheirLines) {
    QTest::mouseClick(w("Zbozi1"), Qt::LeftButton);
    QTest::mouseClick(w("Ucet2But"), Qt::LeftButton);
    EXPECT_EQ(w<TouchButton>("Ucet2But")->faceColour(), QColor(0xFF, 0xFF, 0));
    EXPECT_EQ(w<TouchButton>("Ucet1But")->faceColour(), QColor(0, 0, 0xFF));
    // The second account has lines of its own, so it starts empty; going back shows the first
    // account's line again.
    EXPECT_EQ(w<QListWidget>("UctenkaViditelna")->count(), 0);
    EXPECT_EQ(w<QLabel>("CelkovaCena")->text(), QStringLiteral("0Kč"));
    QTest::mouseClick(w("Ucet1But"), Qt::LeftButton);
    EXPECT_EQ(w<QListWidget>("UctenkaViditelna")->count(), 1);
}

TEST_F(TillScreen, PagingButtonsStockRuleAndQuantityPrompt) {
    // K10 to K30 are 21 categories; with A51 and Pečivo from the fixture there are 23.
    for (int i = 0; i < 21; ++i)
        writeBytes(f.t.file("Kategorie/K" + std::to_string(10 + i) + ".dat"), "");
    // The same code stands in the category 51 times. Repeated codes are not merged: each one gets
    // its own button.
    std::string many;
    for (int i = 0; i < 51; ++i)
        many += "111\r\n";
    writeBytes(f.t.file("Kategorie/A51.dat"), many);
    till->hide();
    till->show(); // the category list is rebuilt whenever the till is shown
    // The categories are in name order, so A51 comes before the K names.
    EXPECT_EQ(w<TouchButton>("Kat1")->text(), QStringLiteral("A51"));
    QTest::mouseClick(w("Kat1"), Qt::LeftButton);
    EXPECT_TRUE(w("Zbozi45")->isVisible()); // nine rows of five at this size
    EXPECT_FALSE(w("Zbozi46")->isVisible());
    EXPECT_TRUE(w("ZboziRIGHT")->isEnabled());
    // 51 goods at 45 a page leave 6 for the second page, so the sixth button is the last one
    // shown.
    QTest::mouseClick(w("ZboziRIGHT"), Qt::LeftButton);
    EXPECT_TRUE(w("Zbozi6")->isVisible());
    EXPECT_FALSE(w("Zbozi7")->isVisible());
    QTest::mouseClick(w("ZboziLEFT"), Qt::LeftButton);
    // Two steps lead from the first nine categories to the third page, which holds 23 - 18 = 5.
    // There the button to the right is disabled.
    for (int page = 0; page < 2; ++page) {
        EXPECT_TRUE(w("KatRIGHT")->isEnabled()) << page;
        QTest::mouseClick(w("KatRIGHT"), Qt::LeftButton);
    }
    EXPECT_FALSE(w("KatRIGHT")->isEnabled());
    EXPECT_TRUE(w("Kat5")->isVisible()); // 23 categories, nine a page
    EXPECT_FALSE(w("Kat6")->isVisible());

    // Card "0" has no stock and is refused. Card "Q" asks for the quantity and offers its
    // DefaultKusu for it.
    card("0", "Jmeno=Prázdné\r\nSkladem=0\r\n");
    card("Q", "Jmeno=Sýr\r\nPozadovatMnozstvi=1\r\nDefaultKusu=0,5\r\nSkladem=3\r\n");
    QTest::keyClicks(ean(), QStringLiteral("0"));
    QTest::keyClick(ean(), Qt::Key_Return);
    EXPECT_EQ(f.t.dialogs.texts().back(),
              "Nedostatek zboží na skladě. Není povolen prodej do mínusu v Nastavení.");
    // A refused code stays in the field. It is cleared by hand, otherwise the next keys would make
    // "0Q".
    EXPECT_EQ(ean()->text(), QStringLiteral("0"));
    ean()->clear();
    // The answer is queued before Enter, because the quantity is asked for while that key is
    // handled.
    f.t.dialogs.inputs.push_back("1,25");
    QTest::keyClicks(ean(), QStringLiteral("Q"));
    QTest::keyClick(ean(), Qt::Key_Return);
    EXPECT_EQ(f.t.dialogs.asked.back().prefilled, "0,5");
    // 3 - 1,25 = 1,75. The quantity answered holds for this sale alone: the field shows 1,00 again
    // afterwards.
    EXPECT_EQ(stock("Q"), "1,75");
    EXPECT_EQ(w<QLineEdit>("ProdejKusu")->text(), QStringLiteral("1,00"));
}

TEST_F(TillScreen, SellPayAndStornoFromTheScreen) {
    f.t.clock.time = {2026, 12, 20, 9, 0, 0, 0};
    // The receipt number is set both in the loaded settings and in the file, so that both say 7
    // before the sale.
    f.t->settings.values.ePor = "7";
    RecordFile(f.t.file("Valmorka.cfg")).writeInteger("Global", "ePor", 7);
    auto* tisk = w<QCheckBox>("TiskUctenky");
    // The box saves its state at each click, without a separate save; the file is read right after
    // it.
    QTest::mouseClick(tisk, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(RecordFile(f.t.file("Valmorka.cfg")).readText("Global", "TiskUctenky", ""), "1");

    QTest::mouseClick(w("Zbozi2"), Qt::LeftButton);
    QTest::keyClick(till, Qt::Key_F12);
    ASSERT_EQ(f.t.printer.jobs.size(), 1u);
    // The journal holds one entry per closed account, and each entry is the path of that account's
    // record file.
    const auto journal = readListFile(f.t.file("Reports/NextReport.dat"));
    ASSERT_TRUE(journal && journal->size() == 1);
    EXPECT_EQ(RecordFile((*journal)[0]).readText("Data1", "EAN", ""), "222");
    EXPECT_EQ(RecordFile(f.t.file("Valmorka.cfg")).readInteger("Global", "ePor", 0), 8);
    const auto last = readListFile(f.t.file("LastReceipt.txt"));
    // The receipt carries 7, the number that stood before the sale; the file already holds 8 for
    // the next one.
    EXPECT_NE(std::find(last->begin(), last->end(), "Číslo účtenky: 7"), last->end());
    EXPECT_EQ(w<QListWidget>("UctenkaViditelna")->count(), 0);

    QTest::mouseClick(w("Zbozi2"), Qt::LeftButton);
    // One piece was paid for and one is in the open account, so 10 has fallen to 8.
    EXPECT_EQ(stock("222"), "8");
    f.t.dialogs.answers.push_back(ButtonYes); // "Stornovat účet 1: 1 položka, 32,90 Kč?"
    QTest::mouseClick(w("StornoBut"), Qt::LeftButton);
    EXPECT_EQ(f.t.dialogs.shown.back().text, "Stornovat účet 1: 1 položka, 32,90 Kč?");
    EXPECT_EQ(stock("222"), "10"); // twice the storno's line: the paid sale's piece comes back too
    EXPECT_EQ(RecordFile(f.t.file("Valmorka.cfg")).readInteger("Global", "ePor", 0), 9); // its own number
    // Printing is now switched off, yet the button for the last receipt must still print.
    QTest::mouseClick(tisk, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(RecordFile(f.t.file("Valmorka.cfg")).readText("Global", "TiskUctenky", ""), "0");
    QTest::mouseClick(w("TiskPosledniUctenkyBut"), Qt::LeftButton);
    // The jobs are the sale, the storno and the reprint. The third carries the storno's heading,
    // because the storno is the last receipt.
    ASSERT_EQ(f.t.printer.jobs.size(), 3u);
    EXPECT_NE(
        std::find(f.t.printer.jobs[2].begin(), f.t.printer.jobs[2].end(), "*** !!! STORNO ÚČET !!! ***"),
        f.t.printer.jobs[2].end());
}

TEST_F(TillScreen, StornoSaysWhatItWillReturnAndNeLeavesTheAccount) {
    // The lines are sold through the till object directly, as this test is about the question and
    // not about entering codes. The total is again 39,9, and three lines take the plural
    // "položky".
    for (const char* code : {"111", "222", "111"})
        f.t->till.Odskladnit2(code, Amount::fromWhole(1));
    f.t.dialogs.answers.push_back(ButtonNo);
    QTest::keyClick(till, Qt::Key_F11, Qt::ControlModifier); // the menu's STORNO
    EXPECT_EQ(f.t.dialogs.shown.back().text, "Stornovat účet 1: 3 položky, 39,90 Kč?");
    // Enter answers No, so a stray Enter, such as the one a scanner sends after a code, does not
    // confirm the storno.
    EXPECT_EQ(f.t.dialogs.shown.back().options.enterAnswers, ButtonNo);
    EXPECT_EQ(account().readInteger("Data", "Polozek", 0), 3);
    EXPECT_EQ(stock("111"), "98");
    // A refused storno leaves no trace in the report either.
    EXPECT_FALSE(std::filesystem::exists(f.t.file("Reports/NextReport.dat")));
    f.t.dialogs.answers.push_back(ButtonYes);
    QTest::mouseClick(w("StornoBut"), Qt::LeftButton);
    EXPECT_EQ(account().readInteger("Data", "Polozek", 0), 0);
    // Two lines of 111 are returned twice each: 98 + 2 × 2 = 102.
    EXPECT_EQ(stock("111"), "102"); // twice each line, as a storno returns them
}

namespace {

// Keys as a keyboard-wedge scanner sends them: to whichever window has the keyboard, no click first.
void scan(const std::string& code) {
    for (const char c : code) {
        // The window is looked up again for each character, because a key may open or close a
        // window and move the focus.
        QWindow* target = QGuiApplication::focusWindow();
        ASSERT_NE(target, nullptr) << "no window has the keyboard";
        QTest::keyClick(target, c);
    }
    ASSERT_NE(QGuiApplication::focusWindow(), nullptr);
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Return);
}

} // namespace

TEST_F(TillScreen, TheScannerSellsRightAfterTheStartWithoutATouch) {
    f.t.make(); // a fresh start: the start-up screen comes and goes before the first code
    f.make();
    f.startUp();
    ASSERT_EQ(f.t->lifecycle.StavSystemu(), "RUN");
    // f.make() replaced the screens, so the pointer from SetUp is no longer valid; w() searches
    // through this one.
    till = f.screens->form2();
    QApplication::processEvents();
    // Both levels matter: the window must have the keyboard, and inside it the code field must be
    // the focused widget, or the scanned digits would go elsewhere.
    EXPECT_EQ(QGuiApplication::focusWindow(), till->windowHandle());
    EXPECT_EQ(QApplication::focusWidget(), w("EAN"));
    scan("222");
    EXPECT_EQ(account().readText("Data1", "EAN", ""), "222");
    // A window manager may hand the keyboard to the start-up screen after it is hidden; what is typed
    // meanwhile is the till's.
    QWindow* splash = f.screens->form1()->windowHandle();
    // The hidden start-up screen still has its native window, so keys can be delivered to it.
    ASSERT_NE(splash, nullptr);
    for (const char c : std::string("111"))
        QTest::keyClick(splash, c);
    QTest::keyClick(splash, Qt::Key_Return);
    EXPECT_EQ(account().readText("Data2", "EAN", ""), "111");
    // The menu's keys reach the till as well.
    QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_F2);
    EXPECT_TRUE(f.screens->form6()->isVisible());
}

TEST_F(TillScreen, TheEnterThatClosesAnInputBoxIsNotTheTills) {
    // The line edit leaves Return to its window once it has answered; by then the box is hidden, and
    // the till must not take that key for a scan of what stands in its code field.
    ean()->setText(QStringLiteral("111"));
    // The box is shown without exec(), so the test can send the key itself and look at the box and
    // the till afterwards.
    TouchInputDialog box(QStringLiteral("Zadejte množství"), QStringLiteral("Zadejte množství:"),
                         QStringLiteral("0,5"), TouchInputDialog::Keys::Numeric, till);
    box.show();
    QTest::keyClick(box.findChild<QLineEdit*>(QStringLiteral("Hodnota")), Qt::Key_Return);
    EXPECT_EQ(box.result(), QDialog::Accepted);
    // No line was sold, no stock was taken, and the code is still in the field for the cashier.
    EXPECT_FALSE(account().hasSection("Data1"));
    EXPECT_EQ(stock("111"), "100");
    EXPECT_EQ(ean()->text(), QStringLiteral("111"));
}

TEST_F(TillScreen, EarlierCodesAreOfferedWithoutTakingAKeypadTap) {
    card("126", "Jmeno=Tvaroh\r\nCena=20\r\nSkladem=5\r\n");
    // The codes are added from the oldest to the newest. "2" does not begin with 1 and so must not
    // be offered below.
    for (const char* code : {"12345", "126", "2"})
        f.t.history.add(Till::kEanHistorySection, Till::kEanHistoryKey, code);
    ean()->setText(QStringLiteral("x")); // the history is read whenever the field is emptied
    f.t->till.setEAN("");
    f.t->till.changed();
    ASSERT_EQ(QApplication::focusWidget(), w("EAN"));
    // Taps through the window, as a touch screen delivers them: an open pop-up would catch them.
    auto tap = [this](QWidget* target, QPoint at) {
        // The click goes to the window at the mapped point, so Qt decides which widget receives
        // it. A click sent straight to the widget would pass even with a pop-up in the way.
        QTest::mouseClick(till->windowHandle(), Qt::LeftButton, {}, target->mapTo(till, at));
    };
    // Finds the keypad key by its caption and taps its centre; the loop ends without a return only
    // if there is no such key.
    auto key = [&](const char* label) {
        for (auto* b : w("TouchKeyboard1")->findChildren<TouchButton*>()) {
            if (b->text() == QString::fromUtf8(label)) return tap(b, b->rect().center());
        }
        FAIL() << label;
    };
    auto* offered = w<QListWidget>("EANNapoveda");
    key("1");
    EXPECT_TRUE(offered->isVisible());
    EXPECT_EQ(offered->count(), 2); // 126 and 12345, newest first
    EXPECT_EQ(offered->item(0)->text(), QStringLiteral("126"));
    // Showing the offer must not move the focus, or the next keypad digit would miss the code
    // field.
    EXPECT_EQ(QApplication::focusWidget(), w("EAN"));
    key("2");
    key("6");
    EXPECT_EQ(ean()->text(), QStringLiteral("126"));
    EXPECT_FALSE(offered->isVisible()); // nothing longer matches
    key("Enter");
    EXPECT_EQ(account().readText("Data1", "EAN", ""), "126");

    // A tap on an offered code puts it into the field; Enter sells it.
    key("1");
    key("2");
    // For "12" the second offered row is 12345, below the newer 126.
    tap(offered->viewport(), offered->visualItemRect(offered->item(1)).center());
    EXPECT_EQ(ean()->text(), QStringLiteral("12345"));
    EXPECT_FALSE(offered->isVisible());
    EXPECT_EQ(QApplication::focusWidget(), w("EAN"));
}

// A sale or a removal touches the rows it changes: the others stay the very rows they were (an
// account of thousands of lines is not built again at each scan), and the list shows the account.
TEST_F(TillScreen, TheListChangesOnlyTheRowsASaleOrARemovalTouches) {
    auto* list = w<QListWidget>("UctenkaViditelna");
    // True if the widget has as many rows as the till has entries and the same text in every row.
    const auto showsTheAccount = [&] {
        const auto& entries = f.t->till.UctenkaViditelna;
        if (list->count() != static_cast<int>(entries.size())) return false;
        for (int i = 0; i < list->count(); ++i)
            if (list->item(i)->text() != QString::fromStdString(entries[static_cast<size_t>(i)]))
                return false;
        return true;
    };
    for (const char* button : {"Zbozi1", "Zbozi2", "Zbozi3"})
        QTest::mouseClick(w(button), Qt::LeftButton);
    ASSERT_EQ(list->count(), 3);
    // The item pointers serve as the rows' identity: a rebuilt list would have new items even with
    // the same texts.
    const std::vector<QListWidgetItem*> rows{list->item(0), list->item(1), list->item(2)};

    ean()->setText(QStringLiteral("111"));
    QTest::keyClick(ean(), Qt::Key_Return);
    ASSERT_EQ(list->count(), 4);
    EXPECT_TRUE(showsTheAccount());
    // The sale added a fourth row; the first three must be the same objects as before.
    EXPECT_EQ((std::vector<QListWidgetItem*>{list->item(0), list->item(1), list->item(2)}), rows);

    list->setCurrentRow(1);
    QTest::mouseClick(w("OdebratButListek"), Qt::LeftButton);
    ASSERT_EQ(list->count(), 3);
    EXPECT_TRUE(showsTheAccount());
    // After the middle row is gone, its pointer must not be followed any more; the remaining two
    // are compared with the first and third.
    EXPECT_EQ(list->item(0), rows[0]);
    EXPECT_EQ(list->item(1), rows[2]);

    QTest::keyClick(till, Qt::Key_F12, Qt::ControlModifier); // emptied
    EXPECT_EQ(list->count(), 0);
    QTest::mouseClick(w("Zbozi2"), Qt::LeftButton);
    EXPECT_TRUE(showsTheAccount());
}

TEST_F(TillScreen, AccountEntriesWrapAndNeverRunOffToTheRight) {
    // The price list comes from the source tree, so its path depends on VALMORKA_SOURCE_DIR being
    // set by the build.
    importCards(f.t->dataDir, readBytes(std::filesystem::path(VALMORKA_SOURCE_DIR) / "deploy/Cenik.csv"));
    for (const char* code : {"101", "102", "8594001000012", "201", "8594002000011", "8594002000028",
                             "8594002000035", "8594002000042", "103"})
        f.t->till.Odskladnit2(code, Amount::fromWhole(3));
    f.make(); // the till starts with a long account
    f.startUp();
    till = f.screens->form2();
    QApplication::processEvents();
    auto* list = w<QListWidget>("UctenkaViditelna");
    // The test has meaning only with a vertical scroll bar, as that is what makes the rows
    // narrower than the list.
    ASSERT_TRUE(list->verticalScrollBar()->isVisible());
    EXPECT_EQ(list->horizontalScrollBar()->maximum(), 0);
    const int visible = list->viewport()->width();
    for (int i = 0; i < list->count(); ++i) {
        const QRect r = list->visualItemRect(list->item(i));
        EXPECT_LE(r.right(), visible) << i;
        // Lays the entry out again on its own in the row's width. idealWidth grows beyond that
        // width only when something cannot be broken, and that part would be cut off; the half
        // pixel allows for rounding.
        QTextDocument doc;
        doc.setDefaultFont(list->font());
        doc.setHtml(list->item(i)->text());
        doc.setTextWidth(r.width());
        EXPECT_LE(doc.idealWidth(), r.width() + 0.5) << i; // "357Kč" and "[21%]" whole
        // On X the entries are measured while the scroll bar is still hidden; whatever width the
        // list asks with, an entry is laid out in the width it is shown in.
        QStyleOptionViewItem option;
        option.initFrom(list->viewport());
        option.widget = list;
        option.font = list->font();
        // The list's full width is wider than its viewport beside the scroll bar. The delegate
        // must still answer with no more than the visible width.
        option.rect = QRect(0, 0, list->width(), 0);
        EXPECT_LE(list->itemDelegate()->sizeHint(option, list->model()->index(i, 0)).width(), visible) << i;
    }
}

TEST_F(TillScreen, CaptionsKeepClearOfTheBadgeAndBreakOnlyBetweenWords) {
    // The fixture's cards are written over with longer names and badges; the till shows them only
    // after the categories are loaded again in the loop.
    card("111", "Jmeno=Mléko polotučné 1 l\r\nCena=24,9\r\nSkladem=40\r\n");
    card("222", "Jmeno=Minerální voda perlivá\r\nCena=1234,5\r\nSkladem=12,5\r\n");
    card("333", "Jmeno=Jogurt bílý 150 g\r\nCena=12,9\r\nSkladem=30\r\n");
    f.t->settings.values.ZobrazitStavSkladu = true;
    struct Size {
        int width, height;
    };
    const int menu = till->menuBar()->sizeHint().height();
    for (const Size s : {Size{1195, 655 + menu}, Size{1024, 768}, Size{1280, 800}, Size{1920, 1080}}) {
        till->resize(s.width, s.height);
        // Loading comes after the resize, so the captions are laid out for the new button sizes.
        f.t->till.NacistKategorii();
        QApplication::processEvents();
        for (const char* name :
             {"Zbozi1", "Zbozi2", "Zbozi3", "AdvSmoothButton1", "TiskPosledniUctenkyBut"}) {
            auto* b = w<TouchButton>(name);
            const TouchButton::Layout l = b->captionLayout();
            QStringList shown;
            for (const auto& line : l.lines) {
                // The badge and the caption share one button, so no line of text may touch the
                // badge, and each line must lie within the button.
                EXPECT_FALSE(line.rect.intersects(l.badge)) << name << " " << s.width;
                EXPECT_TRUE(QRectF(b->rect()).contains(line.rect)) << name << " " << s.width;
                shown << line.text;
            }
            // Joined with spaces, the lines give the caption back only if every break was at a
            // space: a split word would gain a space, and a dropped word would be missing.
            EXPECT_EQ(shown.join(QLatin1Char(' ')), b->text()) << name << " " << s.width;
        }
    }
}

TEST_F(TillScreen, FromEightHundredBySixHundredEveryButtonIsAFingerBigAndItsCaptionWhole) {
    struct Size {
        int width, height;
    };
    for (const Size s : {Size{800, 600}, Size{1024, 768}, Size{1920, 1080}}) {
        till->resize(s.width, s.height);
        QApplication::processEvents();
        const std::string at = std::to_string(s.width) + "x" + std::to_string(s.height);
        for (TouchButton* b : till->findChildren<TouchButton*>()) {
            // Buttons that the page does not use are hidden and have no size worth checking.
            if (!b->isVisibleTo(till)) continue;
            const std::string name = b->objectName().toStdString() + " at " + at;
            EXPECT_GE(b->height(), 44) << name;
            // A button with a word on it is wider than a key of a keypad.
            const bool key = b->text().size() == 1 || b->parentWidget() == w("TouchKeyboard1");
            // A keypad key or a single sign needs 44 pixels; a button with a word on it needs
            // twice that, 88.
            EXPECT_GE(b->width(), key ? 44 : 88) << name;
            const QRect r(b->mapTo(till, QPoint(0, 0)), b->size());
            // The parent check catches a button cut off by its panel, and the next one a button
            // that lies outside the window although its panel contains it.
            EXPECT_TRUE(b->parentWidget()->rect().contains(b->geometry())) << name;
            EXPECT_TRUE(till->rect().contains(r)) << name;
            QStringList shown;
            for (const auto& line : b->captionLayout().lines)
                shown << line.text;
            EXPECT_EQ(shown.join(QLatin1Char(' ')).toStdString(), b->text().toStdString()) << name;
        }
        // The account list keeps room for several entries: without the keypad where it would not.
        EXPECT_GE(w("UctenkaViditelna")->height(), 100) << at;
        EXPECT_GE(w("EAN")->height(), 44) << at;
        EXPECT_GE(w("ProdejKusu")->height(), 44) << at;
    }
    // This is the page size at 1920 by 1080, the last size in the loop.
    EXPECT_EQ(f.t->till.goodsPerPage, 50);
    // At the smallest size the keypad waits for the cashier's ">" and the pages are smaller.
    till->resize(800, 600);
    QApplication::processEvents();
    EXPECT_FALSE(w("TouchKeyboard1")->isVisible());
    EXPECT_LT(f.t->till.goodsPerPage, 50);
    // From here on the cashier has chosen the keypad, so its visibility no longer follows the
    // window's size alone.
    QTest::mouseClick(w("TouchBut"), Qt::LeftButton);
    EXPECT_TRUE(w("TouchKeyboard1")->isVisible());
    for (TouchButton* key : w("TouchKeyboard1")->findChildren<TouchButton*>())
        EXPECT_GE(key->height(), 44) << key->text().toStdString();
    till->resize(1024, 768);
    QApplication::processEvents();
    EXPECT_TRUE(w("TouchKeyboard1")->isVisible()); // the cashier's choice holds
}

TEST_F(TillScreen, TheCodeFieldIsBoldFixedPitch) {
    // QFontInfo tells of the font that is really used. QFont would only repeat what was asked for,
    // even if the system had put a proportional font in its place.
    const QFontInfo font(w<QComboBox>("EAN")->font());
    EXPECT_TRUE(font.fixedPitch()) << font.family().toStdString();
    EXPECT_TRUE(font.bold());
}

TEST_F(TillScreen, AFailedPrintTellsTheCashierAndKeepsTheAccount) {
    // Printing must be switched on, so that paying reaches the printer, which fails as its job
    // begins.
    QTest::mouseClick(w<QCheckBox>("TiskUctenky"), Qt::LeftButton, {}, QPoint(10, 10));
    f.t.printer.failOnBegin = true;
    QTest::mouseClick(w("Zbozi1"), Qt::LeftButton);
    QTest::keyClick(till, Qt::Key_F12);
    ASSERT_FALSE(f.t.dialogs.shown.empty());
    EXPECT_EQ(f.t.dialogs.shown.back().kind, MessageKind::Error);
    EXPECT_EQ(f.t.dialogs.shown.back().text,
              "Účtenku se nepodařilo vytisknout.\nChyba: Printer is not ready\nÚčet zůstává otevřený.");
    // The payment was not completed: the line is still on the screen and in the account's file, so
    // the cashier can try again.
    EXPECT_EQ(w<QListWidget>("UctenkaViditelna")->count(), 1);
    EXPECT_EQ(account().readInteger("Data", "Polozek", 0), 1);
}
