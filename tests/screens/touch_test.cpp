// Every control a cashier or the shop owner touches is a fingertip big: at least 44 pixels high, a
// button with a word on it at least 88 wide, in the program's screens and in Qt's dialogs it shows.

#include "reports/tform12.h"
#include "reports/tform13.h"
#include "screens/screen_fixture.h"
#include "settings/tform6.h"
#include "stock/tform5.h"
#include "ui/qt_dialogs.h"
#include "ui/touch_button.h"
#include "ui/touch_colour_dialog.h"
#include "ui/touch_style.h"

#include <QAbstractSpinBox>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyleOptionSpinBox>
#include <QTabBar>
#include <QTabWidget>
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
