/*
 * Builds a modal dialog of one line edit and a set of keys that write into it, numeric or text as
 * the caller asks. The constructor creates the field before the keys, because the keys are
 * connected to it. addKey makes the keys and records them in m_keys for lookup by caption; the
 * letters are also kept in m_letters, whose captions the shift key changes. A character key passes
 * through type(), and text() reads the field back after the dialog has been accepted.
 */
#include "ui/touch_input_dialog.h"

#include "ui/key_colours.h"
#include "ui/numeric_keypad.h"
#include "ui/touch_button.h"

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace valmorka {

namespace {

constexpr int kKey = 56; // a fingertip and a margin
const QString kBackspace = QStringLiteral("←");
const QString kClear = QStringLiteral("C");
const QString kShift = QStringLiteral("⇧");
const QString kSpace = QStringLiteral("mezera");

} // namespace

TouchInputDialog::TouchInputDialog(const QString& caption, const QString& prompt, const QString& prefilled,
                                   Keys keys, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("TouchInputDialog"));
    setWindowTitle(caption);
    setModal(true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(10);

    m_prompt = new QLabel(prompt, this);
    m_prompt->setObjectName(QStringLiteral("Vyzva"));
    m_prompt->setWordWrap(true);
    QFont pf = m_prompt->font();
    pf.setPixelSize(18);
    m_prompt->setFont(pf);
    column->addWidget(m_prompt);

    m_field = new QLineEdit(prefilled, this);
    m_field->setObjectName(QStringLiteral("Hodnota"));
    QFont ff = m_field->font();
    ff.setPixelSize(26);
    ff.setBold(true);
    m_field->setFont(ff);
    m_field->setMinimumHeight(50);
    if (keys == Keys::Numeric) m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_field->selectAll();
    column->addWidget(m_field);

    auto* pad = new QWidget(this);
    if (keys == Keys::Numeric)
        buildNumericKeys(pad);
    else
        buildTextKeys(pad);
    // The numeric pad keeps its own width in the middle; the text keyboard, given no alignment,
    // stretches over the whole row.
    column->addWidget(pad, 1, keys == Keys::Numeric ? Qt::AlignHCenter : Qt::Alignment());

    auto* row = new QHBoxLayout;
    row->addStretch(1);
    TouchButton* ok = addKey(this, QStringLiteral("OK"), kConfirmKeyFace);
    TouchButton* cancel = addKey(this, QStringLiteral("Zrušit"), kCancelKeyFace);
    for (TouchButton* b : {ok, cancel}) {
        b->setMinimumSize(150, kKey);
        row->addWidget(b);
    }
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_field, &QLineEdit::returnPressed, this, &QDialog::accept);
    column->addLayout(row);

    // Wide enough for the caption in the title bar, with room for its buttons.
    QFont title = QApplication::font();
    title.setBold(true);
    // A caption 200 pixels wide gives 200 * 5 / 4 + 160 = 410, which widens a numeric dialog
    // beyond its 360 but leaves a text dialog at 620.
    const int captionWidth = QFontMetrics(title).horizontalAdvance(caption) * 5 / 4 + 160;
    // The prompt can wrap, so only half its length counts: 800 pixels ask for 440, enough for
    // about two lines.
    setMinimumWidth(std::max({captionWidth, keys == Keys::Numeric ? 360 : 620,
                              QFontMetrics(pf).horizontalAdvance(prompt) / 2 + 40}));
    m_field->setFocus();
}

QString TouchInputDialog::text() const {
    return m_field->text();
}

// Compares the captions as they are now: while shift is on, the letter a is found only as "A". OK
// and the cancel key are in the list as well.
TouchButton* TouchInputDialog::key(const QString& label) const {
    for (TouchButton* b : m_keys) {
        if (b->text() == label) return b;
    }
    return nullptr;
}

// Creates, styles and records a key, but neither places nor connects it; that is left to the
// caller.
TouchButton* TouchInputDialog::addKey(QWidget* pad, const QString& label, const QColor& face) {
    auto* b = new TouchButton(label, pad);
    b->setFaceColour(face);
    b->setTextColour(Qt::white);
    QFont f = b->font();
    f.setPixelSize(22);
    f.setBold(true);
    b->setFont(f);
    b->setMinimumSize(kKey, kKey);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_keys.push_back(b);
    return b;
}

// Hands over two callbacks, so that keypad keys are created by addKey, and thus found by key(),
// and their input goes through type() like that of the text keys.
void TouchInputDialog::buildNumericKeys(QWidget* pad) {
    buildNumericKeypad(
        pad, m_field, QSize(72, 60),
        [this, pad](const QString& label, const QColor& face) { return addKey(pad, label, face); },
        [this](const QString& key) { type(key); });
}

void TouchInputDialog::buildTextKeys(QWidget* pad) {
    auto* grid = new QGridLayout(pad);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    const char16_t* rows[] = {u"1234567890", u"ěščřžýáíéú", u"qwertzuiop", u"asdfghjklů", u"yxcvbnm"};
    for (int r = 0; r < 5; ++r) {
        const QString keys = QString::fromUtf16(rows[r]);
        // The last letter row starts at column 1 and leaves column 0 to the shift key; its seven
        // letters end at column 7, just before the backspace key.
        const int offset = r == 4 ? 1 : 0;
        for (int c = 0; c < keys.size(); ++c) {
            TouchButton* b = addKey(pad, keys.mid(c, 1), kKeyFace);
            b->setMinimumSize(50, 50);
            // Digits are not letters: shift leaves their captions alone, and typing one does not
            // release it.
            const bool letter = keys.at(c).isLetter();
            // The caption is read at the click, because shift may have changed it since. m_shift
            // is still null while this loop runs and is set before a click can arrive.
            connect(b, &QPushButton::clicked, this, [this, b, letter] {
                type(b->text());
                // The shift key holds for one letter, as on a phone's keyboard.
                if (letter && m_shift->isChecked()) m_shift->setChecked(false);
            });
            if (letter) m_letters.push_back(b);
            grid->addWidget(b, r, c + offset);
        }
    }
    m_shift = addKey(pad, kShift, kFunctionKeyFace);
    m_shift->setCheckable(true);
    // toggled also fires when a letter key unchecks shift, so the captions return to lower case by
    // the same path. The letter has been typed by then.
    connect(m_shift, &QPushButton::toggled, this, [this](bool on) { setShifted(on); });
    grid->addWidget(m_shift, 4, 0);
    TouchButton* back = addKey(pad, kBackspace, kFunctionKeyFace);
    // The line edit's own slot removes the selection if there is one, otherwise the character
    // before the cursor.
    connect(back, &QPushButton::clicked, m_field, &QLineEdit::backspace);
    grid->addWidget(back, 4, 8, 1, 2);
    // The bottom row fills columns 0 to 8, the space key covering 4 to 7; column 9 is left for the
    // clear key.
    const struct {
        const char16_t* label;
        int column, span;
    } last[] = {{u"@", 0, 1}, {u".", 1, 1}, {u"-", 2, 1}, {u"_", 3, 1}, {u"mezera", 4, 4}, {u",", 8, 1}};
    for (const auto& k : last) {
        const QString label = QString::fromUtf16(k.label);
        TouchButton* b = addKey(pad, label, kKeyFace);
        b->setMinimumSize(50, 50);
        // The space key wears a word as its caption, so a blank is typed in its place.
        connect(b, &QPushButton::clicked, this,
                [this, label] { type(label == kSpace ? QStringLiteral(" ") : label); });
        grid->addWidget(b, 5, k.column, 1, k.span);
    }
    TouchButton* clear = addKey(pad, kClear, kFunctionKeyFace);
    connect(clear, &QPushButton::clicked, m_field, &QLineEdit::clear);
    grid->addWidget(clear, 5, 9);
}

// Writes at the cursor and replaces a selection, so a tap into the middle of the text lets the
// user correct it there.
void TouchInputDialog::type(const QString& text) {
    m_field->insert(text);
}

void TouchInputDialog::setShifted(bool shifted) {
    for (TouchButton* b : m_letters)
        b->setText(shifted ? b->text().toUpper() : b->text().toLower());
}

} // namespace valmorka
