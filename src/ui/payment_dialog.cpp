/*
 * Takes the cashier through one payment: m_entry holds the amount received and decides whether it
 * suffices, and the widgets show its answers. Text typed on a keyboard or the keypad reaches the
 * entry through the field's textChanged and typed, while a quick button sets the entry first and
 * then the field. Both ways end in showState, which redraws the change and enables or disables the
 * cash button. Cash and card store m_choice before accepting the dialog; cancelling leaves it
 * empty.
 */
#include "ui/payment_dialog.h"

#include "ui/key_colours.h"
#include "ui/numeric_keypad.h"
#include "ui/qt_text.h"
#include "ui/screen_area.h"
#include "ui/touch_button.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

namespace valmorka {

namespace {

constexpr QColor kCardFace(0x1E, 0x50, 0xB4);

QLabel* textLabel(QWidget* parent, const char* name, const QString& text, int pixels, bool bold) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    QFont f = label->font();
    f.setPixelSize(pixels);
    f.setBold(bold);
    label->setFont(f);
    return label;
}

} // namespace

// The entry is built from the request before anything else, because the labels, the field and the
// quick buttons are filled from it. The field's signals are connected only near the end, so
// filling it here runs no handler; showState is then called once to bring the change and the cash
// button up to date.
PaymentDialog::PaymentDialog(const PaymentRequest& request, QWidget* parent)
    : QDialog(parent), m_entry(request) {
    setObjectName(QStringLiteral("Platba"));
    setWindowTitle(QStringLiteral("Platba"));
    setModal(true);
    // Set off from the till behind it where no window manager frames it.
    setStyleSheet(QStringLiteral("QDialog#Platba { border: 2px solid #3A4E6E; }"));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(8);
    auto* top = new QHBoxLayout;
    top->setSpacing(14);
    column->addLayout(top, 1);

    auto* left = new QVBoxLayout;
    left->setSpacing(6);
    top->addLayout(left, 1);
    left->addWidget(textLabel(this, "KUhradeNadpis", QStringLiteral("K úhradě:"), 18, false));
    auto* due = new QHBoxLayout;
    due->addWidget(textLabel(this, "KUhrade", qs(m_entry.toPayText()), 34, true));
    due->addWidget(textLabel(this, "Zaokrouhleno", qs(m_entry.roundingText()), 15, false), 1,
                   Qt::AlignLeft | Qt::AlignBottom);
    left->addLayout(due);
    left->addWidget(textLabel(this, "PrijatoNadpis", QStringLiteral("Přijato hotově:"), 18, false));
    m_field = new QLineEdit(qs(m_entry.text), this);
    m_field->setObjectName(QStringLiteral("Prijato"));
    QFont ff = m_field->font();
    ff.setPixelSize(28);
    ff.setBold(true);
    m_field->setFont(ff);
    m_field->setMinimumHeight(52);
    m_field->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Limits the characters, not their order: "1,,5" passes here, and whether the text is an
    // amount that can be paid is left to canPayCash. The validator applies to typed and inserted
    // text, but not to setText.
    m_field->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9,.]*")), m_field));
    // With the prefilled amount selected, the first key replaces it instead of adding digits to
    // it.
    m_field->selectAll();
    left->addWidget(m_field);
    m_change = textLabel(this, "Vratit", QString(), 38, true);
    m_change->setMinimumHeight(50);
    left->addWidget(m_change);

    auto* quick = new QGridLayout;
    quick->setSpacing(6);
    const std::vector<PaymentEntry::Quick> amounts = m_entry.quickAmounts();
    for (size_t i = 0; i < amounts.size(); ++i) {
        const PaymentEntry::Quick& q = amounts[i];
        TouchButton* b = addKey(this, qs(q.caption), i == 0 ? kConfirmKeyFace : kFunctionKeyFace, 17);
        b->setObjectName(QStringLiteral("Rychle%1").arg(i));
        b->setEnabled(q.enabled);
        b->setMinimumSize(i == 0 ? 176 : 96, 50);
        // Copied for the lambda, as q refers into a vector that ends with the constructor.
        const Amount amount = q.amount;
        connect(b, &QPushButton::clicked, this, [this, amount] {
            // The entry is settled first and the field follows. setText emits textChanged only
            // when the text differs, so showState is called below as well and does not depend on
            // typed having run.
            m_entry.choose(amount);
            m_field->setText(qs(m_entry.text));
            m_field->selectAll(); // the next key starts a new amount
            showState();
        });
        // The exact amount over two places of the first row, the six notes after it.
        const int at = i == 0 ? 0 : static_cast<int>(i) + 1;
        // Index 0 fills columns 0 and 1 of the first row. Index 1 becomes place 2, in row 0 and
        // column 2; index 3 becomes place 4, which starts row 1; index 6 becomes place 7, the end
        // of that row.
        quick->addWidget(b, at / 4, at % 4, 1, i == 0 ? 2 : 1);
    }
    left->addLayout(quick);
    left->addStretch(1);

    auto* pad = new QWidget(this);
    // The keypad's keys are connected to m_field, so the field has to exist by now.
    buildKeypad(pad);
    top->addWidget(pad, 0, Qt::AlignTop);

    m_scanNote = textLabel(this, "CteckaPoznamka", QString(), 15, false);
    m_scanNote->setWordWrap(true);
    m_scanNote->setStyleSheet(QStringLiteral("color: #B00000;"));
    m_scanNote->hide();
    column->addWidget(m_scanNote);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    m_cash = addKey(this, QStringLiteral("Hotově"), kConfirmKeyFace, 24);
    m_cash->setObjectName(QStringLiteral("HotoveBut"));
    TouchButton* card = addKey(this, QStringLiteral("Kartou"), kCardFace, 24);
    card->setObjectName(QStringLiteral("KartouBut"));
    TouchButton* cancel = addKey(this, QStringLiteral("Zrušit"), kCancelKeyFace, 24);
    cancel->setObjectName(QStringLiteral("ZrusitBut"));
    for (TouchButton* b : {m_cash, card, cancel}) {
        b->setMinimumSize(150, 64);
        row->addWidget(b, 1);
    }
    column->addLayout(row);

    connect(m_cash, &QPushButton::clicked, this, [this] { payCash(); });
    connect(card, &QPushButton::clicked, this, [this] {
        // A card payment does not look at the amount in the field. The choice is stored before
        // accept, so it is there when the caller learns that the dialog has ended.
        m_choice = PaymentEntry::card();
        accept();
    });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_field, &QLineEdit::textChanged, this, [this] { typed(); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { payCash(); });

    showState();
    m_field->setFocus();
    keepOnScreen(*this);
}

// Searches in the order of creation: quick buttons, keypad, then the three buttons at the bottom.
// If two captions were equal, the first made would be returned.
TouchButton* PaymentDialog::key(const QString& label) const {
    for (TouchButton* b : m_keys) {
        if (b->text() == label) return b;
    }
    return nullptr;
}

// A later scan replaces the code in the note, and nothing hides the note again while the dialog is
// open. The entry and the field are left as they are.
void PaymentDialog::scanDropped(const QString& code) {
    m_scanNote->setText(QStringLiteral("Kód %1 načtený čtečkou nebyl přidán do účtu. Dokončete nebo zrušte "
                                       "platbu a načtěte zboží znovu.")
                            .arg(code));
    m_scanNote->show();
}

// Makes every button of this dialog, the keypad's included, and records it in m_keys for key().
// The parent widget owns the button; the list only points to it.
TouchButton* PaymentDialog::addKey(QWidget* parent, const QString& label, const QColor& face, int pixels) {
    auto* b = new TouchButton(label, parent);
    b->setFaceColour(face);
    b->setTextColour(Qt::white);
    QFont f = b->font();
    f.setPixelSize(pixels);
    f.setBold(true);
    b->setFont(f);
    // The keyboard stays in the amount field, and Enter answers only there.
    b->setFocusPolicy(Qt::NoFocus);
    b->setAutoDefault(false);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_keys.push_back(b);
    return b;
}

// insert replaces the selection, obeys the validator and emits textChanged, so a touched key takes
// the same way through typed and showState as one from the keyboard.
void PaymentDialog::buildKeypad(QWidget* pad) {
    buildNumericKeypad(
        pad, m_field, QSize(64, 56),
        [this, pad](const QString& label, const QColor& face) { return addKey(pad, label, face, 22); },
        [this](const QString& key) { m_field->insert(key); });
}

void PaymentDialog::typed() {
    m_entry.text = ss(m_field->text());
    showState();
}

// Redraws what depends on the amount received, so it has to run after each change to m_entry. One
// answer from canPayCash sets the size, the colour and the button, which keeps them in agreement.
void PaymentDialog::showState() {
    const bool covers = m_entry.canPayCash();
    m_change->setText(qs(m_entry.changeText()));
    // The change is what the cashier reads at arm's length; a shortfall must not look like it.
    QFont f = m_change->font();
    f.setPixelSize(covers ? 38 : 20);
    m_change->setFont(f);
    m_change->setStyleSheet(covers ? QStringLiteral("color: #007A20;") : QStringLiteral("color: #B00000;"));
    m_cash->setEnabled(covers);
}

void PaymentDialog::payCash() {
    // Enter in the field gets here even while the cash button is disabled, so the amount is
    // checked again. When it falls short, the dialog stays open with nothing chosen.
    if (!m_entry.canPayCash()) return;
    m_choice = m_entry.cash();
    accept();
}

} // namespace valmorka
