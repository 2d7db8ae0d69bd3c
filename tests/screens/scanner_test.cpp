// A keyboard-wedge scanner on a touch till: a code and Enter typed into whichever window has the
// keyboard, within a few milliseconds, and never a click first.

#include "receipt/tform9.h"
#include "screens/till_fixture.h"
#include "store/list_file.h"
#include "till/tform4.h"
#include "till/tform7.h"
#include "ui/input_guard.h"
#include "ui/qt_dialogs.h"

#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpontaneKeyEvent>
#include <QTimer>
#include <QWindow>

#include <functional>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// What the scanner types: every key straight after the last, then Enter.
void scanInto(QWindow* window, const std::string& code) {
    ASSERT_NE(window, nullptr);
    for (const char c : code)
        QTest::keyClick(window, c);
    QTest::keyClick(window, Qt::Key_Return);
}

// Runs `answer` on the message box that `ask` opens, once it is shown; returns what `ask` returned.
template <typename Ask> auto whileBox(std::function<void(QMessageBox&)> answer, Ask ask) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, answer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || !box->windowHandle() || !box->windowHandle()->isExposed()) return;
        poll->stop();
        poll->deleteLater();
        answer(*box);
    });
    poll->start();
    return ask();
}

void scan(const std::string& code) {
    scanInto(QGuiApplication::focusWindow(), code);
}

QPushButton* buttonOf(QMessageBox& box, const char* caption) {
    for (QAbstractButton* b : box.buttons()) {
        if (b->text() == QString::fromUtf8(caption)) return qobject_cast<QPushButton*>(b);
    }
    return nullptr;
}

} // namespace

TEST_F(TillScreen, TheStartUpQuestionIsNotAnsweredByAScanWhichTheTillTakesOnceItIsGone) {
    QtDialogs dialogs;
    const std::string question = "Není nastaven SMTP server. Chcete jej nyní nastavit?";
    bool stillOpen = false;
    QString note;
    const DialogButton answer = whileBox(
        [&](QMessageBox& box) {
            EXPECT_EQ(box.defaultButton(), nullptr);
            QTest::keyClick(box.windowHandle(), Qt::Key_Return); // Enter, typed or scanned, answers nothing
            scanInto(box.windowHandle(), "222");
            stillOpen = box.isVisible();
            note = box.informativeText();
            QTest::mouseClick(buttonOf(box, "Ne"), Qt::LeftButton);
        },
        [&] {
            return dialogs.ask(MessageKind::Confirmation, question, ButtonYes | ButtonNo,
                               QuestionOptions{ButtonNone, true});
        });
    EXPECT_EQ(answer, ButtonNo);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(note.toStdString(), "Kód 222 načtený čtečkou se přidá do účtu, jakmile na otázku odpovíte.");
    EXPECT_FALSE(account().hasSection("Data1")); // not before the question is gone
    QTRY_VERIFY(account().hasSection("Data1"));
    EXPECT_EQ(account().readText("Data1", "EAN", ""), "222");
    EXPECT_EQ(QApplication::focusWidget(), w("EAN"));
}

TEST(StartUp, TheMailQuestionHasNoDefaultButtonAndLeavesScansToTheTill) {
    ScreenFixture f;
    f.make();
    f.startUp(); // no mail server: the question comes
    ASSERT_FALSE(f.t.dialogs.shown.empty());
    const auto& asked = f.t.dialogs.shown.back();
    EXPECT_EQ(asked.text, "Není nastaven SMTP server. Chcete jej nyní nastavit?");
    EXPECT_EQ(asked.options.enterAnswers, ButtonNone);
    EXPECT_TRUE(asked.options.unprompted);
}

TEST_F(TillScreen, AfterACodeThatDidNotSellTheNextScanReplacesIt) {
    QWindow* window = till->windowHandle();
    scanInto(window, "8594003000010");
    EXPECT_EQ(f.t.dialogs.texts().back(), "Dané zboží s EAN/PLU 8594003000010 nenalezeno!");
    EXPECT_EQ(ean()->text(), QStringLiteral("8594003000010")); // still seen
    EXPECT_EQ(ean()->selectedText(), ean()->text());
    scanInto(window, "111");
    EXPECT_EQ(account().readText("Data1", "EAN", ""), "111");
    EXPECT_EQ(ean()->text(), QString());

    // "Přidat do účtu" with a code that has no card: the same.
    QTest::keyClicks(ean(), QStringLiteral("999"));
    QTest::mouseClick(w("PridatDoUctuBut"), Qt::LeftButton);
    EXPECT_EQ(f.t.dialogs.texts().back(), "Dané zboží s EAN/PLU 999 nenalezeno!");
    EXPECT_EQ(ean()->selectedText(), QStringLiteral("999"));
    scanInto(window, "222");
    EXPECT_EQ(account().readText("Data2", "EAN", ""), "222");
}

TEST_F(TillScreen, AfterABoxOrAFailedPrintTheCodeFieldHasTheKeyboardAgain) {
    ASSERT_TRUE(QTest::qWaitForWindowActive(till));
    // A box of the program's own, answered by a tap.
    QtDialogs dialogs;
    whileBox([](QMessageBox& box) { QTest::mouseClick(buttonOf(box, "OK"), Qt::LeftButton); },
             [&] {
                 dialogs.showError("Účtenku se nepodařilo vytisknout.");
                 return 0;
             });
    QTRY_COMPARE(QApplication::activeWindow(), till);
    EXPECT_EQ(QApplication::focusWidget(), w("EAN"));

    // The receipt window that a failed print leaves shown does not take the keyboard.
    QTest::mouseClick(w<QCheckBox>("TiskUctenky"), Qt::LeftButton, {}, QPoint(10, 10));
    f.t.printer.failOnBegin = true;
    QTest::mouseClick(w("Zbozi1"), Qt::LeftButton);
    QTest::keyClick(till, Qt::Key_F12);
    EXPECT_EQ(f.t.dialogs.shown.back().kind, MessageKind::Error);
    ASSERT_TRUE(f.screens->form9()->isVisible());
    QTRY_COMPARE(QApplication::activeWindow(), till);
    EXPECT_EQ(QApplication::focusWidget(), w("EAN"));
    scan("222");
    EXPECT_EQ(account().readText("Data2", "EAN", ""), "222");

    // Nor does any screen opened from the till keep it once closed.
    QTest::keyClick(till, Qt::Key_F8);
    ASSERT_TRUE(QTest::qWaitForWindowActive(f.screens->form7()));
    f.screens->form7()->close();
    QTRY_COMPARE(QApplication::activeWindow(), till);
    EXPECT_EQ(QApplication::focusWidget(), w("EAN"));
}

TEST_F(TillScreen, AScanGoesToTheCodeFieldWhateverSmallScreenIsOpenAndTypedKeysStayThere) {
    QTest::keyClick(till, Qt::Key_F8);
    TForm7* calc = f.screens->form7();
    ASSERT_TRUE(QTest::qWaitForWindowActive(calc));
    auto* display = calc->findChild<QLabel*>(QStringLiteral("Vysledek"));
    scanInto(calc->windowHandle(), "8594000999729"); // no such card: the till says so
    EXPECT_EQ(f.t.dialogs.texts().back(), "Dané zboží s EAN/PLU 8594000999729 nenalezeno!");
    EXPECT_EQ(display->text(), QStringLiteral("0"));
    calc->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(calc));
    scanInto(calc->windowHandle(), "111");
    EXPECT_EQ(account().readText("Data1", "EAN", ""), "111");
    EXPECT_EQ(display->text(), QStringLiteral("0"));
    EXPECT_TRUE(calc->isVisible());

    // Keys typed by hand, one after another, are the calculator's.
    calc->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(calc));
    for (const char* key : {"7", "+", "5"}) {
        QTest::keyClick(calc->windowHandle(), key[0]);
        QTRY_VERIFY(display->text().endsWith(QLatin1Char(key[0])) ||
                    QString::fromLatin1(key) == QStringLiteral("+"));
    }
    QTest::keyClick(calc->windowHandle(), Qt::Key_Return);
    QTRY_COMPARE(display->text(), QStringLiteral("12"));
    EXPECT_EQ(account().readInteger("Data", "Polozek", 0), 1);
    calc->close();
    QTRY_COMPARE(QApplication::activeWindow(), till);

    // The direct entry, which hides the till: the scan is sold there all the same.
    QTest::keyClick(till, Qt::Key_F7);
    QWidget* direct = f.screens->form4();
    ASSERT_TRUE(QTest::qWaitForWindowActive(direct));
    auto* name = direct->findChild<QComboBox*>(QStringLiteral("JmenoPolozky"));
    const QString before = name->currentText();
    scanInto(direct->windowHandle(), "222");
    EXPECT_EQ(account().readText("Data2", "EAN", ""), "222");
    EXPECT_EQ(name->currentText(), before);
    EXPECT_TRUE(till->isVisible());
    direct->close();
    QTRY_COMPARE(QApplication::activeWindow(), till);

    // And the till's own quantity field: the code goes to the code field, the quantity stays.
    auto* quantity = w<QLineEdit>("ProdejKusu");
    quantity->setFocus();
    quantity->setText(QStringLiteral("2"));
    scanInto(till->windowHandle(), "333");
    EXPECT_EQ(account().readText("Data3", "EAN", ""), "333");
    EXPECT_EQ(account().readText("Data3", "Kusu", ""), "2");
}

namespace {

// A key as the window system delivers it, stamped `at` on its clock.
void deliverKey(QWidget* to, int key, const QString& text, quint32 at) {
    for (const QEvent::Type type : {QEvent::KeyPress, QEvent::KeyRelease}) {
        QKeyEvent event(type, key, Qt::NoModifier, text);
        event.setTimestamp(at);
        QSpontaneKeyEvent::setSpontaneous(&event);
        qApp->notify(to, &event); // as the window system's events arrive: sendEvent would not say so
    }
}

void deliverScan(QWidget* to, const std::string& code, quint32 at) {
    for (const char c : code)
        deliverKey(to, Qt::Key_0 + (c - '0'), QString(QLatin1Char(c)), at);
    deliverKey(to, Qt::Key_Return, QStringLiteral("\r"), at);
}

} // namespace

TEST_F(TillScreen, AScanThatAMessageBoxOrABusyTillCannotTakeIsDroppedAudibly) {
    InputGuard* guard = InputGuard::instance();
    ASSERT_NE(guard, nullptr);
    int beeps = 0;
    guard->beep = [&beeps] { ++beeps; };

    // Into a message box: it stays open and says under its text what was not taken.
    QtDialogs dialogs;
    QString note;
    bool open = false;
    whileBox(
        [&](QMessageBox& box) {
            scanInto(box.windowHandle(), "111");
            open = box.isVisible();
            note = box.informativeText();
            QTest::mouseClick(buttonOf(box, "OK"), Qt::LeftButton);
        },
        [&] {
            dialogs.showPlain("Dané zboží s EAN/PLU 999 nenalezeno!");
            return 0;
        });
    EXPECT_TRUE(open);
    EXPECT_EQ(note.toStdString(),
              "Kód 111 načtený čtečkou nebyl přijat. Zavřete nejdřív tuto zprávu a načtěte zboží znovu.");
    EXPECT_EQ(beeps, 1);
    EXPECT_FALSE(account().hasSection("Data1"));

    // While the till is busy (a checkout, a job behind the waiting window).
    {
        const InputGuard::Busy busy;
        scanInto(till->windowHandle(), "111");
    }
    EXPECT_EQ(beeps, 2);
    EXPECT_FALSE(account().hasSection("Data1"));

    // Delivered after the job, but typed while it ran: dropped as well; typed after it: sold.
    quint32 during = 0;
    {
        const InputGuard::Busy busy;
        during = InputGuard::now();
        ASSERT_TRUE(QTest::qWaitFor([&] { return InputGuard::now() > during; }));
    }
    deliverScan(w("EAN"), "111", during);
    EXPECT_EQ(beeps, 3);
    EXPECT_FALSE(account().hasSection("Data1"));
    deliverScan(w("EAN"), "222", InputGuard::now() + 5);
    EXPECT_EQ(account().readText("Data1", "EAN", ""), "222");
    EXPECT_EQ(beeps, 3);
}

TEST_F(TillScreen, WhatIsTappedOrTypedDuringACheckoutIsForNothingAfterIt) {
    QTest::mouseClick(w<QCheckBox>("TiskUctenky"), Qt::LeftButton, {}, QPoint(10, 10));
    quint32 during = 0;
    f.t.printer.whilePrinting = [&during] {
        if (during != 0) return;
        during = InputGuard::now();
        EXPECT_TRUE(QTest::qWaitFor([&during] { return InputGuard::now() > during; }));
    };
    QTest::mouseClick(w("Zbozi1"), Qt::LeftButton);
    QTest::mouseClick(w("ZaplacenoBut"), Qt::LeftButton);
    ASSERT_NE(during, 0u);
    const size_t shown = f.t.dialogs.shown.size();
    // A second F12 that the window system delivers only now, pressed while the receipt printed: no
    // second receipt, no question.
    EXPECT_FALSE(qt_sendShortcutOverrideEvent(till->windowHandle(), during, Qt::Key_F12, Qt::NoModifier));
    deliverKey(till, Qt::Key_F12, QString(), during);
    EXPECT_EQ(f.t.dialogs.shown.size(), shown);
    EXPECT_EQ(readListFile(f.t.file("Reports/NextReport.dat"))->size(), 1u);

    // Pressed now, it asks first about the empty account, and "Ne" prints nothing.
    QTRY_COMPARE(QApplication::activeWindow(), till);
    f.t.dialogs.answers.push_back(ButtonNo);
    QTest::keyClick(till->windowHandle(), Qt::Key_F12);
    ASSERT_EQ(f.t.dialogs.shown.size(), shown + 1);
    EXPECT_EQ(f.t.dialogs.shown.back().text, "Účet je prázdný. Vytisknout prázdnou účtenku?");
    EXPECT_EQ(readListFile(f.t.file("Reports/NextReport.dat"))->size(), 1u);
    EXPECT_EQ(f.t.printer.jobs.size(), 1u);
}
