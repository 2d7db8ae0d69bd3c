/*
 * Lets the cashier enter a sale by name, price, quantity and VAT rate. Each edit is copied at once
 * into the matching field of the till, so the form keeps no sale of its own and the till reads its
 * own fields when the add button is pressed. The till checks the figures and writes the line; only
 * when it accepts them does the form bring the till back, reload the account and close. The rates
 * are refilled whenever the settings report a change.
 */
#include "till/tform4.h"

#include "settings/settings.h"
#include "till/till.h"
#include "ui/qt_guard.h"
#include "ui/qt_text.h"
#include "ui/touch_button.h"
#include "ui/touch_field.h"
#include "ui/window_close.h"

#include <QComboBox>
#include <QCompleter>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace valmorka {

TForm4::TForm4(Till& till, const Settings& settings, ShowTill showTill)
    : SmallScreen("Form4", QStringLiteral("Přímé zadání prodeje"), std::move(showTill)), m_till(till),
      m_settings(settings) {
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    resize(460, 300);

    auto* box = new QGroupBox(QStringLiteral("Přímý Prodej:"), this);
    auto* grid = new QGridLayout(box);
    QFont big = font();
    big.setPixelSize(18);

    m_jmeno = new QComboBox(box);
    m_jmeno->setObjectName(QStringLiteral("JmenoPolozky"));
    m_jmeno->setEditable(true);
    // Enter must not add the typed text to the list, which holds just the names from the till's
    // history.
    m_jmeno->setInsertPolicy(QComboBox::NoInsert);
    m_jmeno->setFont(big);
    m_jmeno->setMinimumHeight(40);
    m_cena = new QLineEdit(QStringLiteral("0,00"), box);
    m_cena->setObjectName(QStringLiteral("CenaPolozky"));
    m_cena->setAlignment(Qt::AlignRight);
    m_cena->setFont(big);
    m_cena->setMinimumHeight(40);
    m_kusu = new QLineEdit(QStringLiteral("1,00"), box);
    m_kusu->setObjectName(QStringLiteral("ProdejKusu"));
    m_kusu->setAlignment(Qt::AlignRight);
    m_kusu->setFont(big);
    m_kusu->setMinimumHeight(40);
    m_sazba = new QComboBox(box);
    m_sazba->setObjectName(QStringLiteral("DPHSazbaPolozky"));
    m_sazba->setFont(big);
    m_sazba->setMinimumHeight(40);

    grid->addWidget(new QLabel(QStringLiteral("Název:"), box), 0, 0);
    grid->addWidget(m_jmeno, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Cena:"), box), 1, 0);
    grid->addWidget(m_cena, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Kč x množství"), box), 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Množství:"), box), 2, 0);
    grid->addWidget(m_kusu, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("ks"), box), 2, 2);
    grid->addWidget(new QLabel(QStringLiteral("DPH sazba:"), box), 3, 0);
    grid->addWidget(m_sazba, 3, 1);

    auto* add = new TouchButton(QStringLiteral("Přidat"), box);
    add->setObjectName(QStringLiteral("PridatPolozku"));
    add->setFaceColour(QColor(0x00, 0x99, 0x33));
    add->setTextColour(Qt::white);
    QFont bold = big;
    bold.setBold(true);
    add->setFont(bold);
    add->setMinimumHeight(56);
    // Leaving without a sale: "Přidat" is not the only way out.
    TouchButton* cancel = closeButton(*this, QStringLiteral("Zrušit"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(add, 2);
    buttons->addWidget(cancel, 1);
    grid->addLayout(buttons, 4, 0, 1, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(box);

    // Set before the connections below, so that filling in the till's name does not write it back.
    m_jmeno->setEditText(qs(till.JmenoPolozky));
    connect(m_jmeno, &QComboBox::editTextChanged, this,
            guarded(m_jmeno, [this] { m_till.JmenoPolozky = ss(m_jmeno->currentText()); }));
    connect(m_cena, &QLineEdit::textChanged, this,
            guarded(m_cena, [this] { m_till.CenaPolozky = ss(m_cena->text()); }));
    connect(m_kusu, &QLineEdit::textChanged, this,
            guarded(m_kusu, [this] { m_till.PrimeProdejKusu = ss(m_kusu->text()); }));
    // The index counts from 0, while account lines count rates from 1; the till adds the 1 when it
    // writes the line.
    connect(m_sazba, &QComboBox::currentIndexChanged, this,
            guarded(m_sazba, [this] { m_till.DPHSazbaPolozky = m_sazba->currentIndex(); }));
    connect(add, &QPushButton::clicked, this, guarded(add, [this] { PridatPolozkuClick(); }));
    m_ratesShown = settings.changes.subscribe([this](Changes::Parts) { fillRates(); });
    // Has to follow the connection of m_sazba: the index then goes from -1 to 0 and the till
    // learns of the first rate without the cashier touching the chooser.
    fillRates();
    m_cena->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    m_kusu->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
    attachTouchKeyboards(this);
}

TForm4::~TForm4() = default;

// Clearing and refilling move the current index, and the connected handler passes each move on to
// the till. A rate chosen before a settings change is therefore replaced by the first one, in the
// till as well.
void TForm4::fillRates() {
    m_sazba->clear();
    for (const auto& rate : m_settings.values.DPHSazba)
        m_sazba->addItem(qs(rate));
    m_sazba->setCurrentIndex(0);
}

void TForm4::showEvent(QShowEvent* event) {
    SmallScreen::showEvent(event);
    QStringList names;
    for (const auto& n : m_till.nameHistory())
        names << qs(n);
    // Taken before clear(), which empties the edit field and, through the handler, the till's name
    // too. Adding the items may then put the first history name there; setEditText comes last, so
    // the cashier's own text is what both end up with.
    const QString current = m_jmeno->currentText();
    m_jmeno->clear();
    m_jmeno->addItems(names);
    m_jmeno->setEditText(current);
}

void TForm4::PridatPolozkuClick() {
    if (!m_till.PridatPolozkuClick()) return; // the screen stays open for the figure to be mended
    showTillAgain();
    m_till.NacistUcet();
    close();
}

} // namespace valmorka
