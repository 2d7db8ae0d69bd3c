// Every control a cashier or the shop owner touches is a fingertip big: at least 44 pixels high, a
// button with a word on it at least 88 wide, in the program's screens and in Qt's dialogs it shows.

#include "reports/tform12.h"
#include "reports/tform13.h"
#include "screens/screen_fixture.h"
#include "settings/tform6.h"
#include "stock/tform5.h"
#include "till/tform4.h"
#include "ui/qt_dialogs.h"
#include "ui/touch_button.h"
#include "ui/touch_colour_dialog.h"
#include "ui/touch_input_dialog.h"
#include "ui/touch_style.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <functional>

using namespace valmorka;
using namespace valmorka::test;

namespace {

constexpr int kTarget = 44;
constexpr int kWord = 88;

std::string nameOf(const QWidget* w) {
    std::string name = w->metaObject()->className();
    if (!w->objectName().isEmpty()) name += " " + w->objectName().toStdString();
    if (const auto* b = qobject_cast<const QAbstractButton*>(w)) name += " „" + b->text().toStdString() + "“";
    return name;
}

// Checks every control shown inside `root`; returns how many it checked.
int expectFingertipSized(QWidget* root, const std::string& where) {
    int checked = 0;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        if (!w->isVisibleTo(root) || w->size().isEmpty()) continue;
        const std::string name = where + ": " + nameOf(w);
        if (auto* b = qobject_cast<QAbstractButton*>(w)) {
            if (qobject_cast<QTabBar*>(b->parentWidget())) continue; // the tab bar's own scroll arrows
            // The keyboard key inside a text field: a finger's tap anywhere on the field opens it too.
            if (qobject_cast<QLineEdit*>(b->parentWidget())) continue;
            EXPECT_GE(b->height(), kTarget) << name;
            const bool word =
                b->text().size() > 1 && !qobject_cast<QCheckBox*>(b) && !qobject_cast<QRadioButton*>(b);
            EXPECT_GE(b->width(), word ? kWord : kTarget) << name;
            ++checked;
        } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
            if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) ||
                qobject_cast<QComboBox*>(edit->parentWidget()))
                continue;
            EXPECT_GE(edit->height(), kTarget) << name;
            ++checked;
        } else if (qobject_cast<QComboBox*>(w)) {
            EXPECT_GE(w->height(), kTarget) << name;
            ++checked;
        } else if (auto* spin = qobject_cast<QAbstractSpinBox*>(w)) {
            EXPECT_GE(spin->height(), kTarget) << name;
            QStyleOptionSpinBox option;
            option.initFrom(spin);
            option.subControls = QStyle::SC_All;
            for (auto arrow : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
                const QRect r = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, spin);
                EXPECT_GE(r.width(), kTarget) << name;
                EXPECT_GE(r.height(), kTarget) << name;
            }
            ++checked;
        } else if (auto* tabs = qobject_cast<QTabBar*>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                if (!tabs->isTabVisible(i)) continue;
                EXPECT_GE(tabs->tabRect(i).height(), kTarget)
                    << name << " " << tabs->tabText(i).toStdString();
                EXPECT_GE(tabs->tabRect(i).width(), kWord) << name << " " << tabs->tabText(i).toStdString();
            }
            ++checked;
        } else if (auto* bar = qobject_cast<QScrollBar*>(w)) {
            EXPECT_GE(bar->orientation() == Qt::Vertical ? bar->width() : bar->height(), kTarget) << name;
        }
    }
    return checked;
}

// Runs `inspect` on the modal dialog of type T that `open` shows, then closes it.
template <typename T>
void whileModal(const std::function<void(T&)>& inspect, const std::function<void()>& open) {
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, inspect] {
        auto* dialog = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        QApplication::processEvents();
        inspect(*dialog);
        dialog->reject();
    });
    poll->start();
    open();
}

} // namespace

TEST(Touch, TheSettingsWarehouseAndReportScreensAreFingertipSizedOnEveryPage) {
    ScreenFixture f;
    f.startUp();
    Screens& s = *f.screens;
    struct Screen {
        QWidget* window;
        const char* pages;
    };
    for (const Screen& screen : {Screen{s.form6(), "TABPager"}, Screen{s.form5(), "PageControl1"},
                                 Screen{s.form12(), "Stranky"}, Screen{s.form13(), nullptr}}) {
        s.form2()->openScreen(screen.window);
        QApplication::processEvents();
        const std::string where = screen.window->objectName().toStdString();
        auto* pages =
            screen.pages ? screen.window->findChild<QTabWidget*>(QString::fromLatin1(screen.pages)) : nullptr;
        int checked = 0;
        for (int i = 0; i < (pages ? pages->count() : 1); ++i) {
            if (pages) {
                if (!pages->isTabVisible(i)) continue;
                pages->setCurrentIndex(i);
                QApplication::processEvents();
            }
            checked += expectFingertipSized(screen.window,
                                            where + (pages ? " " + pages->tabText(i).toStdString() : ""));
        }
        EXPECT_GE(checked, 5) << where;
        screen.window->close();
    }
}

TEST(Touch, QtsOwnDialogsAndTheColourChoiceAreFingertipSized) {
    ScreenFixture f;
    f.startUp();
    QtDialogs dialogs;
    whileModal<QMessageBox>(
        [](QMessageBox& box) {
            ASSERT_EQ(box.buttons().size(), 2);
            EXPECT_EQ(expectFingertipSized(&box, "message box"), 2);
        },
        [&] { (void)dialogs.confirmDefaultNo("Účet je prázdný. Vytisknout prázdnou účtenku?"); });

    whileModal<TouchColourDialog>(
        [](TouchColourDialog& d) {
            EXPECT_GE(d.swatches().size(), 24u);
            for (TouchButton* swatch : d.swatches())
                EXPECT_GE(std::min(swatch->width(), swatch->height()), TouchColourDialog::kSwatch);
            expectFingertipSized(&d, "colour choice");
        },
        [&] { (void)dialogs.chooseColour(rgb(0x00, 0x00, 0xFF)); });

    // The save dialog proposes the report and the day, in fingertip fields and buttons.
    whileModal<QFileDialog>(
        [](QFileDialog& d) {
            auto* name = d.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(name, nullptr);
            EXPECT_EQ(name->text(), QStringLiteral("Report zboží 2017-03-01.xls"));
            EXPECT_GE(expectFingertipSized(&d, "save dialog"), 6);
            for (auto* view : d.findChildren<QListView*>()) {
                if (view->isVisibleTo(&d) && view->model() &&
                    view->model()->rowCount(view->rootIndex()) > 0) {
                    EXPECT_GE(view->sizeHintForRow(0), kTarget) << nameOf(view);
                }
            }
        },
        [&] {
            (void)dialogs.saveFileName("Uložit jako soubor pro Excel (XLS export)", "Excel (*.xls)", "xls",
                                       "Report zboží 2017-03-01.xls");
        });
}

namespace {

// A tap by a finger, as a touch screen delivers it.
void touchTap(QWidget* widget) {
    static QPointingDevice* screen = QTest::createTouchDevice();
    QWidget* window = widget->window();
    const QPoint at = widget->mapTo(window, widget->rect().center());
    QTest::touchEvent(window, screen).press(0, at, window);
    QTest::touchEvent(window, screen).release(0, at, window);
}

// The on-screen keyboard that `open` brings up for `field`: what it is filled with and answered.
struct KeyboardSeen {
    bool shown = false;
    bool numeric = false;
    QString prefilled;
    QString prompt;
};

KeyboardSeen answerKeyboard(const std::function<void()>& open, const std::vector<const char*>& keys) {
    KeyboardSeen seen;
    auto* poll = new QTimer;
    poll->setInterval(5);
    QObject::connect(poll, &QTimer::timeout, [poll, &seen, keys] {
        auto* dialog = qobject_cast<TouchInputDialog*>(QApplication::activeModalWidget());
        if (!dialog || !dialog->isVisible()) return;
        poll->stop();
        poll->deleteLater();
        seen.shown = true;
        seen.prefilled = dialog->text();
        seen.numeric = dialog->key(QStringLiteral("q")) == nullptr;
        seen.prompt = dialog->findChild<QLabel*>(QStringLiteral("Vyzva"))->text();
        for (const char* k : keys)
            QTest::mouseClick(dialog->key(QString::fromUtf8(k)), Qt::LeftButton);
        QTest::mouseClick(dialog->key(QStringLiteral("OK")), Qt::LeftButton);
    });
    poll->start();
    open();
    // A tap opens the keyboard once it has been delivered, after `open` has returned.
    if (!QTest::qWaitFor([&seen] { return seen.shown && !QApplication::activeModalWidget(); }, 5000)) {
        poll->stop();
        poll->deleteLater();
    }
    return seen;
}

} // namespace

TEST(Touch, TextFieldsOpenTheScreensKeyboardByTouchOrTheirKey) {
    ScreenFixture f;
    f.startUp();
    Screens& s = *f.screens;
    s.form2()->openScreen(s.form6());
    auto* pager = s.form6()->TABPager();
    pager->setCurrentWidget(s.form6()->findChild<QWidget*>(QStringLiteral("EmailTAB")));
    QApplication::processEvents();

    // A tap by a finger on the mail address: the keyboard with the address, its answer in force.
    auto* mail = s.form6()->findChild<QLineEdit*>(QStringLiteral("EMail"));
    const KeyboardSeen text = answerKeyboard([&] { touchTap(mail); }, {"C", "a", "@", "b", ".", "c", "z"});
    EXPECT_TRUE(text.shown);
    EXPECT_FALSE(text.numeric);
    EXPECT_EQ(text.prompt, QStringLiteral("E-Mail:"));
    EXPECT_EQ(mail->text(), QStringLiteral("a@b.cz"));
    EXPECT_EQ(f.t->settings.values.EMail, "a@b.cz");

    // A click of a mouse only puts the cursor there: a keyboard is at hand.
    QTest::mouseClick(mail, Qt::LeftButton);
    QApplication::processEvents();
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);

    // A number field gets the numeric keypad.
    pager->setCurrentWidget(s.form6()->findChild<QWidget*>(QStringLiteral("TiskTAB")));
    QApplication::processEvents();
    auto* rate = s.form6()->findChild<QLineEdit*>(QStringLiteral("DPHSazba1"));
    const QString before = rate->text();
    const KeyboardSeen number = answerKeyboard([&] { touchTap(rate); }, {"C", "1", "2"});
    EXPECT_TRUE(number.numeric);
    EXPECT_EQ(number.prefilled, before);
    EXPECT_EQ(f.t->settings.values.DPHSazba[0], "12");
    // And a field's key, at the end of a field wide enough for it, opens it as well.
    auto* header = s.form6()->findChild<QLineEdit*>(QStringLiteral("UcetHlavickaRadek1"));
    auto* key = header->findChild<QAction*>(QStringLiteral("Klavesnice"));
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(rate->findChild<QAction*>(QStringLiteral("Klavesnice")),
              nullptr); // too narrow: it keeps its text
    const KeyboardSeen line =
        answerKeyboard([&] { key->trigger(); }, {"C", "⇧", "O", "b", "c", "h", "o", "d"});
    EXPECT_FALSE(line.numeric);
    EXPECT_EQ(f.t->settings.values.UcetHlavickaRadek[0], "Obchod");
    s.form6()->close();

    // The direct entry and the warehouse card: every text field has its key.
    for (QWidget* screen : std::initializer_list<QWidget*>{s.form4(), s.form5()}) {
        for (const char* name :
             {"JmenoPolozky", "CenaPolozky", "ProdejKusu", "Jmeno", "DefaultKusu", "Skladem", "EAN"}) {
            QWidget* w = screen->findChild<QWidget*>(QString::fromLatin1(name));
            if (!w) continue;
            auto* field = qobject_cast<QLineEdit*>(w);
            if (auto* combo = qobject_cast<QComboBox*>(w)) field = combo->lineEdit();
            ASSERT_NE(field, nullptr) << name;
            EXPECT_NE(field->findChild<QAction*>(QStringLiteral("Klavesnice")), nullptr)
                << screen->objectName().toStdString() << " " << name;
        }
    }
}
