/*
 * Builds the settings screen: a pager with pages for EET, printer and receipts, e-mail and
 * behaviour, above a panel with the save and close buttons. The field makers bind a widget
 * straight to a member of Settings::values: input writes the member at once, and a refresher kept
 * in m_refreshers copies the member back into the widget. Settings reports its changes to refresh,
 * which runs all refreshers with m_refreshing set so that signals sent by the widgets do not write
 * back. Opening the screen loads the configuration again, which drops edits that were not saved.
 */
#include "settings/tform6.h"

#include "settings/central_settings.h"

#include "mail/mails.h"
#include "ports/clock.h"
#include "ports/dialogs.h"
#include "ports/shell.h"
#include "receipt/receipt_printing.h"
#include "receipt/vat_defaults.h"
#include "settings/central_settings.h"
#include "settings/settings.h"
#include "ui/qt_guard.h"
#include "ui/qt_text.h"
#include "ui/screen_area.h"
#include "ui/touch_button.h"
#include "ui/touch_field.h"
#include "ui/touch_style.h"
#include "ui/window_close.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

namespace valmorka {

namespace {

// The SMTP password shows "*" for every character typed, whatever the platform's style uses.
class StarPasswordStyle : public QProxyStyle {
public:
    // Qt asks the style for the character that hides a password, so answering this one hint is
    // enough; the others go on to the proxied style.
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override {
        if (hint == SH_LineEdit_PasswordCharacter) return '*';
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }
};

QString text(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Made without a parent: addTab hands the page to the pager, which owns it from then on.
QWidget* page(const char* name) {
    auto* w = new QWidget;
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

} // namespace

// The references are kept for the life of the screen, so the objects behind them must outlive it.
// The pages also bind their widgets to members of settings.values by address.
TForm6::TForm6(Settings& settings, Mails& mails, const MailSender& mail, ReceiptPrinting& printing,
               Dialogs& dialogs, Shell& shell, Clock& clock, TextPrinter& printer, ShowTill showTill)
    : SmallScreen("Form6", text("Nastavení systému"), std::move(showTill)), m_settings(settings),
      m_mails(mails), m_mail(mail), m_printing(printing), m_dialogs(dialogs), m_shell(shell), m_clock(clock),
      m_printer(printer), m_touchStyle(new TouchStyle) {
    // One style is shared by the tick boxes, spin fields and radio buttons. As a child of the
    // screen it is deleted with it.
    m_touchStyle->setParent(this);
    setWindowFlags(Qt::Tool);
    // Sized for fingertip fields; a smaller screen scrolls the page (see fitOnScreen, scrollInside).
    resize(900, 640);
    setMinimumSize(480, 360);

    m_pager = new QTabWidget(this);
    m_pager->setObjectName(QStringLiteral("TABPager"));
    m_pager->addTab(page("ZakladniNastaveniTab"), text("Základní nastavení"));
    // The first page is empty and its tab stays hidden, but it still takes index 0. Pages are
    // therefore found by pointer and not by a fixed number.
    m_pager->setTabVisible(0, false);
    m_eetTab = buildEetPage();
    m_pager->addTab(m_eetTab, text("Elektronická Evidence Tržeb"));
    m_printerTab = buildPrinterPage();
    m_pager->addTab(m_printerTab, text("Tiskárna a Účtenky"));
    m_emailTab = buildEmailPage();
    m_pager->addTab(m_emailTab, text("E-Mail"));
    m_pager->addTab(buildBehaviourPage(), text("Chování"));

    // Each page must remain the pager's own widget through this step, because setCurrentWidget and
    // indexOf are later called with the page pointers.
    for (int i = 0; i < m_pager->count(); ++i)
        scrollInside(m_pager->widget(i));

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_pager, 1);
    layout->addWidget(buildBottomPanel());
    makeTouchFriendly(this);
    attachTouchKeyboards(this);

    // Subscribed only when all pages stand, since refresh touches widgets on several of them. The
    // first refresh is called by hand to show the values that were there before the subscription.
    m_settingsShown = m_settings.changes.subscribe([this](Changes::Parts) { refresh(); });
    refresh();
}

TForm6::~TForm6() = default;

// --- field makers ---

QLabel* TForm6::caption(QWidget* parent, const QString& caption) {
    return new QLabel(caption, parent);
}

// The member is captured by reference in both the signal handler and the refresher, so it must
// stay at its address for as long as the screen lives.
QLineEdit* TForm6::textField(QWidget* parent, const char* name, std::string& field) {
    auto* edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(name));
    // textEdited is sent for typing but not for setText, so a refresh does not come back as input.
    connect(edit, &QLineEdit::textEdited, this, guarded(edit, [this, edit, &field] {
                if (!m_refreshing) field = ss(edit->text());
            }));
    m_refreshers.push_back([edit, &field] {
        // setText moves the cursor to the end and drops the selection, so a text that is already
        // right is left alone.
        if (edit->text() != qs(field)) edit->setText(qs(field));
    });
    return edit;
}

// The member stays text. The validator lets through digits, minus, comma and dot in any order, so
// "1,,5" can be typed and whoever uses the value has to parse it. The 0 is a placeholder: an empty
// field shows it, but nothing is stored.
QLineEdit* TForm6::numberField(QWidget* parent, const char* name, std::string& field) {
    QLineEdit* edit = textField(parent, name, field);
    edit->setAlignment(Qt::AlignRight);
    edit->setPlaceholderText(QStringLiteral("0"));
    edit->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[-0-9,.]*")), edit));
    return edit;
}

QCheckBox* TForm6::tickBox(QWidget* parent, const char* name, const QString& caption, bool& field) {
    auto* box = new QCheckBox(caption, parent);
    box->setObjectName(QString::fromLatin1(name));
    box->setStyle(m_touchStyle);
    // clicked is sent for the operator's click and not for setChecked, so the refresher needs no
    // guard. updateEnabled follows because some boxes switch other widgets on or off.
    connect(box, &QCheckBox::clicked, this, guarded(box, [this, box, &field] {
                field = box->isChecked();
                updateEnabled();
            }));
    m_refreshers.push_back([box, &field] { box->setChecked(field); });
    return box;
}

// The object name doubles as the configuration key from which the range is taken, so this maker
// serves only names that the key table knows.
QSpinBox* TForm6::spinField(QWidget* parent, const char* name, int& field) {
    auto* spin = new QSpinBox(parent);
    spin->setObjectName(QString::fromLatin1(name));
    spin->setStyle(m_touchStyle);
    // The same range as the configuration file and `config set` apply.
    const ConfigKeyInfo* key = findConfigKey(name);
    spin->setRange(key->minimum, key->maximum);
    spin->setAlignment(Qt::AlignRight);
    // Connected after setRange on purpose: a new spin box holds 0, and a range starting at 1 would
    // raise it and send valueChanged, overwriting the member. setValue sends the signal too, hence
    // the test of m_refreshing.
    connect(spin, &QSpinBox::valueChanged, this, guarded(spin, [this, spin, &field] {
                if (!m_refreshing) field = spin->value();
            }));
    m_refreshers.push_back([spin, &field] { spin->setValue(field); });
    return spin;
}

// The position in the list is the stored value, so the items must stand in the order of
// m_settings.printers.
QComboBox* TForm6::printerList(QWidget* parent, const char* name, int& field) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    connect(list, &QComboBox::activated, this,
            guarded(list, [list, &field] { field = list->currentIndex(); }));
    // Filled anew at every refresh, because a load may have found other printers. An index of -1
    // leaves the list with nothing chosen. clear and addItem do not send activated, so the member
    // is untouched meanwhile.
    m_refreshers.push_back([this, list, &field] {
        list->clear();
        for (const auto& printer : m_settings.printers)
            list->addItem(qs(printer));
        list->setCurrentIndex(field);
    });
    return list;
}

// Stores the number attached to the chosen item, not its position: picking the second of the items
// 852, 1250 and 0 stores 1250. The items can therefore be reordered without changing what stored
// values mean.
QComboBox* TForm6::choiceList(QWidget* parent, const char* name, int& field,
                              const std::vector<std::pair<int, QString>>& choices) {
    auto* list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(name));
    for (const auto& [value, label] : choices)
        list->addItem(label, value);
    connect(list, &QComboBox::activated, this, guarded(list, [this, list, &field] {
                field = list->currentData().toInt();
                updateEnabled();
            }));
    // findData gives -1 for a value that is not among the choices, and the list then shows nothing
    // chosen.
    m_refreshers.push_back([list, &field] { list->setCurrentIndex(list->findData(field)); });
    return list;
}

// An empty onClick makes a button that is connected to nothing, as the hidden ones on the EET page
// are.
QPushButton* TForm6::button(QWidget* parent, const char* name, const QString& caption,
                            std::function<void()> onClick) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    if (onClick) connect(b, &QPushButton::clicked, this, guarded(b, std::move(onClick)));
    return b;
}

// --- pages, their fields in screen order ---

QWidget* TForm6::buildEetPage() {
    // Rows are added from top to bottom with one running counter. Rows that belong to a single
    // interface version are also noted in m_v3Rows or m_v4Rows, and showEvent shows one group and
    // hides the other.
    QWidget* p = page("EETTab");
    Config& c = m_settings.values;
    auto* g = new QGridLayout(p);
    g->setColumnStretch(1, 1);
    int row = 0;

    m_pouzivatEet = tickBox(p, "PouzivatEET", text("Používat Elektronickou Evidenci Tržeb"), c.PouzivatEET);
    QFont bold = m_pouzivatEet->font();
    bold.setBold(true);
    m_pouzivatEet->setFont(bold);
    g->addWidget(m_pouzivatEet, row++, 0, 1, 3);

    g->addWidget(caption(p, text("Uživatelský certifikát:")), row, 0);
    m_certUser = textField(p, "EETCertUser", c.EETCertUser);
    g->addWidget(m_certUser, row, 1);
    QPushButton* browse =
        button(p, "EETCertUserBrowse", QStringLiteral("…"), [this] { chooseCertificate(); });
    browse->setFixedWidth(32);
    g->addWidget(browse, row++, 2);

    g->addWidget(caption(p, text("Heslo k certifikátu:")), row, 0);
    QLineEdit* pass = textField(p, "EETCertUserPass", c.EETCertUserPass);
    pass->setEchoMode(QLineEdit::Password);
    g->addWidget(pass, row++, 1, 1, 2);

    // Version 3 names the taxpayer by DIČ and the premises; EET 2.0 by EIČ and the registered unit.
    // Only the rows of the interface the shop fills in for are shown.
    const auto row3 = [this, g, &row](QWidget* label, QWidget* field) {
        // row is captured by reference, so the rows added by these helpers and the rows added
        // directly share the counter.
        g->addWidget(label, row, 0);
        g->addWidget(field, row++, 1, 1, 2);
        m_v3Rows.insert(m_v3Rows.end(), {label, field});
    };
    const auto row4 = [this, g, &row](QWidget* label, QWidget* field) {
        // Without a label the field starts in column 0 and spans all three columns. The tick box
        // among these rows uses this, as it carries its own caption.
        if (label) g->addWidget(label, row, 0);
        g->addWidget(field, row++, label ? 1 : 0, 1, label ? 2 : 3);
        m_v4Rows.push_back(field);
        if (label) m_v4Rows.push_back(label);
    };
    // Left empty here; showEvent writes the text, because it depends on the time at which the
    // screen is opened.
    m_interfaceLabel = caption(p, QString());
    m_interfaceLabel->setObjectName(QStringLiteral("EETRozhrani"));
    m_interfaceLabel->setWordWrap(true);
    g->addWidget(m_interfaceLabel, row++, 0, 1, 3);

    QLineEdit* dic = textField(p, "EETDic", c.EETDic);
    dic->setAlignment(Qt::AlignCenter);
    row3(caption(p, text("DIČ poplatníka:")), dic);
    QLineEdit* mandating = textField(p, "EETDICPoverujiciho", c.EETDICPoverujiciho);
    mandating->setAlignment(Qt::AlignCenter);
    row3(caption(p, text("DIČ pověřujícího:")), mandating);
    QSpinBox* premises = spinField(p, "EETIDProvozovny", c.EETIDProvozovny);
    premises->setFixedWidth(90);
    row3(caption(p, text("ID Provozovny:")), premises);

    QLineEdit* eic = textField(p, "EETEic", c.EETEic);
    eic->setAlignment(Qt::AlignCenter);
    eic->setPlaceholderText(QStringLiteral("CZ12345678"));
    row4(caption(p, text("EIČ poplatníka:")), eic);
    QLineEdit* eicMandating = textField(p, "EETEicPoverujiciho", c.EETEicPoverujiciho);
    eicMandating->setAlignment(Qt::AlignCenter);
    row4(caption(p, text("EIČ pověřujícího:")), eicMandating);
    row4(nullptr, tickBox(p, "EETPovereniVicePopl", text("Tržba pro více pověřujících poplatníků"),
                          c.EETPovereniVicePopl));
    QSpinBox* unit = spinField(p, "EETIDJednotky", c.EETIDJednotky);
    // Qt shows this text in place of the spin box's minimum, so the lowest number of the key's
    // range reads as not filled in.
    unit->setSpecialValueText(text("nevyplněno"));
    unit->setFixedWidth(150);
    row4(caption(p, text("Evidenční jednotka:")), unit);

    g->addWidget(caption(p, text("ID Pokladního zařízení:")), row, 0);
    g->addWidget(textField(p, "EETIDPokladny", c.EETIDPokladny), row++, 1, 1, 2);

    auto* mode = new QGroupBox(text(" Režim: "), p);
    mode->setObjectName(QStringLiteral("Rezim"));
    auto* modeLayout = new QHBoxLayout(mode);
    m_testovaci = new QRadioButton(text("Testovací"), mode);
    m_testovaci->setStyle(m_touchStyle);
    m_testovaci->setObjectName(QStringLiteral("Testovaci"));
    m_ostry = new QRadioButton(text("Ostrý"), mode);
    m_ostry->setStyle(m_touchStyle);
    m_ostry->setObjectName(QStringLiteral("Ostry"));
    modeLayout->addWidget(m_testovaci);
    modeLayout->addWidget(m_ostry);
    modeLayout->addStretch(1);
    // The buttons belong to a group of their own, so that the refresher below can switch its
    // exclusivity off and on.
    auto* choices = new QButtonGroup(mode);
    choices->addButton(m_testovaci);
    choices->addButton(m_ostry);
    const auto choose = [this] {
        // A click on either button writes both flags, so choosing one mode also clears the other
        // in the values.
        m_settings.values.Testovaci = m_testovaci->isChecked();
        m_settings.values.Ostry = m_ostry->isChecked();
    };
    connect(m_testovaci, &QRadioButton::clicked, this, guarded(m_testovaci, choose));
    connect(m_ostry, &QRadioButton::clicked, this, guarded(m_ostry, choose));
    m_refreshers.push_back([this, choices] {
        // Neither choice may be set in the file: the group must be able to show that.
        choices->setExclusive(false);
        // An exclusive group does not let its checked button be unchecked, so with both flags
        // false the old choice would stay on the screen. Exclusivity returns afterwards for the
        // operator's clicks.
        m_testovaci->setChecked(m_settings.values.Testovaci);
        m_ostry->setChecked(m_settings.values.Ostry);
        choices->setExclusive(true);
    });
    g->addWidget(mode, row++, 0, 1, 3);
    g->setRowStretch(row, 1);

    // What the EET submission uses behind the scenes; not offered to the operator.
    std::vector<QWidget*> hidden{
        button(p, "InitPoplatnika", text("Init Poplatníka"), nullptr),
        button(p, "OdeslatPrimo", text("Odeslat přímo"), nullptr),
        button(p, "TiskBut", QStringLiteral("tisk"), nullptr),
        button(p, "VygenerujBut", QStringLiteral("vygeneruj"), nullptr),
        button(p, "NacistKonfiguraci", text("Načíst konfiguraci"), [this] { NacistKonfiguraciClick(); }),
    };
    // These boxes are bound to no member; the third item of each tuple is the state they start in.
    for (const auto& [name, label, on] : {std::tuple{"Prvni_zaslani", "První zaslání", true},
                                          {"Overeni", "Overeni", false},
                                          {"OFFLine", "OFFLine", false}}) {
        auto* box = new QCheckBox(text(label), p);
        box->setObjectName(QString::fromLatin1(name));
        box->setStyle(m_touchStyle);
        box->setChecked(on);
        hidden.push_back(box);
    }
    // Unlike the boxes above, this one is bound to a setting, so it follows the configuration
    // although it stays hidden.
    hidden.push_back(tickBox(p, "BeznyRezim", text("Běžný režim"), c.EETBeznyRezim));
    auto* status = new QLabel(p);
    status->setObjectName(QStringLiteral("lRes"));
    hidden.push_back(status);
    auto* info = new QPlainTextEdit(p);
    info->setObjectName(QStringLiteral("mInfo"));
    hidden.push_back(info);
    for (const char* code : {"FIK", "BKP", "PKP"}) {
        auto* label = new QLabel(p);
        label->setObjectName(QString::fromLatin1(code));
        hidden.push_back(label);
    }
    // None of these widgets is in the layout; left visible, they would lie on top of one another
    // in the corner of the page.
    for (QWidget* w : hidden)
        w->hide();
    return p;
}

// Stacks three blocks: the header and footer lines side by side, the VAT table beside the other
// receipt settings, and the printer lists with the rows from buildReceiptPrinterRows below them.
QWidget* TForm6::buildPrinterPage() {
    QWidget* p = page("TiskTAB");
    Config& c = m_settings.values;
    auto* column = new QVBoxLayout(p);
    column->setContentsMargins(6, 6, 6, 4);
    column->setSpacing(6);
    QFont boldUnderlined = font();
    boldUnderlined.setBold(true);
    boldUnderlined.setUnderline(true);

    auto* lines = new QHBoxLayout;
    // Part 0 is the header and part 1 the footer; both have a title and four lines, so one loop
    // body builds them.
    for (int part = 0; part < 2; ++part) {
        auto* g = new QGridLayout;
        g->setVerticalSpacing(3);
        QLabel* title = caption(p, text(part == 0 ? "Hlavička účtenky:" : "Patička účtenky:"));
        title->setFont(boldUnderlined);
        g->addWidget(title, 0, 0, 1, 2);
        for (int i = 0; i < 4; ++i) {
            g->addWidget(caption(p, text("Řádek ") + QString::number(i + 1) + QStringLiteral(".:")), i + 1,
                         0);
            // Names count from 1 and the arrays from 0: UcetPatickaRadek3 is bound to
            // c.UcetPatickaRadek[2].
            const std::string name =
                (part == 0 ? "UcetHlavickaRadek" : "UcetPatickaRadek") + std::to_string(i + 1);
            g->addWidget(
                textField(p, name.c_str(), part == 0 ? c.UcetHlavickaRadek[i] : c.UcetPatickaRadek[i]), i + 1,
                1);
        }
        lines->addLayout(g, 1);
    }
    column->addLayout(lines);

    auto* middle = new QHBoxLayout;
    middle->setSpacing(10);
    auto* vat = new QGridLayout;
    vat->setHorizontalSpacing(3);
    vat->setVerticalSpacing(3);
    QLabel* vatTitle = caption(p, text("Sazby DPH:"));
    QFont bold = font();
    bold.setBold(true);
    vatTitle->setFont(bold);
    vat->addWidget(vatTitle, 0, 0, 1, 3);
    vat->addWidget(tickBox(p, "PouzitDPH", text("Používat DPH"), c.PouzitDPH), 0, 3, 1, 4);
    // Rate 1 has index 0 in the arrays and row 1 in the grid, because row 0 holds the title. Every
    // row has a switch, the rate itself, and a coefficient with its own switch.
    for (int s = 0; s < 5; ++s) {
        const std::string n = std::to_string(s + 1);
        // The joined name is a temporary that ends with this statement. That is enough, because
        // tickBox copies it into the object name.
        vat->addWidget(tickBox(p, ("UseD" + n).c_str(), QString(), c.UseD[s]), s + 1, 0);
        vat->addWidget(caption(p, text("Sazba ") + qs(n) + QStringLiteral(".:")), s + 1, 1);
        QLineEdit* rate = numberField(p, ("DPHSazba" + n).c_str(), c.DPHSazba[s]);
        rate->setFixedWidth(34);
        vat->addWidget(rate, s + 1, 2);
        vat->addWidget(caption(p, QStringLiteral("%")), s + 1, 3);
        QCheckBox* k = tickBox(p, ("K" + n).c_str(), QStringLiteral("Koeficient"), c.K[s]);
        // The caption's own size is made the minimum, so that a narrow column cannot cut it off.
        k->setMinimumWidth(k->sizeHint().width());
        vat->addWidget(k, s + 1, 4);
        QLabel* value = caption(p, QStringLiteral("Hodnota:"));
        value->setContentsMargins(2, 0, 0, 0);
        vat->addWidget(value, s + 1, 5);
        QLineEdit* koef = numberField(p, ("Koef" + n).c_str(), c.Koef[s]);
        koef->setFixedWidth(54);
        vat->addWidget(koef, s + 1, 6);
        // Both coefficient widgets of each rate are gathered, ten in all, so that
        // MatematickyOdpocetClick can switch them together.
        m_coefficientFields.push_back(k);
        m_coefficientFields.push_back(koef);
    }
    m_matematickyOdpocet = tickBox(p, "MatematickyOdpocet", text("Používat matematický odpočet DPH sazeb"),
                                   c.MatematickyOdpocet);
    // The rates fill rows 1 to 5, so the options start at row 6; a further rate would have to move
    // them down.
    vat->addWidget(m_matematickyOdpocet, 6, 0, 1, 7);
    vat->addWidget(tickBox(p, "Zaokrouhlovat", text("Přidat zaokrouhlenou celkovou cenu"), c.Zaokrouhlovat),
                   7, 0, 1, 7);
    // Beside the rates, so that it is there whether EET is used or not.
    vat->addWidget(tickBox(p, "BezDPH", text("Nejsem plátce DPH"), c.BezDPH), 8, 0, 1, 7);
    vat->setRowStretch(9, 1);
    middle->addLayout(vat);

    auto* right = new QGridLayout;
    right->setVerticalSpacing(3);
    right->setColumnStretch(1, 1);
    right->addWidget(caption(p, text("Měna:")), 0, 0);
    QLineEdit* currency = textField(p, "Mena", c.Mena);
    currency->setAlignment(Qt::AlignCenter);
    currency->setFixedWidth(60);
    right->addWidget(currency, 0, 1);
    right->addWidget(caption(p, text("Znaků na řádek:")), 1, 0);
    auto* width = new QHBoxLayout;
    QSpinBox* chars = spinField(p, "CharsPerLine", c.CharsPerLine);
    // Read-only text, the arrows still step.
    chars->findChild<QLineEdit*>()->setReadOnly(true);
    chars->setFixedWidth(64);
    width->addWidget(chars);
    QPushButton* testPage =
        button(p, "TestTiskarnyBut", QStringLiteral("Test"), [this] { m_printing.printTestPage(); });
    testPage->setFixedWidth(48);
    width->addWidget(testPage);
    width->addStretch(1);
    right->addLayout(width, 1, 1);
    QLabel* tip = caption(p, text("Tip: Odpočtový koeficient se v ČR nesmí používat od 1.10.2019 !!!"));
    tip->setWordWrap(true);
    right->addWidget(tip, 2, 0, 1, 2);
    QPushButton* defaults = button(p, "DefaultniKoeficienty", text("Defaultní koeficienty CZ"),
                                   [this] { DefaultniKoeficientyClick(); });
    defaults->setToolTip(text("Kliknutím nastavíte platné odpočtové koeficienty pro ČR pro rok 2017"));
    right->addWidget(defaults, 3, 0, 1, 2);
    right->addWidget(caption(p, text("Oddělující znak:")), 4, 0);
    QLineEdit* separator = textField(p, "OddelujiciZnak", c.OddelujiciZnak);
    separator->setAlignment(Qt::AlignCenter);
    separator->setFixedWidth(60);
    separator->setToolTip(text(
        "Tento znak je použit při tisku jako oddělující sada znaků, tvořících oddělující čáru na účtence"));
    right->addWidget(separator, 4, 1);
    right->addWidget(caption(p, text("Odd. znaků:")), 5, 0);
    QSpinBox* repeats = spinField(p, "OddZnaku", c.OddZnaku);
    repeats->setFixedWidth(100);
    right->addWidget(repeats, 5, 1);
    right->addWidget(caption(p, text("Poř. č. účtenky:")), 6, 0);
    // There is no validator here: a text that is no number is found by Settings::save, and
    // explainRefusedSave then leads the operator back to this field through the kept pointer.
    m_ePor = textField(p, "ePor", c.ePor);
    m_ePor->setAlignment(Qt::AlignRight);
    m_ePor->setFixedWidth(100);
    right->addWidget(m_ePor, 6, 1);
    right->setRowStretch(7, 1);
    middle->addLayout(right, 1);
    column->addLayout(middle);

    auto* printers = new QGridLayout;
    printers->setVerticalSpacing(2);
    printers->setColumnStretch(0, 1);
    printers->setColumnStretch(1, 1);
    printers->addWidget(caption(p, text("Tiskárna účtenek a reportu:")), 0, 0);
    // This list and the one beside it offer the same printers, but each stores its index in a
    // member of its own.
    printers->addWidget(printerList(p, "tiskarny", c.Tiskarna), 1, 0);
    printers->addWidget(caption(p, text("Výchozí tiskárna systému:")), 0, 1);
    printers->addWidget(printerList(p, "VychoziTiskarna", c.VychoziTiskarna), 1, 1);
    button(p, "NastavTiskarnu", QStringLiteral("Nastavit"), nullptr)->hide();
    button(p, "VratTiskarnu", text("Vrátit"), nullptr)->hide();
    // The rows are returned as a layout whose widgets already have the page as parent, so only the
    // layout has to be placed here.
    printers->addLayout(buildReceiptPrinterRows(p), 2, 0, 1, 2);
    column->addLayout(printers);
    column->addStretch(1);
    return p;
}

// How receipts reach the printer: its kind, and for ESC/POS where it is, its cut and drawer; the code
// page also serves a raw queue of the system printer. Two halves, under the two printer lists.
QGridLayout* TForm6::buildReceiptPrinterRows(QWidget* p) {
    Config& c = m_settings.values;
    auto* halves = new QGridLayout;
    halves->setContentsMargins(0, 4, 0, 0);
    halves->setHorizontalSpacing(8);
    halves->setVerticalSpacing(4);
    halves->setColumnStretch(0, 1);
    halves->setColumnStretch(1, 1);
    auto* g = new QGridLayout;
    g->setHorizontalSpacing(4);
    g->setVerticalSpacing(4);
    g->setColumnStretch(1, 1);
    // Spans both rows of the outer grid, so that the target in row 0 and the cut and drawer in row
    // 1 stack up beside it.
    halves->addLayout(g, 0, 0, 2, 1);
    g->addWidget(caption(p, text("Druh tiskárny:")), 0, 0);
    // updateEnabled compares this member with 1, the ESC/POS item. If the numbers here change,
    // that test has to change with them.
    g->addWidget(choiceList(p, "TiskUctenkyDruh", c.TiskUctenkyDruh,
                            {{0, text("Systémová tiskárna (text)")}, {1, QStringLiteral("ESC/POS")}}),
                 0, 1);
    g->addWidget(caption(p, text("Kódová stránka:")), 1, 0);
    // The stored number is the code page's own number, with 0 standing for plain ASCII.
    QComboBox* codePage = choiceList(p, "EscPosKodovaStranka", c.EscPosKodovaStranka,
                                     {{852, QStringLiteral("CP852 (Latin 2)")},
                                      {1250, QStringLiteral("Windows-1250")},
                                      {0, text("ASCII")}});
    codePage->setToolTip(text("Znaková sada tiskárny. ASCII tiskne písmena bez háčků a čárek."));
    g->addWidget(codePage, 1, 1);

    auto* target = new QHBoxLayout;
    target->setSpacing(4);
    target->addWidget(caption(p, text("Cíl:")));
    // Built by hand and not by a field maker, because the text itself is stored: the items are
    // only suggestions, and the operator may type a device path or a network address instead.
    m_escPosTarget = new QComboBox(p);
    m_escPosTarget->setObjectName(QStringLiteral("EscPosCil"));
    m_escPosTarget->setEditable(true);
    m_escPosTarget->setInsertPolicy(QComboBox::NoInsert);
    // The width is worked out from eight characters and not from the longest item, so a long queue
    // name does not widen the page.
    m_escPosTarget->setMinimumContentsLength(8);
    m_escPosTarget->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_escPosTarget->lineEdit()->setObjectName(QStringLiteral("EscPosCil"));
    m_escPosTarget->lineEdit()->setPlaceholderText(text("výchozí tiskárna"));
    m_escPosTarget->setToolTip(
        text("Fronta CUPS bez ovladače (raw), soubor zařízení (/dev/usb/lp0) nebo síťová tiskárna "
             "(192.168.1.50:9100). Prázdné: výchozí tiskárna systému."));
    connect(m_escPosTarget->lineEdit(), &QLineEdit::textEdited, this, guarded(m_escPosTarget, [this] {
                if (!m_refreshing) m_settings.values.EscPosCil = ss(m_escPosTarget->currentText());
            }));
    // Picking an item does not send the line edit's textEdited, so a choice from the list needs
    // this second connection to reach the member.
    connect(m_escPosTarget, &QComboBox::activated, this, guarded(m_escPosTarget, [this] {
                m_settings.values.EscPosCil = ss(m_escPosTarget->currentText());
            }));
    m_refreshers.push_back([this] {
        // The queues are those of the last load, while the USB device files are looked up at every
        // refresh, so a printer plugged in meanwhile appears at the next one.
        m_escPosTarget->clear();
        for (const auto& queue : m_settings.printers)
            m_escPosTarget->addItem(qs(queue));
        // QDir::System is needed because device files are neither regular files nor directories.
        for (const QString& device :
             QDir(QStringLiteral("/dev/usb")).entryList({QStringLiteral("lp*")}, QDir::System))
            m_escPosTarget->addItem(QStringLiteral("/dev/usb/") + device);
        // Set last: adding the first item to an empty list makes it current and puts its name into
        // the edit line, which would look like a chosen target.
        m_escPosTarget->setEditText(qs(m_settings.values.EscPosCil));
    });
    // The code page list is not put in here, so it stays usable for both kinds of printer.
    m_escPosOnly.push_back(m_escPosTarget);
    target->addWidget(m_escPosTarget, 1);
    QPushButton* check = button(p, "ZkusebniTiskBut", text("Zkušební tisk"), [this] { ZkusebniTiskClick(); });
    check->setToolTip(text("Vytiskne všechna česká písmena, odřízne papír a otevře šuplík, je-li nastaven."));
    check->setMinimumWidth(check->sizeHint().width());
    target->addWidget(check);
    halves->addLayout(target, 0, 1);

    auto* ending = new QHBoxLayout;
    ending->setSpacing(4);
    ending->addWidget(caption(p, text("Řez:")));
    // The items stand in the order in which they are offered; what is stored is the number: 1 for
    // a full cut, 2 for a partial one, 0 for none.
    m_escPosOnly.push_back(choiceList(p, "EscPosRez", c.EscPosRez,
                                      {{1, text("celý")}, {2, text("částečný")}, {0, text("žádný")}}));
    ending->addWidget(m_escPosOnly.back(), 1);
    ending->addSpacing(6);
    ending->addWidget(caption(p, text("Šuplík:")));
    // The stored number is the pin itself, 2 or 5, and 0 switches the drawer off.
    m_escPosOnly.push_back(
        choiceList(p, "EscPosSuplik", c.EscPosSuplik,
                   {{0, text("vypnutý")}, {2, QStringLiteral("pin 2")}, {5, QStringLiteral("pin 5")}}));
    ending->addWidget(m_escPosOnly.back(), 1);
    halves->addLayout(ending, 1, 1);
    return halves;
}

QWidget* TForm6::buildEmailPage() {
    QWidget* p = page("EmailTAB");
    Config& c = m_settings.values;
    auto* g = new QGridLayout(p);
    g->setColumnStretch(1, 1);
    g->addWidget(caption(p, text("E-Mail:")), 0, 0);
    g->addWidget(textField(p, "EMail", c.EMail), 0, 1);
    g->addWidget(caption(p, text("SMTP server:")), 1, 0);
    g->addWidget(textField(p, "SMTPServerUser", c.SMTPServer), 1, 1);
    g->addWidget(caption(p, text("SMTP uživatel:")), 2, 0);
    g->addWidget(textField(p, "SMTPUserNameUser", c.SMTPUserName), 2, 1);
    g->addWidget(caption(p, text("SMTP heslo:")), 3, 0);
    // Settings::load leaves this member empty when the stored password is protected but cannot be
    // opened, so an empty field does not prove that none was ever saved.
    QLineEdit* password = textField(p, "SMTPPasswordUser", c.SMTPPassWord);
    password->setEchoMode(QLineEdit::Password);
    // Owned by the screen, which outlives the field (a widget does not own its style).
    auto* stars = new StarPasswordStyle;
    stars->setParent(this);
    password->setStyle(stars);
    g->addWidget(password, 3, 1);
    g->addWidget(caption(p, text("SMTP Port:")), 4, 0);
    // The widget is named SMTPPortUser while the key is SMTPPort, so explainRefusedSave cannot
    // find it by the key and uses this pointer.
    m_smtpPort = textField(p, "SMTPPortUser", c.SMTPPort);
    m_smtpPort->setMaxLength(5);
    // Five digits are enough for 65535, but 99999 and an empty text pass as well. The range is
    // tested only when the settings are saved.
    m_smtpPort->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), m_smtpPort));
    m_smtpPort->setFixedWidth(70);
    g->addWidget(m_smtpPort, 4, 1, Qt::AlignLeft);
    g->addWidget(tickBox(p, "SMTPBezSifrovani", text("Povolit přihlášení bez šifrování"), c.SMTPBezSifrovani),
                 5, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(
        button(p, "BralixServerBut", QStringLiteral("Bralix server"), [this] { BralixServerClick(); }));
    buttons->addWidget(button(p, "TestEmailuBut", QStringLiteral("Test"), [this] { TestEmailuButClick(); }));
    buttons->addStretch(1);
    g->addLayout(buttons, 6, 1);
    g->setRowStretch(7, 1);
    return p;
}

QWidget* TForm6::buildBehaviourPage() {
    QWidget* p = page("ChovaniTAB");
    Config& c = m_settings.values;
    auto* g = new QGridLayout(p);
    g->setColumnStretch(2, 1);
    g->addWidget(tickBox(p, "ProdejMinus", text("Povolit prodej do mínusu"), c.ProdejMinus), 0, 0, 1, 4);
    g->addWidget(tickBox(p, "PoProdejiVracetMnozstvi", text("Po prodeji vrátit počet kusů na 1ks"),
                         c.PoProdejiVracetMnozstvi),
                 1, 0, 1, 4);
    g->addWidget(tickBox(p, "EANCheck", text("Kontrolovat platnost EAN"), c.EANCheck), 2, 0, 1, 4);
    m_posilatUctenky = tickBox(p, "PosilatUctenkyEmailem", text("Posílat všechny účtenky e-mailem na: "),
                               c.PosilatUctenkyEmailem);
    g->addWidget(m_posilatUctenky, 3, 0, 1, 4);
    g->addWidget(caption(p, text("E-Mail:")), 4, 0);
    // Usable only while the box above is ticked, which updateEnabled sees to. The test button
    // beside it is not switched.
    m_adresaUctenky = textField(p, "AdresaEmailemUctenky", c.AdresaEmailemUctenky);
    g->addWidget(m_adresaUctenky, 4, 1, 1, 2);
    // refresh changes this caption to show how the last receipt mail ended.
    m_receiptMailTest =
        button(p, "OdeslatUcetEmailemBut", QStringLiteral("Test"), [this] { OdeslatUcetEmailemButClick(); });
    g->addWidget(m_receiptMailTest, 4, 3);
    g->addWidget(tickBox(p, "ZobrazitStavSkladu", text("Zobrazovat stav skladu na prodejním tlačítku"),
                         c.ZobrazitStavSkladu),
                 5, 0, 1, 4);
    g->addWidget(
        tickBox(p, "ZadavatPrijatouCastku", text("Zadávat přijatou částku"), c.ZadavatPrijatouCastku), 6, 0,
        1, 4);
    g->addWidget(caption(p, text("Počáteční hotovost v pokladně:")), 7, 0);
    QLineEdit* openingFloat = numberField(p, "PocatecniHotovost", c.PocatecniHotovost);
    openingFloat->setFixedWidth(140);
    g->addWidget(openingFloat, 7, 1);
    // The connection string may hold the database's password: shown as the mail password is.
    g->addWidget(caption(p, text("Centrální databáze:")), 8, 0);
    QLineEdit* central = textField(p, "CentralniDB", c.CentralniDB);
    // Hides the text on the screen only; the member behind the field holds the connection string
    // as it was typed.
    central->setEchoMode(QLineEdit::Password);
    auto* stars = new StarPasswordStyle;
    stars->setParent(this);
    central->setStyle(stars);
    central->setPlaceholderText(text("host=… dbname=… user=… password=… (prázdné: bez centrály)"));
    g->addWidget(central, 8, 1, 1, 3);
    g->addWidget(caption(p, text("ID pokladny v centrále:")), 9, 0);
    QLineEdit* tillId = textField(p, "CentralniIdPokladny", c.CentralniIdPokladny);
    // The placeholder is the identifier that centralTillId gives for an untouched Config.
    tillId->setPlaceholderText(qs(centralTillId(Config{})));
    g->addWidget(tillId, 9, 1, 1, 3);
    g->setRowStretch(10, 1);
    return p;
}

QWidget* TForm6::buildBottomPanel() {
    auto* panel = new QWidget(this);
    panel->setObjectName(QStringLiteral("SpodniPanel"));
    auto* row = new QHBoxLayout(panel);
    row->setContentsMargins(4, 2, 4, 2);
    // The text comes from the deployment and is set once, as it is no setting that a refresh would
    // have to follow.
    m_contact = new QLabel(qs(m_settings.deployment().contactText), panel);
    m_contact->setObjectName(QStringLiteral("Kontakt"));
    m_contact->setWordWrap(true);
    m_contact->setCursor(Qt::PointingHandCursor);
    // A QLabel has no clicked signal, so the screen watches the label's events itself; eventFilter
    // opens the support page.
    m_contact->installEventFilter(this);
    row->addWidget(m_contact, 1);
    QPushButton* save =
        button(panel, "UlozitKonfiguraci", text("Uložit a zavřít"), [this] { UlozitKonfiguraciClick(); });
    save->setStyleSheet(QStringLiteral(
        "QPushButton { background-color: #FFFF00; color: black; font-weight: bold;"
        " border: 1px solid #9A9A00; border-radius: 3px; padding: 7px 22px; min-height: 30px; }"
        " QPushButton:pressed { background-color: #E0E000; }"));
    row->addWidget(save);
    // Leaves without saving, as the window manager's close button does.
    row->addWidget(closeButton(*this));
    return panel;
}

// --- widgets from the values ---

void TForm6::refresh() {
    // The flag covers the whole loop, because setValue on a spin field sends valueChanged, and a
    // number that the widget had to bring into its range would otherwise overwrite the member.
    m_refreshing = true;
    for (const auto& refresher : m_refreshers)
        refresher();
    // Three states: no value leaves the plain caption, then true and false stand for a mail that
    // was sent and one that failed.
    const std::optional<bool> sent = m_mail.receiptMailSent.get();
    m_receiptMailTest->setText(!sent   ? QStringLiteral("Test")
                               : *sent ? QStringLiteral("Test OK")
                                       : QStringLiteral("Test KO!!"));
    m_refreshing = false;
    updateEnabled();
}

// Works from the values and not from the widgets, so it serves after a click and after a refresh
// alike. A disabled widget keeps its content, and a save still stores the member behind it.
void TForm6::updateEnabled() {
    MatematickyOdpocetClick();
    PosilatUctenkyEmailemClick();
    for (QWidget* w : m_escPosOnly)
        w->setEnabled(m_settings.values.TiskUctenkyDruh == 1);
}

// --- events ---

void TForm6::showEvent(QShowEvent* event) {
    SmallScreen::showEvent(event);
    // A spontaneous show comes from the window system, for example when a minimised window is
    // restored. Loading then would throw away what the operator has typed.
    if (event->spontaneous()) return;
    // The load notifies its subscribers, so refresh has already brought the widgets up to date
    // when this returns.
    NacistKonfiguraciClick();
    m_pager->setCurrentWidget(m_printerTab);
    const LocalDateTime now = m_clock.now();
    // Asks for the version to set up and not for the one in use: the switch for EET is on that
    // page, so the page must be reachable while EET is off.
    const auto version = m_settings.eetVersionToSetUp(now);
    m_pager->setTabVisible(m_pager->indexOf(m_eetTab), version.has_value());
    m_pouzivatEet->setEnabled(version.has_value());
    // Without any version v4 is false and the rows of version 3 are set visible, but the whole tab
    // is hidden in that case.
    const bool v4 = version == EetVersion::V4;
    for (QWidget* w : m_v3Rows)
        w->setVisible(!v4);
    for (QWidget* w : m_v4Rows)
        w->setVisible(v4);
    const int64_t from = m_settings.deployment().eet2From;
    std::string about = "Evidence tržeb EET (rozhraní verze 3).";
    // eet2From counts UTC seconds, so the local time is converted before the comparison, and the
    // start date is turned back into local time for display. Before that date the text names it;
    // from then on the date is left out.
    if (v4)
        about =
            utcSecondsOfLocal(now) >= from
                ? "EET 2.0 (rozhraní 4.1)."
                : "EET 2.0 (rozhraní 4.1) od " + formatDateTime("d. m. yyyy", localMomentOfUtc(from)) + ".";
    m_interfaceLabel->setText(qs(about));
}

// Reacts to the release of any mouse button over the contact label. Returning true keeps the event
// from the label; all others go on to the base class.
bool TForm6::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_contact && event->type() == QEvent::MouseButtonRelease) {
        m_shell.openDocument(m_settings.deployment().supportWeb);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Reads the file and asks for the printers again. Besides the hidden button, both opening the
// screen and a successful save come through here, and edits that were not saved are lost.
void TForm6::NacistKonfiguraciClick() {
    m_settings.load(m_printer);
}

// checkValues goes first, so a refused text stops the save before anything is written. A refused
// number is found by save itself, when the keys before it have already gone to the file. In both
// cases the screen stays open. Other exceptions, such as a password that cannot be sealed, pass by
// without the explanation.
void TForm6::UlozitKonfiguraciClick() {
    try {
        m_settings.checkValues();
        m_settings.save();
    } catch (const InvalidConfigValue& e) {
        explainRefusedSave(e.key());
        throw; // and into the error log, as every stopped save
    }
    // Loads what was just written, so the members and the mail account match the file before the
    // till is shown again.
    NacistKonfiguraciClick();
    hide();
    showTillAgain();
}

// Brings the operator to the field that stopped the save and then shows the reason. The port and
// the receipt number are known by pointer; other fields are looked up by object name, which works
// where that name equals the configuration key.
void TForm6::explainRefusedSave(const std::string& key) {
    // The receipt number's field and page are the starting choice for every key but the port, so a
    // key without a widget of its name still leads to a page.
    QWidget* field = key == "SMTPPort" ? m_smtpPort : m_ePor;
    QWidget* tab = key == "SMTPPort" ? m_emailTab : m_printerTab;
    if (key.starts_with("EET")) {
        // findChild gives null when no widget bears the key's name, which is why the focus is set
        // only after a test.
        field = m_eetTab->findChild<QWidget*>(qs(key));
        tab = m_eetTab;
    } else if (key != "SMTPPort" && key != "ePor") {
        // Any other field: its page is the one of the pager's pages that holds it.
        if (QWidget* named = m_pager->findChild<QWidget*>(qs(key))) {
            field = named;
            for (int i = 0; i < m_pager->count(); ++i) {
                // Ancestry is tested and not the direct parent, because a field may lie several
                // widgets below its page.
                if (m_pager->widget(i)->isAncestorOf(named)) tab = m_pager->widget(i);
            }
        }
    }
    // Page and focus are set before the message, so the field to correct is already in view when
    // it appears.
    m_pager->setCurrentWidget(tab);
    if (field) field->setFocus();
    m_dialogs.showError(refusedValueText(key));
}

// The coefficients and the mathematical deduction exclude each other on the screen: ticking the
// one disables the other's widgets, but their values are kept.
void TForm6::MatematickyOdpocetClick() {
    const bool coefficients = !m_settings.values.MatematickyOdpocet;
    for (QWidget* w : m_coefficientFields)
        w->setEnabled(coefficients);
}

void TForm6::PosilatUctenkyEmailemClick() {
    m_adresaUctenky->setEnabled(m_settings.values.PosilatUctenkyEmailem);
}

// The coefficients are changed in the values and not in the widgets, so the notification is needed
// to bring them onto the screen.
void TForm6::DefaultniKoeficientyClick() {
    setDefaultCzCoefficients(m_settings.values);
    m_settings.notifyChanged();
}

// fillMailPreset sends the notification itself, so no refresh is called here. It replaces server,
// user, password and port in the fields.
void TForm6::BralixServerClick() {
    m_settings.fillMailPreset(true);
}

void TForm6::TestEmailuButClick() {
    m_mails.TestEmailuButClick();
}

void TForm6::OdeslatUcetEmailemButClick() {
    m_mails.OdeslatUcetEmailemButClick();
    // The outcome of the mail is not a setting, so the button's caption is brought up to date by
    // hand.
    refresh();
}

// The reason is shown to the operator first and the exception then goes on, so the caller still
// learns of the failure.
void TForm6::ZkusebniTiskClick() {
    try {
        m_printing.ZkusebniTiskClick();
    } catch (const std::exception& e) {
        m_dialogs.showError("Zkušební tisk se nepodařil.\nChyba: " + czechDescription(e));
        throw;
    }
}

// Has to be called after the screen is shown, because showEvent puts the printer page in front.
void TForm6::showEmailPage() {
    m_pager->setCurrentWidget(m_emailTab);
}

void TForm6::chooseCertificate() {
    auto file = m_dialogs.openFileName(ss(text("Uživatelský certifikát")), ss(text("Certifikát (*.p12)")),
                                       m_settings.values.EETCertUser);
    // A cancelled dialog gives nothing, and the earlier certificate stays.
    if (!file) return;
    m_settings.values.EETCertUser = certificateFileName(*file);
    // setText does not send textEdited, so the widget cannot pass the name on; the member is
    // assigned first and the widget follows it.
    m_certUser->setText(qs(m_settings.values.EETCertUser));
}

} // namespace valmorka
