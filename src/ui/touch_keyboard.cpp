/*
 * Lays out a numeric keypad whose keys send key events to the widget that has the focus at the
 * moment of the click. The keypad holds no reference to a field, so one keypad can serve a whole
 * window. What a key does is therefore decided by the receiving widget, apart from "C", which is
 * turned into a sequence of keys.
 */
#include "ui/touch_keyboard.h"

#include "ui/key_colours.h"
#include "ui/touch_button.h"

#include <QApplication>
#include <QGridLayout>
#include <QKeyEvent>

namespace valmorka {

namespace {

// sendEvent delivers before it returns and does not take ownership, so both events can live on the
// stack. Without a focused widget the key does nothing.
void typeKey(int key, const QString& text) {
    QWidget* target = QApplication::focusWidget();
    if (!target) return;
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
}

} // namespace

TouchKeyboard::TouchKeyboard(QWidget* parent) : QWidget(parent) {
    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(3);
    struct Key {
        const char16_t* label;
        int key;
        const char16_t* text;
        int row, column, rowSpan, columnSpan;
    };
    // The text is what a field inserts; it is empty where the key code alone carries the meaning.
    // Key_Escape only marks the "C" key here and is not sent. The last four numbers are row,
    // column and spans: Enter is two rows high, 0 two columns wide.
    const Key keys[] = {
        {u"7", Qt::Key_7, u"7", 0, 0, 1, 1}, {u"8", Qt::Key_8, u"8", 0, 1, 1, 1},
        {u"9", Qt::Key_9, u"9", 0, 2, 1, 1}, {u"←", Qt::Key_Backspace, u"", 0, 3, 1, 1},
        {u"4", Qt::Key_4, u"4", 1, 0, 1, 1}, {u"5", Qt::Key_5, u"5", 1, 1, 1, 1},
        {u"6", Qt::Key_6, u"6", 1, 2, 1, 1}, {u"C", Qt::Key_Escape, u"", 1, 3, 1, 1},
        {u"1", Qt::Key_1, u"1", 2, 0, 1, 1}, {u"2", Qt::Key_2, u"2", 2, 1, 1, 1},
        {u"3", Qt::Key_3, u"3", 2, 2, 1, 1}, {u"Enter", Qt::Key_Return, u"\r", 2, 3, 2, 1},
        {u"0", Qt::Key_0, u"0", 3, 0, 1, 2}, {u",", Qt::Key_Comma, u",", 3, 2, 1, 1},
    };
    for (const Key& k : keys) {
        auto* b = new TouchButton(QString::fromUtf16(k.label), this);
        b->setFaceColour(k.key == Qt::Key_Return ? kConfirmKeyFace : kKeyFace);
        b->setTextColour(Qt::white);
        QFont f = b->font();
        f.setPixelSize(18);
        f.setBold(true);
        b->setFont(f);
        b->setMinimumSize(44, 44); // a fingertip
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // Copied for the lambda, since the table ends with the constructor.
        const int key = k.key;
        const QString text = QString::fromUtf16(k.text);
        connect(b, &QPushButton::clicked, this, [key, text] {
            if (key == Qt::Key_Escape) {
                // "C" empties the field: select all, then delete.
                typeKey(Qt::Key_End, QString());
                QWidget* target = QApplication::focusWidget();
                if (!target) return;
                QKeyEvent selectAll(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier);
                QApplication::sendEvent(target, &selectAll);
                // Deleting by key event needs no knowledge of the target's type.
                typeKey(Qt::Key_Delete, QString());
                return;
            }
            typeKey(key, text);
        });
        grid->addWidget(b, k.row, k.column, k.rowSpan, k.columnSpan);
    }
}

} // namespace valmorka
