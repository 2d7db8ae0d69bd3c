/*
 * Drives the start-up screen and the shared error handling through the real widgets. In most tests
 * ScreenFixture supplies a test system with a clock double, and advancing that clock fires the
 * screen's timer, so the states RUN, KONEC and HALT can be checked to the millisecond. Dialog
 * answers are queued before the step that may ask for them. The last test wires its own System to
 * Qt's background work and a real peer process, so it waits on real time instead.
 */
#include "app/tform1.h"
#include "screens/screen_fixture.h"
#include "store/encoding.h"
#include "store/errors.h"
#include "support/peer_process.h"
#include "till/tform2.h"
#include "ui/qt_background_work.h"
#include "ui/qt_guard.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

TEST(StartupScreen, AllScreensExistWithTheirCaptions) {
    // Each form is recorded as "objectName=caption", so one lookup per expected string checks that
    // the form exists and that its caption is right. The source strings are UTF-8, hence fromUtf8
    // for the accented captions.
    ScreenFixture f;
    Screens& s = f.make();
    QStringList titles;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName().startsWith(QStringLiteral("Form")))
            titles << w->objectName() + QStringLiteral("=") + w->windowTitle();
    }
    for (const char* expected :
         {"Form1=Bralix - Valmorka", "Form2=Bralix - Valmorka - EET", "Form3=Rychlé volby",
          "Form4=Přímé zadání prodeje", "Form5=Sklad", "Form6=Nastavení systému", "Form7=Kalkulátor",
          "Form9=Účtenka", "Form10=Čekáme na EET...", "Form12=Uzávěrka", "Form13=Report"})
        EXPECT_TRUE(titles.contains(QString::fromUtf8(expected))) << expected;
    EXPECT_TRUE(s.form2()->isVisible());
    EXPECT_FALSE(s.form1()->isVisible());
}

TEST(StartupScreen, LooksAsTheSplashShould) {
    ScreenFixture f;
    TForm1* splash = f.make().form1();
    EXPECT_EQ(splash->size(), QSize(586, 277));
    EXPECT_TRUE(splash->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(splash->windowFlags() & Qt::WindowStaysOnTopHint);
    // The opacity is compared with a tolerance because a platform may store it in coarser steps
    // than a double; 200/255 is about 0.784.
    EXPECT_NEAR(splash->windowOpacity(), 200.0 / 255.0, 0.01);
    EXPECT_FALSE(splash->mask().contains(QPoint(1, 1))); // rounded corner
    EXPECT_TRUE(splash->mask().contains(QPoint(293, 138)));
    EXPECT_EQ(splash->findChild<QLabel*>(QStringLiteral("Verze"))->text(), QStringLiteral("1.32"));
    EXPECT_EQ(splash->palette().color(QPalette::Window), QColor(Qt::black));
    EXPECT_NE(splash->findChild<QObject*>(QStringLiteral("SystemovyTimer")), nullptr);
    // With an interval of 1 ms the first tick comes almost at once, and that tick does the
    // start-up work.
    EXPECT_EQ(splash->SystemovyTimer()->interval(), 1);
    EXPECT_TRUE(splash->SystemovyTimer()->isActive());
}

TEST(StartupScreen, RunsStartThenEndsAboutThreeSecondsAfterTheTillCloses) {
    ScreenFixture f;
    Screens& s = f.make();
    // The answer has to be in the queue before the clock moves, because the whole start-up step
    // runs inside advance(1).
    f.t.dialogs.answers.push_back(ButtonNo);
    f.t.clock.advance(1);
    EXPECT_EQ(f.t->lifecycle.StavSystemu(), "RUN");
    EXPECT_EQ(s.form1()->SystemovyTimer()->interval(), 1000);
    EXPECT_TRUE(std::filesystem::is_directory(f.t.file("SkladoveKarty")));
    EXPECT_FALSE(s.form1()->isVisible());

    // The last receipt is set by hand so that the closing step has a known text to write to
    // LastReceipt.txt.
    f.t->receiptWindow.PosledniUctenka = {"Děkujeme za Vaši návštěvu!"};
    s.form2()->close();
    EXPECT_EQ(f.t->lifecycle.StavSystemu(), "KONEC");
    // Closing the till only sets KONEC; the work waits for the next tick of the 1000 ms timer. At
    // 999 ms nothing has happened yet, and one more millisecond brings the splash back with HALT.
    f.t.clock.advance(999);
    EXPECT_FALSE(s.form1()->isVisible());
    f.t.clock.advance(1); // the next tick of the one-second interval
    EXPECT_TRUE(s.form1()->isVisible());
    EXPECT_EQ(f.t->lifecycle.StavSystemu(), "HALT");
    EXPECT_EQ(s.form1()->SystemovyTimer()->interval(), 3000);
    // The file is written in Windows-1250 with CRLF line ends: ě is EC, š is 9A and á is E1.
    EXPECT_EQ(readBytes(f.t.file("LastReceipt.txt")), "D\xECkujeme za Va\x9Ai n\xE1v\x9At\xECvu!\r\n");
    // The HALT tick set the interval to 3000 ms, so the splash is still up at 2999 and the next
    // millisecond hides it and stops the timer.
    f.t.clock.advance(2999);
    EXPECT_TRUE(s.form1()->isVisible());
    f.t.clock.advance(1);
    EXPECT_FALSE(s.form1()->isVisible());
    EXPECT_FALSE(s.form1()->SystemovyTimer()->isActive());
}

TEST(StartupScreen, ClickHidesItAndReturnsToTheTillOnlyAsAboutBox) {
    ScreenFixture f;
    Screens& s = f.make();
    f.startUp();
    // The till is hidden first, so that a return to it would show. With Back still empty the click
    // may only hide the splash; once Back names Form2 the same click also brings the till up.
    s.form2()->hide();
    s.form1()->show();
    QTest::mouseClick(s.form1(), Qt::LeftButton, {}, QPoint(300, 60));
    EXPECT_FALSE(s.form1()->isVisible());
    EXPECT_FALSE(s.form2()->isVisible());
    s.form1()->Back = QStringLiteral("Form2");
    s.form1()->show();
    QTest::mouseClick(s.form1(), Qt::LeftButton, {}, QPoint(300, 60));
    EXPECT_FALSE(s.form1()->isVisible());
    EXPECT_TRUE(s.form2()->isVisible());
    s.form1()->show();
    QTest::mouseClick(s.form1()->findChild<QLabel*>(QStringLiteral("Kontakt")), Qt::LeftButton);
    // Comparing the whole list also proves that the earlier clicks on the splash itself opened
    // nothing.
    EXPECT_EQ(f.t.shell.opened, (std::vector<std::string>{f.t->deployment.supportWeb}));
}

namespace {

// Stands for a widget whose event handler fails. Just QEvent::User throws; every other event goes
// on to QObject, so the object can be parented and destroyed as usual.
class Throwing : public QObject {
public:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::User) throw ConversionError("'x' is not a valid floating point value");
        return QObject::event(e);
    }
};

} // namespace

TEST(ErrorHandling, ErrorsLeavingEventsAndSlotsAreLoggedAndTheProgramGoesOn) {
    ScreenFixture f;
    Screens& s = f.make();
    Throwing thrower;
    thrower.setObjectName(QStringLiteral("Vyhazovac"));
    // The parent gives the logged component path its first part, "Form2." before the object's own
    // name.
    thrower.setParent(s.form2());
    QEvent user(QEvent::User);
    QApplication::sendEvent(&thrower, &user);

    // The button is on the stack although it has a parent. It is destroyed before f and so takes
    // itself out of form2's children, and the form never deletes it.
    QPushButton button(s.form2());
    button.setObjectName(QStringLiteral("ZaplacenoBut"));
    QObject::connect(&button, &QPushButton::clicked, &button,
                     guarded(&button, [] { throw WriteError("/data/Ucet1.dat"); }));
    // click() runs the connected slot before it returns, so the log can be read on the next lines.
    button.click();

    const std::string log = utf16ToUtf8(readBytes(f.t.file("Logs/2017.03.01_errors.log")), false);
    EXPECT_NE(log.find(" : EConvertError - 'x' is not a valid floating point value\r\n"
                       " Component Name: Form2.Vyhazovac Component ClassName: QObject\r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" : EIniFileException - Unable to write to /data/Ucet1.dat\r\n"
                       " Component Name: Form2.ZaplacenoBut Component ClassName: QPushButton\r\n"),
              std::string::npos)
        << log;
    thrower.setParent(nullptr);
}

// An update server that takes the connection and never answers: the start-up step ends at once and
// the till takes keys while the check waits; once the server goes, the failure is logged.
TEST(StartupScreen, TheUpdateCheckWaitsInTheBackgroundWhileTheTillTakesKeys) {
    HttpPeer peer;
    ASSERT_NE(peer.port(), 0);
    TestSystem t;
    writeBytes(t.file("Nasazeni.cfg"), "[Global]\r\nUpdateURL=" + peer.url("_/silent") + "\r\n");
    writeBytes(t.file("Valmorka.cfg"), "[Global]\r\nSMTPServer=smtp.example.cz\r\n");
    QtBackgroundWork work;
    System system(t.dir.path(), t.dir.path(),
                  Ports{t.dialogs, t.printer, t.clock, t.shell, t.secrets, t.history, t.wait, work});
    Screens screens(system);
    // With the timer stopped, the tick called by hand below is the only one, and no later tick can
    // change the state while the test waits.
    screens.form1()->SystemovyTimer()->stop();
    system.lifecycle.tick(screens);
    EXPECT_EQ(system.lifecycle.StavSystemu(), "RUN");
    EXPECT_TRUE(system.update.checking()); // the server has not answered

    TForm2* till = screens.form2();
    QLineEdit* ean = till->findChild<QComboBox*>(QStringLiteral("EAN"))->lineEdit();
    QTest::keyClick(ean, Qt::Key_7);
    QTRY_COMPARE(ean->text(), QStringLiteral("7"));
    EXPECT_TRUE(system.update.checking());

    // Stopping the peer breaks the open connection, which ends the waiting check with an error.
    peer.process.stop();
    // The file is read anew at each call, because it grows while the test polls. The existence
    // check comes first in the condition, so nothing is read before the log is there.
    const auto log = [&] { return utf16ToUtf8(readBytes(t.file("Logs/2017.03.01_errors.log")), false); };
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(t.file("Logs/2017.03.01_errors.log")) &&
                                 log().find("Form1.SystemovyTimer") != std::string::npos,
                             20000);
    EXPECT_FALSE(system.update.checking());
    // The failed check goes to the log alone; the cashier sees no dialog.
    EXPECT_TRUE(t.dialogs.shown.empty());
}
