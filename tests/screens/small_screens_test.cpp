/*
 * Opens the windows around the till one after another and checks the rules they share: where they
 * appear, how they close, and that they fit a small screen. Each test runs start-up first and
 * takes the windows from the same Screens object, then shows them directly or through the till's
 * openScreen(). Closing one must leave the till visible. The receipt window is driven through
 * receiptWindow and has its own checks.
 */
#include "receipt/tform9.h"
#include "reports/tform12.h"
#include "reports/tform13.h"
#include "screens/screen_fixture.h"
#include "settings/tform6.h"
#include "stock/tform5.h"
#include "store/record_file.h"
#include "till/tform2.h"
#include "till/tform3.h"
#include "till/tform4.h"
#include "till/tform7.h"

#include <QPushButton>
#include <QScreen>

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

TEST(SmallScreens, EachIsCentredWhenShownAndClosingItShowsTheTillAgain) {
    ScreenFixture f;
    f.startUp();
    Screens& s = *f.screens;
    // The element type is spelled out because the forms are of different classes and no common
    // type could be deduced.
    for (QWidget* screen :
         std::initializer_list<QWidget*>{s.form3(), s.form4(), s.form7(), s.form12(), s.form13()}) {
        const QString name = screen->objectName();
        // Hiding the till and moving the screen to the corner makes both results depend on the
        // code under test: the centring on show, the till's return on close.
        s.form2()->hide();
        screen->move(0, 0);
        screen->show();
        if (screen == s.form3()) // the quick choices fill the screen
            EXPECT_TRUE(screen->isMaximized());
        else
            EXPECT_EQ(screen->frameGeometry().center(), screen->screen()->availableGeometry().center())
                << name.toStdString();
        screen->close();
        EXPECT_TRUE(s.form2()->isVisible()) << name.toStdString();
    }
}

TEST(SmallScreens, EachHasItsOwnCloseButtonAndEscClosesIt) {
    ScreenFixture f;
    f.startUp();
    Screens& s = *f.screens;
    struct Case {
        QWidget* screen;
        const char* button;
    };
    const Case cases[] = {{s.form3(), "ZavritBut"},     {s.form4(), "ZrusitBut"}, {s.form5(), "ZavritBut"},
                          {s.form6(), "ZavritBut"},     {s.form7(), "ZavritBut"}, {s.form12(), "ZrusitUcet"},
                          {s.form13(), "ZavritOknoBut"}};
    for (const Case& c : cases) {
        const std::string name = c.screen->objectName().toStdString();
        // The button comes first, then Esc, so the second round also proves that a closed screen
        // can be opened again.
        for (const bool byEscape : {false, true}) {
            s.form2()->openScreen(c.screen);
            ASSERT_TRUE(c.screen->isVisible()) << name;
            if (byEscape) {
                // Qt matches shortcuts only in the active window, so the key has to wait for
                // activation.
                ASSERT_TRUE(QTest::qWaitForWindowActive(c.screen)) << name;
                QTest::keyClick(c.screen, Qt::Key_Escape);
            } else {
                auto* button = c.screen->findChild<QPushButton*>(QString::fromLatin1(c.button));
                ASSERT_NE(button, nullptr) << name;
                EXPECT_GE(button->height(), 44) << name;
                QTest::mouseClick(button, Qt::LeftButton);
            }
            EXPECT_FALSE(c.screen->isVisible()) << name << (byEscape ? " Esc" : " button");
            EXPECT_TRUE(s.form2()->isVisible()) << name << (byEscape ? " Esc" : " button");
        }
    }
    // The direct entry's "Zrušit" sells nothing.
    EXPECT_FALSE(std::filesystem::exists(f.t.file("Ucet1.dat")) &&
                 RecordFile(f.t.file("Ucet1.dat")).readInteger("Data", "Polozek", 0) > 0);

    // The receipt window closes the same two ways, and the till stays where it is.
    for (const bool byEscape : {false, true}) {
        // The text is set and the window shown through receiptWindow, while form9 is the widget
        // behind it; after closing, both must agree that it is gone.
        f.t->receiptWindow.setText({"Účtenka"});
        f.t->receiptWindow.show();
        TForm9* receipt = s.form9();
        ASSERT_TRUE(receipt->isVisible());
        if (byEscape) {
            receipt->activateWindow();
            ASSERT_TRUE(QTest::qWaitForWindowActive(receipt));
            QTest::keyClick(receipt, Qt::Key_Escape);
        } else {
            QTest::mouseClick(receipt->findChild<QPushButton*>(QStringLiteral("ZavritBut")), Qt::LeftButton);
        }
        EXPECT_FALSE(receipt->isVisible());
        EXPECT_FALSE(f.t->receiptWindow.visible());
        // Nothing hides the till in this loop, so it must simply have stayed visible.
        EXPECT_TRUE(s.form2()->isVisible());
    }
}

TEST(SmallScreens, EveryWindowFitsTheScreenFromEightHundredBySixHundred) {
    ScreenFixture f;
    f.startUp();
    Screens& s = *f.screens;
    const QRect area = s.form2()->screen()->availableGeometry();
    // On a larger screen the checks below would prove little, so the test stops if the screen is
    // wider.
    ASSERT_LE(area.width(), 800); // the offscreen screen: 800 × 600
    // Eighty lines would need more than 600 pixels at any line height above 7.5, so the receipt
    // window must limit its own height.
    f.t->receiptWindow.setText(std::vector<std::string>(80, "Řádek účtenky"));
    for (QWidget* screen : std::initializer_list<QWidget*>{s.form4(), s.form5(), s.form6(), s.form7(),
                                                           s.form12(), s.form13()}) {
        s.form2()->openScreen(screen);
        // Layout may still change the size after showing, so pending events run before the frame
        // is measured.
        QApplication::processEvents();
        EXPECT_TRUE(area.contains(screen->frameGeometry())) << screen->objectName().toStdString();
        screen->close();
    }
    f.t->receiptWindow.show();
    EXPECT_TRUE(area.contains(s.form9()->frameGeometry()));
    f.t->receiptWindow.hide();
}
