#include "screens/screen_fixture.h"
#include "store/list_file.h"
#include "store/record_file.h"
#include "till/tform2.h"
#include "till/tform4.h"
#include "till/till.h"
#include "ui/touch_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

namespace {

struct TillScreen : ::testing::Test {
    ScreenFixture f;
    TForm2* till = nullptr;

    void SetUp() override {
        for (const char* d : {"SkladoveKarty", "Kategorie", "Archiv"})
            std::filesystem::create_directories(f.t.file(d));
        writeBytes(f.t.file("Valmorka.cfg"), "[Global]\r\nSMTPServer=smtp.example.cz\r\n");
        card("111", "Jmeno=Rohlík\r\nCena=3,5\r\nSkladem=100\r\n");
        card("222", "Jmeno=Chléb\r\nCena=32,9\r\nSkladem=10\r\nBarva=FF8000\r\nPismo=FFFFFF\r\n");
        card("333", "Jmeno=Mléko\r\nCena=19,9\r\nSkladem=10\r\n");
        writeBytes(f.t.file("Kategorie/Pečivo.dat"), "111\r\n222\r\n333\r\n");
        f.make();
        f.startUp();
        till = f.screens->form2();
        till->showNormal();
        till->resize(1195, 655 + till->menuBar()->sizeHint().height());
        QApplication::processEvents();
    }
    void card(const std::string& code, const std::string& body) {
        writeBytes(f.t.file("SkladoveKarty/" + code + ".dat"), "[Global]\r\n" + body);
    }
    template <typename T = QWidget> T* w(const char* name) {
        T* found = till->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }
    QLineEdit* ean() { return w<QComboBox>("EAN")->lineEdit(); }
    RecordDocument account() { return RecordFile(f.t.file("Ucet1.dat")).load(); }
    std::string stock(const char* code) {
        return RecordFile(f.t.file(std::string("SkladoveKarty/") + code + ".dat"))
            .readText("Global", "Skladem", "");
    }
};

} // namespace

TEST_F(TillScreen, StartsOnAccountOneAndTheFirstCategory) {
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
    EXPECT_EQ(w<TouchButton>("Zbozi2")->faceColour(), QColor(0xFF, 0x80, 0));
    EXPECT_EQ(w<TouchButton>("Zbozi3")->faceColour(), QColor(0xFF, 0xFF, 0));
    EXPECT_FALSE(w<TouchButton>("Zbozi4")->isVisible());
    EXPECT_EQ(w<QLabel>("CelkovaCena")->text(), QStringLiteral("0Kč"));
    EXPECT_EQ(w<QLineEdit>("ProdejKusu")->text(), QStringLiteral("1,00"));
    EXPECT_FALSE(w<TouchButton>("KatLEFT")->isEnabled());
    EXPECT_FALSE(w<TouchButton>("ZboziLEFT")->isEnabled());
    EXPECT_FALSE(w<TouchButton>("ZboziRIGHT")->isEnabled());
}

TEST_F(TillScreen, LayoutAtTheDesignSizeAndTheFontSwitch) {
    ASSERT_EQ(till->centralWidget()->size(), QSize(1195, 655));
    for (int c = 0; c < 5; ++c) {
        const QRect g = w(("Zbozi" + std::to_string(c + 1)).c_str())->geometry();
        EXPECT_EQ(g, QRect(c * 131, 34, 128, 45)) << c;
    }
    EXPECT_EQ(w("Zbozi6")->geometry().top(), 34 + 45);
    EXPECT_EQ(w("Kat1")->geometry(), QRect(6, 34, 170, 42));
    EXPECT_EQ(w("Zbozi1")->font().pixelSize(), 12);
    till->resize(193 + 333 + 25 + 5 * 220, 900);
    QApplication::processEvents();
    EXPECT_EQ(w("Zbozi1")->width(), 220);
    EXPECT_EQ(w("Zbozi1")->font().pixelSize(), 16);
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
    list->setCurrentRow(1);
    QTest::mouseClick(w("OdebratButListek"), Qt::LeftButton);
    EXPECT_EQ(stock("222"), "10");
    EXPECT_EQ(list->count(), 2);
    EXPECT_EQ(account().readText("Data2", "EAN", ""), "333");

    QTest::mouseClick(w("PrimeZadaniBut"), Qt::LeftButton);
    TForm4* direct = f.screens->form4();
    EXPECT_TRUE(direct->isVisible());
    EXPECT_FALSE(till->isVisible());
    direct->findChild<QComboBox*>(QStringLiteral("JmenoPolozky"))->setEditText(QStringLiteral("Oprava"));
    direct->findChild<QLineEdit*>(QStringLiteral("CenaPolozky"))->setText(QStringLiteral("150"));
    direct->findChild<QLineEdit*>(QStringLiteral("ProdejKusu"))->setText(QStringLiteral("2"));
    direct->findChild<QComboBox*>(QStringLiteral("DPHSazbaPolozky"))->setCurrentIndex(1);
    QTest::mouseClick(direct->findChild<QWidget*>(QStringLiteral("PridatPolozku")), Qt::LeftButton);
    EXPECT_FALSE(direct->isVisible());
    EXPECT_TRUE(till->isVisible());
    EXPECT_EQ(list->count(), 3);
    EXPECT_EQ(account().readText("Data3", "EAN", ""), "DIRECT");
    EXPECT_EQ(account().readText("Data3", "DPH", ""), "2");

    // Ctrl+F12 empties the account and gives the goods back.
    QTest::keyClick(till, Qt::Key_F12, Qt::ControlModifier);
    EXPECT_EQ(list->count(), 0);
    EXPECT_EQ(stock("111"), "100");
    EXPECT_EQ(stock("333"), "10");
    EXPECT_EQ(f.t.dialogs.texts().back(), "Dané zboží s EAN/PLU DIRECT nenalezeno!");
}

TEST_F(TillScreen, KeypadToggleAndClock) {
    QWidget* keypad = w("TouchKeyboard1");
    auto* list = w<QListWidget>("UctenkaViditelna");
    const int withKeypad = list->height();
    EXPECT_TRUE(keypad->isVisible());
    QTest::mouseClick(w("TouchBut"), Qt::LeftButton);
    EXPECT_FALSE(keypad->isVisible());
    EXPECT_EQ(list->height(), withKeypad + 150);

    auto* clock = w<QLabel>("hodinky");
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
    EXPECT_EQ(w<QListWidget>("UctenkaViditelna")->count(), 0);
    EXPECT_EQ(w<QLabel>("CelkovaCena")->text(), QStringLiteral("0Kč"));
    QTest::mouseClick(w("Ucet1But"), Qt::LeftButton);
    EXPECT_EQ(w<QListWidget>("UctenkaViditelna")->count(), 1);
}

TEST_F(TillScreen, PagingButtonsStockRuleAndQuantityPrompt) {
    for (int i = 0; i < 21; ++i)
        writeBytes(f.t.file("Kategorie/K" + std::to_string(10 + i) + ".dat"), "");
    std::string many;
    for (int i = 0; i < 51; ++i)
        many += "111\r\n";
    writeBytes(f.t.file("Kategorie/A51.dat"), many);
    till->hide();
    till->show(); // the category list is rebuilt whenever the till is shown
    EXPECT_EQ(w<TouchButton>("Kat1")->text(), QStringLiteral("A51"));
    QTest::mouseClick(w("Kat1"), Qt::LeftButton);
    EXPECT_TRUE(w("Zbozi50")->isVisible());
    EXPECT_TRUE(w("ZboziRIGHT")->isEnabled());
    QTest::mouseClick(w("ZboziRIGHT"), Qt::LeftButton);
    EXPECT_TRUE(w("Zbozi1")->isVisible());
    EXPECT_FALSE(w("Zbozi2")->isVisible());
    QTest::mouseClick(w("ZboziLEFT"), Qt::LeftButton);
    for (int page = 0; page < 2; ++page) {
        EXPECT_TRUE(w("KatRIGHT")->isEnabled()) << page;
        QTest::mouseClick(w("KatRIGHT"), Qt::LeftButton);
    }
    EXPECT_FALSE(w("KatRIGHT")->isEnabled());
    EXPECT_TRUE(w("Kat3")->isVisible());
    EXPECT_FALSE(w("Kat4")->isVisible());

    card("0", "Jmeno=Prázdné\r\nSkladem=0\r\n");
    card("Q", "Jmeno=Sýr\r\nPozadovatMnozstvi=1\r\nDefaultKusu=0,5\r\nSkladem=3\r\n");
    QTest::keyClicks(ean(), QStringLiteral("0"));
    QTest::keyClick(ean(), Qt::Key_Return);
    EXPECT_EQ(f.t.dialogs.texts().back(),
              "Nedostatek zboží na skladě. Není povolen prodej do mínusu v Nastavení.");
    EXPECT_EQ(ean()->text(), QStringLiteral("0"));
    ean()->clear();
    f.t.dialogs.inputs.push_back("1,25");
    QTest::keyClicks(ean(), QStringLiteral("Q"));
    QTest::keyClick(ean(), Qt::Key_Return);
    EXPECT_EQ(f.t.dialogs.asked.back().prefilled, "0,5");
    EXPECT_EQ(stock("Q"), "1,75");
    EXPECT_EQ(w<QLineEdit>("ProdejKusu")->text(), QStringLiteral("1,00"));
}

TEST_F(TillScreen, SellPayAndStornoFromTheScreen) {
    f.t.clock.time = {2026, 12, 20, 9, 0, 0, 0};
    f.t->settings.values.ePor = "7";
    RecordFile(f.t.file("Valmorka.cfg")).writeInteger("Global", "ePor", 7);
    auto* tisk = w<QCheckBox>("TiskUctenky");
    QTest::mouseClick(tisk, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(RecordFile(f.t.file("Valmorka.cfg")).readText("Global", "TiskUctenky", ""), "1");

    QTest::mouseClick(w("Zbozi2"), Qt::LeftButton);
    QTest::keyClick(till, Qt::Key_F12);
    ASSERT_EQ(f.t.printer.jobs.size(), 1u);
    const auto journal = readListFile(f.t.file("Reports/NextReport.dat"));
    ASSERT_TRUE(journal && journal->size() == 1);
    EXPECT_EQ(RecordFile((*journal)[0]).readText("Data1", "EAN", ""), "222");
    EXPECT_EQ(RecordFile(f.t.file("Valmorka.cfg")).readInteger("Global", "ePor", 0), 8);
    const auto last = readListFile(f.t.file("LastReceipt.txt"));
    EXPECT_NE(std::find(last->begin(), last->end(), "Číslo účtenky: 7"), last->end());
    EXPECT_EQ(w<QListWidget>("UctenkaViditelna")->count(), 0);

    QTest::mouseClick(w("Zbozi2"), Qt::LeftButton);
    EXPECT_EQ(stock("222"), "8");
    QTest::mouseClick(w("StornoBut"), Qt::LeftButton);
    EXPECT_EQ(stock("222"), "10"); // twice the storno's line: the paid sale's piece comes back too
    EXPECT_EQ(RecordFile(f.t.file("Valmorka.cfg")).readInteger("Global", "ePor", 0), 8);
    QTest::mouseClick(tisk, Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(RecordFile(f.t.file("Valmorka.cfg")).readText("Global", "TiskUctenky", ""), "0");
    QTest::mouseClick(w("TiskPosledniUctenkyBut"), Qt::LeftButton);
    ASSERT_EQ(f.t.printer.jobs.size(), 3u);
    EXPECT_NE(
        std::find(f.t.printer.jobs[2].begin(), f.t.printer.jobs[2].end(), "*** !!! STORNO ÚČET !!! ***"),
        f.t.printer.jobs[2].end());
}
