/*
 * Shows a two-line display above a grid of touch keys and turns touches and keyboard input into
 * the same one-character codes for m_calculator. The state of the calculation lives in that
 * object; the labels are only rewritten from it after a key. A touch goes through press, a
 * keyboard key through keyPressEvent, which also decides whether the key travels on to the parent
 * widget.
 */
#include "ui/calculator_widget.h"

#include "ui/key_colours.h"
#include "ui/qt_text.h"
#include "ui/touch_button.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QVBoxLayout>

namespace valmorka {

CalculatorWidget::CalculatorWidget(QWidget* parent) : QWidget(parent) {
    // Lets the widget take keyboard focus by click or Tab, so that typed keys arrive at
    // keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(6, 6, 6, 6);
    column->setSpacing(4);

    auto* screen = new QWidget(this);
    screen->setObjectName(QStringLiteral("Displej"));
    // A plain child widget does not paint its palette's Window colour unless this is set.
    screen->setAutoFillBackground(true);
    QPalette pal = screen->palette();
    pal.setColor(QPalette::Window, QColor(0xE8, 0xF0, 0xE0));
    pal.setColor(QPalette::WindowText, Qt::black);
    screen->setPalette(pal);
    auto* screenColumn = new QVBoxLayout(screen);
    screenColumn->setContentsMargins(8, 4, 8, 4);
    screenColumn->setSpacing(0);
    m_pending = new QLabel(screen);
    m_pending->setObjectName(QStringLiteral("Mezivysledek"));
    m_pending->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont small = m_pending->font();
    small.setPixelSize(14);
    m_pending->setFont(small);
    // Both labels have a fixed height, so a change of text, even to an empty one, does not move
    // the keys below.
    m_pending->setFixedHeight(18);
    m_display = new QLabel(screen);
    m_display->setObjectName(QStringLiteral("Vysledek"));
    m_display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont big = m_display->font();
    big.setPixelSize(28);
    big.setBold(true);
    m_display->setFont(big);
    m_display->setFixedHeight(40);
    screenColumn->addWidget(m_pending);
    screenColumn->addWidget(m_display);
    column->addWidget(screen);

    auto* grid = new QGridLayout;
    grid->setSpacing(4);
    struct Key {
        const char16_t* label;
        char key;
        int row, columnAt, columnSpan;
        QColor face;
    };
    // The grid has five rows and four columns; the zero spans two columns, which puts the comma in
    // column 2. The key character, not the label, reaches the calculator, so it has to match what
    // keyPressEvent produces: the × key sends '*'.
    const Key keys[] = {
        {u"C", 'C', 0, 0, 1, kCancelKeyFace},   {u"←", '\b', 0, 1, 1, kFunctionKeyFace},
        {u"%", '%', 0, 2, 1, kFunctionKeyFace}, {u"÷", '/', 0, 3, 1, kFunctionKeyFace},
        {u"7", '7', 1, 0, 1, kKeyFace},         {u"8", '8', 1, 1, 1, kKeyFace},
        {u"9", '9', 1, 2, 1, kKeyFace},         {u"×", '*', 1, 3, 1, kFunctionKeyFace},
        {u"4", '4', 2, 0, 1, kKeyFace},         {u"5", '5', 2, 1, 1, kKeyFace},
        {u"6", '6', 2, 2, 1, kKeyFace},         {u"−", '-', 2, 3, 1, kFunctionKeyFace},
        {u"1", '1', 3, 0, 1, kKeyFace},         {u"2", '2', 3, 1, 1, kKeyFace},
        {u"3", '3', 3, 2, 1, kKeyFace},         {u"+", '+', 3, 3, 1, kFunctionKeyFace},
        {u"0", '0', 4, 0, 2, kKeyFace},         {u",", ',', 4, 2, 1, kKeyFace},
        {u"=", '=', 4, 3, 1, kConfirmKeyFace},
    };
    for (const Key& k : keys) {
        auto* b = new TouchButton(QString::fromUtf16(k.label), this);
        b->setFaceColour(k.face);
        b->setTextColour(Qt::white);
        QFont f = b->font();
        f.setPixelSize(22);
        f.setBold(true);
        b->setFont(f);
        b->setMinimumSize(48, 48);
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        // A copy, since the click handler runs after the local table is gone.
        const char key = k.key;
        connect(b, &QPushButton::clicked, this, [this, key] { press(key); });
        grid->addWidget(b, k.row, k.columnAt, 1, k.columnSpan);
    }
    column->addLayout(grid, 1);
    refreshDisplay();
}

void CalculatorWidget::press(char key) {
    m_calculator.press(key);
    refreshDisplay();
}

void CalculatorWidget::refreshDisplay() {
    m_pending->setText(qs(m_calculator.pending()));
    m_display->setText(qs(m_calculator.display()));
}

void CalculatorWidget::keyPressEvent(QKeyEvent* event) {
    char key = 0;
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        key = '=';
        break;
    case Qt::Key_Backspace:
        key = '\b';
        break;
    case Qt::Key_Escape:
    case Qt::Key_Delete:
        key = 'C';
        break;
    default: {
        // Keys such as Shift carry no text and leave key at 0. The signs ×, ÷ and − are mapped to
        // their ASCII codes; other characters outside ASCII also leave it at 0, so the cast below
        // never cuts a character short.
        const QString text = event->text();
        if (text.size() == 1) {
            const QChar c = text.at(0);
            if (c == QChar(0x00D7))
                key = '*';
            else if (c == QChar(0x00F7))
                key = '/';
            else if (c == QChar(0x2212))
                key = '-';
            else if (c.unicode() < 0x80)
                key = static_cast<char>(c.unicode());
        }
    }
    }
    // The calculator's answer decides who gets the key. One it takes is accepted and stops here,
    // so an Escape used as C does not also close a surrounding dialog; the rest go to the base
    // class, which lets the parent have them.
    if (key != 0 && m_calculator.press(key)) {
        refreshDisplay();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace valmorka
