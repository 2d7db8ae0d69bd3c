#include "reports/tform12.h"
#include "reports/tform13.h"
#include "screens/screen_fixture.h"
#include "till/tform2.h"
#include "till/tform3.h"
#include "till/tform4.h"
#include "till/tform7.h"

#include <QScreen>

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

TEST(SmallScreens, EachIsCentredWhenShownAndClosingItShowsTheTillAgain) {
    ScreenFixture f;
    f.startUp();
    Screens& s = *f.screens;
    for (QWidget* screen :
         std::initializer_list<QWidget*>{s.form3(), s.form4(), s.form7(), s.form12(), s.form13()}) {
        const QString name = screen->objectName();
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
