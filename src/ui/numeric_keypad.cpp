/*
 * Lays out a digit keypad from a table of labels, rows, columns and spans. The caller's makeKey
 * creates the buttons and its type receives the characters, while the two editing keys are wired
 * straight to the field, so they never pass through type.
 */
#include "ui/numeric_keypad.h"

#include "ui/key_colours.h"
#include "ui/touch_button.h"

#include <QGridLayout>
#include <QLineEdit>

namespace valmorka {

void buildNumericKeypad(QWidget* pad, QLineEdit* field, QSize keySize,
                        const std::function<TouchButton*(const QString& label, const QColor& face)>& makeKey,
                        const std::function<void(const QString& key)>& type) {
    const QString backspace = QStringLiteral("←");
    const QString clear = QStringLiteral("C");
    auto* grid = new QGridLayout(pad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(6);
    const struct {
        const char16_t* label;
        int row, column, span;
    } keys[] = {
        {u"7", 0, 0, 1}, {u"8", 0, 1, 1}, {u"9", 0, 2, 1}, {u"←", 0, 3, 1}, {u"4", 1, 0, 1},
        {u"5", 1, 1, 1}, {u"6", 1, 2, 1}, {u"C", 1, 3, 1}, {u"1", 2, 0, 1}, {u"2", 2, 1, 1},
        {u"3", 2, 2, 1}, {u",", 2, 3, 1}, {u"0", 3, 0, 4},
    };
    for (const auto& k : keys) {
        const QString label = QString::fromUtf16(k.label);
        // The labels in the table must match these two strings exactly; otherwise the key would be
        // typed as text instead of editing the field.
        const bool edit = label == backspace || label == clear;
        TouchButton* b = makeKey(label, edit ? kFunctionKeyFace : kKeyFace);
        b->setMinimumSize(keySize);
        // The lambda copies type and label, because both are gone once this function returns. The
        // field is the context object, so the connections end with it.
        if (label == backspace)
            QObject::connect(b, &QPushButton::clicked, field, &QLineEdit::backspace);
        else if (label == clear)
            QObject::connect(b, &QPushButton::clicked, field, &QLineEdit::clear);
        else
            QObject::connect(b, &QPushButton::clicked, field, [type, label] { type(label); });
        grid->addWidget(b, k.row, k.column, 1, k.span);
    }
}

} // namespace valmorka
