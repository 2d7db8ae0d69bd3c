/*
 * Builds the till's main window and keeps it in step with the till's state. Taps, shortcuts and
 * scans go to Till, Checkout, Mails, Settings or the navigation; Till's change notice then leads
 * to refresh(), which copies the state back into the widgets. FormResize() computes the geometry
 * by hand and tells Till how many buttons a page holds. The keyboard belongs to the code field,
 * and takeKeyboard(), the event filter, the one-second timer and a scope guard around checkouts
 * bring it back there. The constructor builds the panels before it subscribes, since both refresh
 * paths touch their widgets.
 */
#include "till/tform2.h"

#include "mail/mails.h"
#include "ports/clock.h"
#include "ports/shell.h"
#include "settings/settings.h"
#include "store/data_dir.h"
#include "till/checkout.h"
#include "till/code_suggestions.h"
#include "till/till.h"
#include "till/till_layout.h"
#include "ui/input_guard.h"
#include "ui/markup_delegate.h"
#include "ui/qt_guard.h"
#include "ui/qt_text.h"
#include "ui/touch_button.h"
#include "ui/touch_keyboard.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QScrollBar>
#include <QWindow>

#include <functional>

namespace valmorka {

namespace {

constexpr int kTopHeight = 129;
// Used by windows of kNarrowWidth and wider; for a narrower one FormResize() adds up the columns
// it has just measured.
constexpr int kTopLeftWidth = 513;
// Below this width the top buttons and the category column give up what they can spare, so that
// every caption stays whole and the goods buttons keep a finger's width.
constexpr int kNarrowWidth = 1000;
constexpr int kKatWidth = 193;
// And below this one the category column, so that five goods buttons stay wide enough for their names.
constexpr int kNarrowKatColumn = 1100;
constexpr int kNarrowKatWidth = 156;
// The account panel keeps this width at any window size; the goods panel between it and the
// categories takes what is left.
constexpr int kUctenkaWidth = 352;
constexpr int kTouch = 44;        // the smallest target a finger hits surely
constexpr int kCaptionWidth = 88; // and the narrowest button with a word on it
constexpr int kPagingHeight = kTouch;
constexpr int kAccountButtonHeight = 50;
constexpr int kListTop = 158;
// 158 + 5 + 50 + 13 + 7 = 233, the height of the account panel that the list cannot have, before
// the keypad is counted. The layout and the keypad's test at the start both work with it.
constexpr int kListReserve = kListTop + 5 + kAccountButtonHeight + 13 + 7;
// Four touch heights and three gaps of 3 make 185. At the start the keypad therefore shows from a
// body height of 233 + 185 + 100 = 518, which is a central widget 647 high.
constexpr int kKeypadHeight = 4 * kTouch + 3 * 3;
// The keypad is shown at the start only where the account list keeps about four entries beside it.
constexpr int kListWithKeypad = 100;

const QColor kYellow(0xFF, 0xFF, 0x00);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kGreen(0x00, 0x99, 0x33);
const QColor kRed(0xCC, 0x10, 0x10);
const QColor kNeutral(0x3A, 0x4E, 0x6E);

QColor toQColor(Colour c) {
    return {redOf(c), greenOf(c), blueOf(c)};
}

// The parent owns the frame and the frame owns the caption. There is no layout manager here: the
// caller places the content itself and has to start below the caption.
QFrame* panel(QWidget* parent, const char* name, const QString& title) {
    auto* frame = new QFrame(parent);
    frame->setObjectName(QString::fromLatin1(name));
    frame->setFrameShape(QFrame::StyledPanel);
    if (!title.isEmpty()) {
        auto* caption = new QLabel(title, frame);
        QFont f = caption->font();
        f.setBold(true);
        f.setPixelSize(14);
        caption->setFont(f);
        caption->move(8, 6);
    }
    return frame;
}

} // namespace

TForm2::TForm2(Till& till, Checkout& checkout, Settings& settings, Mails& mails, const DataDir& dataDir,
               Clock& clock, Shell& shell, TillNavigation& navigation)
    : m_till(till), m_checkout(checkout), m_settings(settings), m_mails(mails), m_dataDir(dataDir),
      m_clock(clock), m_shell(shell), m_navigation(navigation) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Bralix - Valmorka - EET"));
    resize(1195, 655 + 24);

    m_central = new QWidget(this);
    m_central->setObjectName(QStringLiteral("Klient"));
    setCentralWidget(m_central);
    m_central->installEventFilter(this);

    m_budicek = new QTimer(this);
    m_budicek->setObjectName(QStringLiteral("Budicek"));
    m_budicek->setInterval(1000);
    // The timer is only prepared here; showEvent() starts it, and closeEvent() and Konec1Click()
    // stop it. It goes on while another screen hides the till, so the EET queue and the waiting
    // mails are looked at then as well.
    connect(m_budicek, &QTimer::timeout, this, guarded(m_budicek, [this] { BudicekTimer(); }));

    buildMenus();
    buildTopPanel();
    // A window manager delivers the activations of the start-up screen and the till in its own time,
    // the start-up screen's last, when it is already hidden: the keyboard would stay with a window
    // nobody sees. Once the activations have arrived, the till takes it back.
    // Keys that arrive meanwhile are the till's too (see eventFilter).
    connect(qApp, &QGuiApplication::focusWindowChanged, this, [this] {
        // The zero delay puts the check behind the events already waiting, so it sees the settled
        // state and not the middle of a change. With `this` as context the call is dropped when
        // the window no longer exists.
        QTimer::singleShot(0, this, [this] {
            const QWidget* active = QApplication::activeWindow();
            if (isVisible() && active && active != this && !active->isVisible()) takeKeyboard();
        });
    });
    // Keys meant for other windows pass the application's filters first, which is what lets
    // eventFilter() send them to the code field.
    qApp->installEventFilter(this);
    buildCategoryPanel();
    buildGoodsPanel();
    buildAccountPanel();

    // The changed parts are not looked at: refresh() reads the whole state and limits the costly
    // work itself by comparing the account's entries with those shown. The call to refresh() below
    // shows what was there before the subscription.
    m_tillShown = m_till.changes.subscribe([this](Changes::Parts) { refresh(); });
    m_switchesShown = m_settings.changes.subscribe([this](Changes::Parts) { refreshSwitches(); });
    refresh();
}

TForm2::~TForm2() = default;

TouchButton* TForm2::button(QWidget* parent, const char* name, const QString& text, const QColor& face,
                            const QColor& textColour) {
    auto* b = new TouchButton(text, parent);
    // The name is copied into a QString, which is why callers may pass the c_str() of a string
    // that lives only for one turn of their loop.
    b->setObjectName(QString::fromLatin1(name));
    b->setFaceColour(face);
    b->setTextColour(textColour);
    QFont f = b->font();
    f.setPixelSize(14);
    f.setBold(true);
    b->setFont(f);
    return b;
}

void TForm2::buildMenus() {
    // The action is returned so that a caller can go on adjusting it, as the shop manual's entry
    // does with its visibility. An empty key sequence leaves an entry without a shortcut.
    auto action = [this](QMenu* menu, const char* name, const QString& text, const QKeySequence& key,
                         auto handler) {
        QAction* a = menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        a->setShortcut(key);
        connect(a, &QAction::triggered, this, guarded(a, handler));
        return a;
    };
    QMenu* program = menuBar()->addMenu(QStringLiteral("Program"));
    program->setObjectName(QStringLiteral("Program1"));
    action(program, "Nastaveni1", QStringLiteral("Nastavení"), QKeySequence(Qt::Key_F2),
           [this] { openScreen(m_navigation.window(TillNavigation::Window::Settings)); });
    program->addSeparator();
    action(program, "UZVRKA1", QStringLiteral("UZÁVĚRKA"), QKeySequence(Qt::Key_F3),
           [this] { openScreen(m_navigation.window(TillNavigation::Window::Closing)); });
    action(program, "REPORT1", QStringLiteral("REPORT"), QKeySequence(Qt::Key_F4),
           [this] { openScreen(m_navigation.window(TillNavigation::Window::StockReport)); });
    program->addSeparator();
    action(program, "ZAPLACENO1", QStringLiteral("ZAPLACENO"), QKeySequence(Qt::Key_F12),
           [this] { ZaplacenoButClick(); });
    action(program, "STORNO1", QStringLiteral("STORNO"), QKeySequence(Qt::CTRL | Qt::Key_F11),
           [this] { StornoButClick(); });
    action(program, "ZRUIT1", QStringLiteral("ZRUŠIT"), QKeySequence(Qt::CTRL | Qt::Key_F12),
           [this] { VyprazdnitUcetButClick(); });
    program->addSeparator();
    action(program, "Sklad1", QStringLiteral("Sklad"), QKeySequence(Qt::Key_F5),
           [this] { openScreen(m_navigation.window(TillNavigation::Window::Warehouse)); });
    action(program, "Rychlvolby1", QStringLiteral("Rychlé volby"), QKeySequence(Qt::Key_F6), [this] {
        openScreen(m_navigation.window(TillNavigation::Window::QuickChoices));
    })->setVisible(false);
    action(program, "PrimeZadani1", QStringLiteral("Přímé zadání"), QKeySequence(Qt::Key_F7),
           [this] { PrimeZadaniButClick(); });
    // The calculator opens while the till stays visible, so it does not go through openScreen(),
    // which would hide the till.
    action(program, "Kalkulacka1", QStringLiteral("Kalkulačka"), QKeySequence(Qt::Key_F8),
           [this] { m_navigation.window(TillNavigation::Window::Calculator)->show(); });
    program->addSeparator();
    action(program, "Konec1", QStringLiteral("Konec"), QKeySequence(Qt::ALT | Qt::Key_F4),
           [this] { Konec1Click(); });

    QMenu* help = menuBar()->addMenu(QStringLiteral("Nápověda"));
    help->setObjectName(QStringLiteral("Npovda1"));
    action(help, "Npovda2", QStringLiteral("Nápověda"), QKeySequence(Qt::Key_F1), [this] { Npovda2Click(); });
    QAction* shopManual = action(help, "ManualPdf", QStringLiteral("Příručka obchodu (Manual.pdf)"),
                                 QKeySequence(), [this] { openShopManual(); });
    shopManual->setVisible(shopManualExists());
    // A Manual.pdf may be added or removed while the program runs, so the entry's visibility is
    // decided again whenever the menu opens, and openShopManual() checks once more before it acts.
    connect(help, &QMenu::aboutToShow, this,
            [this, shopManual] { shopManual->setVisible(shopManualExists()); });
    help->addSeparator();
    action(help, "Zkontrolovataktualizace1", QStringLiteral("Zkontrolovat aktualizace"),
           QKeySequence(Qt::CTRL | Qt::Key_F5), [this] { m_navigation.checkForUpdate(); });
    action(help, "AktualizaceUpDate1", QStringLiteral("Aktualizovat (UpDate)"),
           QKeySequence(Qt::CTRL | Qt::Key_F6), [this] { m_navigation.startUpdater(); });
    help->addSeparator();
    action(help, "Oaplikaci1", QStringLiteral("O aplikaci"), QKeySequence(Qt::CTRL | Qt::Key_F1),
           [this] { Oaplikaci1Click(); });
}

void TForm2::buildTopPanel() {
    m_horniPanel = panel(m_central, "HorniPanel", QString());
    struct TopButton {
        const char* name;
        const char16_t* text;
        const char16_t* hint;
        QColor face;
        int column, row;
        std::function<void()> action;
    };
    // The order counts beyond this table: FormResize() places m_topButtons by index, three to a
    // row, so the fourth entry has to be the first of the second row. A new order here needs
    // matching columns and rows, or the buttons jump at the first layout.
    const TopButton buttons[] = {
        {"UzaverkaBut", u"Uzávěrka", u"Zobrazí okno s uzávěrkou a přehledem", kRed, 0, 0,
         [this] { openScreen(m_navigation.window(TillNavigation::Window::Closing)); }},
        {"ReportBut", u"Report", u"", QColor(0x00, 0x60, 0x20), 1, 0,
         [this] { openScreen(m_navigation.window(TillNavigation::Window::StockReport)); }},
        {"PrimeZadaniBut", u"Přímé zadání", u"Přímé zadání zboží, bez nutnosti jeho existence ve skladu",
         kNeutral, 2, 0, [this] { PrimeZadaniButClick(); }},
        {"SkladBut", u"Sklad", u"Otevře okno skladu", kNeutral, 0, 1,
         [this] { openScreen(m_navigation.window(TillNavigation::Window::Warehouse)); }},
        {"NastaveniBut", u"Nastavení", u"Otevře okno s Nastavením programu", kNeutral, 1, 1,
         [this] { openScreen(m_navigation.window(TillNavigation::Window::Settings)); }},
        {"KalkulackaBut", u"Kalkulačka", u"Otevře pomocnou kalkulačku", kNeutral, 2, 1,
         [this] { m_navigation.window(TillNavigation::Window::Calculator)->show(); }},
    };
    size_t index = 0;
    for (const TopButton& t : buttons) {
        TouchButton* b = button(m_horniPanel, t.name, QString::fromUtf16(t.text), t.face);
        b->setToolTip(QString::fromUtf16(t.hint));
        // A column is 110 wide with a gap of 6, so the third one runs from 238 to 348 and stays
        // clear of the clock at 356. FormResize() arrives at the same places for a wide window.
        b->setGeometry(6 + t.column * 116, 8 + t.row * 60, 110, 54);
        connect(b, &QPushButton::clicked, this, guarded(b, t.action));
        m_topButtons[index++] = b;
    }
    m_hodinky = new QLabel(QStringLiteral("--:--"), m_horniPanel);
    m_hodinky->setObjectName(QStringLiteral("hodinky"));
    m_hodinky->setToolTip(QStringLiteral("Aktuální čas v systému"));
    QFont clockFont = m_hodinky->font();
    clockFont.setPixelSize(30);
    clockFont.setBold(true);
    m_hodinky->setFont(clockFont);
    m_hodinky->setAlignment(Qt::AlignCenter);
    m_hodinky->setGeometry(356, 2, 150, 38);

    auto switchRow = [this](const char* name, const QString& label, int top) {
        auto* caption = new QLabel(label, m_horniPanel);
        caption->setGeometry(356, top, 100, 44);
        // The row decides the slot: a top of 40 gives 0 and 84 gives 1. FormResize() pairs labels
        // and check boxes by this index, so a row moved across 70 would swap the labels.
        m_switchLabels[top < 70 ? 0 : 1] = caption;
        auto* box = new QCheckBox(m_horniPanel);
        box->setObjectName(QString::fromLatin1(name));
        // Rows of 44 from 40 and from 84 end at 128, just inside the panel's 129. FormResize()
        // reads these tops and heights back and changes the horizontal places alone.
        box->setGeometry(460, top, 44, 44);
        box->setStyleSheet(QStringLiteral("QCheckBox::indicator { width: 28px; height: 28px; }"));
        return box;
    };
    m_tiskUctenky = switchRow("TiskUctenky", QStringLiteral("Tisk účtenky:"), 40);
    m_kopieUctenky = switchRow("KopieUctenky", QStringLiteral("Kopie účtenky:"), 84);
    // A tap emits clicked, while setChecked() does not, so refreshSwitches() can show the stored
    // values without their being stored again.
    connect(m_tiskUctenky, &QCheckBox::clicked, this, guarded(m_tiskUctenky, [this] { TiskUctenkyClick(); }));
    connect(m_kopieUctenky, &QCheckBox::clicked, this,
            guarded(m_kopieUctenky, [this] { KopieUctenkyClick(); }));

    m_celkovaPanel = panel(m_horniPanel, "CelkovaPanel", QStringLiteral("Celková cena:"));
    m_celkovaCena = new QLabel(m_celkovaPanel);
    m_celkovaCena->setObjectName(QStringLiteral("CelkovaCena"));
    QFont totalFont = m_celkovaCena->font();
    totalFont.setPixelSize(44);
    totalFont.setBold(true);
    m_celkovaCena->setFont(totalFont);
    m_celkovaCena->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_celkovaCena->move(10, 22);

    // The index of an entry is its meaning: the connections below, the larger font of entry 0 and
    // the shares of the row in FormResize() all count on this order.
    const struct {
        const char* name;
        const char16_t* text;
        const char16_t* hint;
        QColor face;
    } checkout[] = {
        {"ZaplacenoBut", u"ZAPLACENO", u"Uzavře účet, vytiskne doklad", kGreen},
        {"StornoBut", u"STORNO", u"Vytvoří STORNO doklad včetně EET odslání záporné částky", kRed},
        {"TiskPosledniUctenkyBut", u"Tisk posl. účtenky", u"", kNeutral},
        {"AdvSmoothButton1", u"Posl. účet e-mailem", u"", kNeutral},
    };
    // The loop runs over m_checkoutButtons, so the table needs an entry for each of its places.
    for (size_t i = 0; i < m_checkoutButtons.size(); ++i) {
        TouchButton* b =
            button(m_celkovaPanel, checkout[i].name, QString::fromUtf16(checkout[i].text), checkout[i].face);
        b->setToolTip(QString::fromUtf16(checkout[i].hint));
        if (i == 0) {
            QFont f = b->font();
            f.setPixelSize(20);
            b->setFont(f);
        }
        m_checkoutButtons[i] = b;
    }
    connect(m_checkoutButtons[0], &QPushButton::clicked, this,
            guarded(m_checkoutButtons[0], [this] { ZaplacenoButClick(); }));
    connect(m_checkoutButtons[1], &QPushButton::clicked, this,
            guarded(m_checkoutButtons[1], [this] { StornoButClick(); }));
    connect(m_checkoutButtons[2], &QPushButton::clicked, this,
            guarded(m_checkoutButtons[2], [this] { TiskPosledniUctenkyButClick(); }));
    connect(m_checkoutButtons[3], &QPushButton::clicked, this,
            guarded(m_checkoutButtons[3], [this] { AdvSmoothButton1Click(); }));
}

void TForm2::buildCategoryPanel() {
    m_katPanel = panel(m_central, "KatPanel", QStringLiteral("Kategorie:"));
    // The ten buttons are made once and reused for each page. They stay hidden until refresh()
    // finds a visible category for their place.
    for (int k = 0; k < 10; ++k) {
        const std::string name = "Kat" + std::to_string(k + 1);
        TouchButton* b = button(m_katPanel, name.c_str(), QString(), kBlue);
        b->hide();
        m_kat[static_cast<size_t>(k)] = b;
        // The handler passes the button's place on the page, counted from 1. What stands there is
        // known to Till, which also fills katButtons in the same order.
        connect(b, &QPushButton::clicked, this, guarded(b, [this, k] { m_till.selectCategory(k + 1); }));
    }
    m_katLeft = button(m_katPanel, "KatLEFT", QStringLiteral("<"), kBlue);
    m_katLeft->setToolTip(QStringLiteral("Posun o stranu kategorií zpět"));
    m_katRight = button(m_katPanel, "KatRIGHT", QStringLiteral(">"), kBlue);
    m_katRight->setToolTip(QStringLiteral("Posun o stranu kategorií vpřed"));
    connect(m_katLeft, &QPushButton::clicked, this, guarded(m_katLeft, [this] { m_till.KatLEFTClick(); }));
    connect(m_katRight, &QPushButton::clicked, this, guarded(m_katRight, [this] { m_till.KatRIGHTClick(); }));
}

void TForm2::buildGoodsPanel() {
    m_zboziPanel = panel(m_central, "ZboziPanel", QStringLiteral("Zboží:"));
    for (int k = 0; k < 50; ++k) {
        const std::string name = "Zbozi" + std::to_string(k + 1);
        TouchButton* b = button(m_zboziPanel, name.c_str(), QString(), kYellow, Qt::black);
        b->hide();
        m_zbozi[static_cast<size_t>(k)] = b;
        // What is sold is read from the tooltip at the moment of the tap. refresh() puts the hint
        // of the goods on the current page there, so the hint is not just a help text: a
        // friendlier wording would change what Odskladnit() is asked for.
        connect(b, &QPushButton::clicked, this,
                guarded(b, [this, b] { m_till.Odskladnit(ss(b->toolTip())); }));
    }
    m_zboziLeft = button(m_zboziPanel, "ZboziLEFT", QStringLiteral("<"), kBlue);
    m_zboziLeft->setToolTip(QStringLiteral("Posun o stranu zboží zpět"));
    m_zboziRight = button(m_zboziPanel, "ZboziRIGHT", QStringLiteral(">"), kBlue);
    m_zboziRight->setToolTip(QStringLiteral("Posun o stranu zboží vpřed"));
    connect(m_zboziLeft, &QPushButton::clicked, this,
            guarded(m_zboziLeft, [this] { m_till.ZboziLEFTClick(); }));
    connect(m_zboziRight, &QPushButton::clicked, this,
            guarded(m_zboziRight, [this] { m_till.ZboziRIGHTClick(); }));
    // Sales must reach EET within 48 hours: a day's wait is told where the cashier looks.
    m_eetWarning = new QLabel(m_zboziPanel);
    m_eetWarning->setObjectName(QStringLiteral("EETVarovani"));
    m_eetWarning->setWordWrap(true);
    m_eetWarning->setStyleSheet(QStringLiteral("QLabel { background-color: #C00000; color: white; "
                                               "font-weight: bold; font-size: 12px; padding: 1px 6px; }"));
    m_eetWarning->hide();
    // A report or closing mail that failed waits in the outbox: the shop sees that it has not gone.
    m_mailNotice = new QLabel(m_zboziPanel);
    m_mailNotice->setObjectName(QStringLiteral("NeodeslaneEmaily"));
    m_mailNotice->setStyleSheet(QStringLiteral("QLabel { background-color: #9C5700; color: white; "
                                               "font-weight: bold; font-size: 12px; padding: 1px 6px; }"));
    m_mailNotice->hide();
    m_link = new QLabel(qs(m_settings.deployment().contactText), m_zboziPanel);
    m_link->setObjectName(QStringLiteral("HTMlLabelBralix"));
    m_link->setCursor(Qt::PointingHandCursor);
    m_link->installEventFilter(this);
}

void TForm2::buildAccountPanel() {
    m_uctenkaPanel = panel(m_central, "UctenkaPanel", QStringLiteral("Účtenka:"));
    m_eanPanel = panel(m_uctenkaPanel, "EANPanel", QStringLiteral("EAN / PLU kód:"));
    // From 26 down to 152, which leaves 6 free above the list at kListTop.
    m_eanPanel->setGeometry(8, 26, kUctenkaWidth - 16, kListTop - 32);

    m_ean = new QComboBox(m_eanPanel);
    m_ean->setObjectName(QStringLiteral("EAN"));
    m_ean->setEditable(true);
    // Enter must not add the typed text to the drop-down list, whose entries come from Till's code
    // history in refresh().
    m_ean->setInsertPolicy(QComboBox::NoInsert);
    m_ean->setToolTip(QStringLiteral("Opište, nebo načtěte čtečkou kód zboží a stiskněte ENTER"));
    // Bold Courier New, or a free font of the same metrics.
    QFont eanFont;
    eanFont.setFamilies(
        {QStringLiteral("Courier New"), QStringLiteral("Liberation Mono"), QStringLiteral("Noto Sans Mono")});
    eanFont.setStyleHint(QFont::Monospace);
    eanFont.setFixedPitch(true);
    eanFont.setPixelSize(20);
    eanFont.setBold(true);
    m_ean->setFont(eanFont);
    // 352 - 16 - 8 - 6 - 44 - 8 leaves a width of 270, so the field ends at 278 and the keypad
    // button follows after a gap of 6, at 284.
    m_ean->setGeometry(8, 26, kUctenkaWidth - 16 - 8 - 6 - kTouch - 8, kTouch);
    // A completer would take the next keypad tap or complete the code that Enter sells; earlier codes
    // are offered in a list beside the field that never takes the focus.
    m_ean->setCompleter(nullptr);
    connect(m_ean->lineEdit(), &QLineEdit::returnPressed, this, guarded(m_ean, [this] { EANKeyPress(); }));
    // Typing, a chosen suggestion, a scan and refresh() all come through here. The colour is read
    // after setEAN(), so that it belongs to the new text. refresh() writes the field only where it
    // differs from Till's code, which keeps the two from calling each other without end.
    connect(m_ean->lineEdit(), &QLineEdit::textChanged, this, guarded(m_ean, [this] {
                m_till.setEAN(ss(m_ean->lineEdit()->text()));
                m_ean->setStyleSheet(m_till.eanFieldRed ? QStringLiteral("QComboBox { background: #FF4040; }")
                                                        : QStringLiteral("QComboBox { background: white; }"));
                offerEarlierCodes();
            }));

    m_touchBut = button(m_eanPanel, "TouchBut", QStringLiteral(">"), kNeutral);
    m_touchBut->setToolTip(QStringLiteral("Zobrazí, nebo skryje dotykovou klávesnici"));
    m_touchBut->setGeometry(kUctenkaWidth - 16 - 8 - kTouch, 26, kTouch, kTouch);
    connect(m_touchBut, &QPushButton::clicked, this, guarded(m_touchBut, [this] {
                // Set before the call, since TouchButClick() ends in FormResize(), which would
                // otherwise put the keypad back to what the window's height suggests.
                m_keypadChosen = true;
                TouchButClick();
            }));

    auto* quantityLabel = new QLabel(QStringLiteral("Množství:"), m_eanPanel);
    quantityLabel->setGeometry(8, 82, 70, 32);
    m_prodejKusu = new QLineEdit(QStringLiteral("1,00"), m_eanPanel);
    m_prodejKusu->setObjectName(QStringLiteral("ProdejKusu"));
    m_prodejKusu->setAlignment(Qt::AlignRight);
    m_prodejKusu->setPlaceholderText(QStringLiteral("0"));
    m_prodejKusu->setToolTip(QStringLiteral("Množství zboží, které načteme čtečkou"));
    QFont qf = m_prodejKusu->font();
    qf.setPixelSize(18);
    m_prodejKusu->setFont(qf);
    m_prodejKusu->setGeometry(78, 76, 90, kTouch);
    auto* unit = new QLabel(QStringLiteral("ks"), m_eanPanel);
    unit->setGeometry(172, 82, 20, 32);
    // The text goes to Till as typed. refresh() writes back only a text that differs, so the
    // cursor stays in place while the cashier is typing.
    connect(m_prodejKusu, &QLineEdit::textChanged, this,
            guarded(m_prodejKusu, [this] { m_till.ProdejKusu = ss(m_prodejKusu->text()); }));
    // Enter after the quantity sells nothing; it moves on to the code field, where the next scan
    // is expected.
    connect(m_prodejKusu, &QLineEdit::returnPressed, this,
            guarded(m_prodejKusu, [this] { m_ean->setFocus(); }));

    m_pridatDoUctu = button(m_eanPanel, "PridatDoUctuBut", QStringLiteral("Přidat do účtu"), kGreen);
    m_pridatDoUctu->setToolTip(QStringLiteral("Přidá do účtu zboží dle zadaného EANu a množství"));
    m_pridatDoUctu->setGeometry(196, 76, kUctenkaWidth - 16 - 8 - 196, kTouch);
    connect(m_pridatDoUctu, &QPushButton::clicked, this,
            guarded(m_pridatDoUctu, [this] { PridatDoUctuButClick(); }));

    m_uctenka = new QListWidget(m_uctenkaPanel);
    m_uctenka->setObjectName(QStringLiteral("UctenkaViditelna"));
    m_uctenka->setItemDelegate(new MarkupDelegate(m_uctenka));
    // A tap on a line selects it without taking the focus, so the code field stays ready for the
    // scanner.
    m_uctenka->setFocusPolicy(Qt::NoFocus);
    // Entries wrap within the list's width, whatever the vertical scroll bar leaves of it.
    m_uctenka->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_uctenka->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_uctenka->setResizeMode(QListView::Adjust);
    m_uctenka->setWordWrap(true);
    QFont listFont = m_uctenka->font();
    listFont.setPixelSize(15);
    m_uctenka->setFont(listFont);
    // Left edge, top and width are settled here: FormResize() reads them back as input of the
    // layout and replaces the height of 100.
    m_uctenka->setGeometry(8, kListTop, kUctenkaWidth - 16, 100);
    // The list follows its end (the newest line) unless the cashier has scrolled back, also when the
    // entries are measured again and the list grows or shrinks.
    QScrollBar* bar = m_uctenka->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this,
            [this, bar](int value) { m_listAtEnd = value == bar->maximum(); });
    // A growing range leaves the value as it was and emits no valueChanged, so m_listAtEnd still
    // tells where the list stood before it grew.
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int maximum) {
        if (m_listAtEnd) bar->setValue(maximum);
    });
    // refresh() blocks the list's signals while it changes rows or the selection, so what arrives
    // here is the cashier's own choice. The row is -1 when nothing is selected.
    connect(m_uctenka, &QListWidget::currentRowChanged, this,
            guarded(m_uctenka, [this] { m_till.UctenkaViditelnaIndex = m_uctenka->currentRow(); }));

    // The list is a child of the account panel and not of the code panel, which would cut it off:
    // it hangs below the field and over the widgets underneath.
    m_napoveda = new QListWidget(m_uctenkaPanel);
    m_napoveda->setObjectName(QStringLiteral("EANNapoveda"));
    m_napoveda->setFocusPolicy(Qt::NoFocus);
    m_napoveda->setFont(eanFont);
    m_napoveda->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_napoveda->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_napoveda->setFrameShape(QFrame::Box);
    m_napoveda->hide();
    connect(m_napoveda, &QListWidget::itemClicked, this, [this](QListWidgetItem* item) {
        guarded(m_napoveda, [this, item] {
            // The item must not be used after this line: the changed text runs
            // offerEarlierCodes(), which clears this list and deletes the item. The tap fills in
            // the code without selling it; Enter or the add button does that.
            m_ean->lineEdit()->setText(item->text());
            m_napoveda->hide();
        })();
    });

    m_keyboard = new TouchKeyboard(m_uctenkaPanel);
    m_keyboard->setObjectName(QStringLiteral("TouchKeyboard1"));
    m_keyboard->setToolTip(QStringLiteral("Dotyková klávesnice pro zadání množství, nebo EAN kódu"));

    for (int i = 0; i < 3; ++i) {
        const std::string name = "Ucet" + std::to_string(i + 1) + "But";
        TouchButton* b = button(m_uctenkaPanel, name.c_str(), QString::number(i + 1), kBlue);
        QFont f = b->font();
        f.setPixelSize(22);
        b->setFont(f);
        b->setToolTip(QStringLiteral("Přepne na účet %1.").arg(i + 1));
        m_ucet[static_cast<size_t>(i)] = b;
        connect(b, &QPushButton::clicked, this, guarded(b, [this, i] { m_till.selectAccount(i + 1); }));
    }
    m_odebrat = button(m_uctenkaPanel, "OdebratButListek", QStringLiteral("Odebrat"), kNeutral);
    m_odebrat->setToolTip(QStringLiteral("Odebere vybranou položku z účtenky"));
    connect(m_odebrat, &QPushButton::clicked, this, guarded(m_odebrat, [this] { OdebratButListekClick(); }));
    m_vyprazdnit = button(m_uctenkaPanel, "VyprazdnitUcetBut", QStringLiteral("Zrušit"), kRed);
    m_vyprazdnit->setToolTip(QStringLiteral("Vyprázdní aktuální účet, přiskladní zpět položky"));
    connect(m_vyprazdnit, &QPushButton::clicked, this,
            guarded(m_vyprazdnit, [this] { VyprazdnitUcetButClick(); }));
}

bool TForm2::eventFilter(QObject* watched, QEvent* event) {
    // While the till is hidden behind another of its screens, keys are left alone.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && isVisible()) {
        // Key events pass the application's filter for QWindow objects as well. The cast gives
        // null for those, and they go on unchanged until Qt delivers them to a widget.
        const auto* target = qobject_cast<QWidget*>(watched);
        // Only where the key is first delivered: a key that a widget of a visible window ignored
        // (Return after a line edit's answer has closed its box) passes on to its hidden window.
        const QWidget* window = target ? target->window() : nullptr;
        const bool firstDelivery =
            window && (target == window->focusWidget() || (!window->focusWidget() && target == window));
        if (firstDelivery && !window->isVisible()) {
            // A key for a window nobody sees, which has the keyboard only until the till takes it back:
            // a scanned code must not be lost.
            takeKeyboard();
            const auto* key = static_cast<QKeyEvent*>(event);
            QKeyEvent copy(key->type(), key->key(), key->modifiers(), key->text(), key->isAutoRepeat(),
                           static_cast<ushort>(key->count()));
            // The copy runs through this same filter again, but its target now lies in the visible
            // till, so it is let through. The original ends here with `true`; passing it on too
            // would leave a key in a hidden window.
            QApplication::sendEvent(m_ean->lineEdit(), &copy);
            return true;
        }
    }
    if (watched == m_central && event->type() == QEvent::Resize) FormResize();
    if (watched == m_link && event->type() == QEvent::MouseButtonRelease) HTMlLabelBralixClick();
    return QMainWindow::eventFilter(watched, event);
}

// Called for a resize of the central widget, in showEvent() and by TouchButClick(). The order is
// fonts, top row, panels, the input of computeTillLayout() and then the widgets placed from its
// result, because the later steps measure what the earlier ones have set.
void TForm2::FormResize() {
    const int width = m_central->width();
    const int height = m_central->height();
    const bool narrow = width < kNarrowWidth;
    // A window lower than the top row gives a body of 0 and not a negative height.
    const int bodyHeight = std::max(0, height - kTopHeight);

    // Top left: the six screen buttons, the clock and the print switches; narrower where the window is,
    // down to what their captions need.
    // The checkout row's captions a little smaller and the switches' labels on two lines give the row
    // the room its captions need.
    for (size_t i = 0; i < m_checkoutButtons.size(); ++i) {
        // The fonts are set before any caption is measured: wholeWordsWidth() further down has to
        // see the size that will be drawn.
        QFont f = m_checkoutButtons[i]->font();
        f.setPixelSize(i == 0 ? (narrow ? 14 : 20) : (narrow ? 13 : 14));
        m_checkoutButtons[i]->setFont(f);
    }
    for (TouchButton* b : m_topButtons) {
        QFont f = b->font();
        f.setPixelSize(narrow ? 13 : 14);
        b->setFont(f);
    }
    int topButton = 110;
    int gap = 6;
    int clockWidth = 150;
    int labelWidth = 100;
    if (narrow) {
        // The six buttons share the width of the neediest one, which keeps the columns aligned. If
        // that is 95, the gap of 3 puts the columns at 6, 104 and 202.
        topButton = kCaptionWidth;
        for (const TouchButton* b : m_topButtons)
            topButton = std::max(topButton, b->wholeWordsWidth());
        gap = 3;
        // In a narrow window the labels wrap at spaces, so the longest single word decides the
        // width and not the whole text; 2 pixels are added to spare.
        labelWidth = 0;
        for (const QLabel* label : m_switchLabels) {
            for (const QString& word : label->text().split(QLatin1Char(' ')))
                labelWidth = std::max(labelWidth, label->fontMetrics().horizontalAdvance(word) + 2);
        }
        // The column has to hold a label with its check box of 44, and the clock with four digits.
        // The digits are measured from a fixed text, so the width does not depend on the time
        // shown.
        clockWidth = std::max(labelWidth + 44,
                              m_hodinky->fontMetrics().horizontalAdvance(QStringLiteral("00:00")) + 4);
    }
    for (size_t i = 0; i < m_topButtons.size(); ++i) {
        const int column = static_cast<int>(i % 3);
        const int row = static_cast<int>(i / 3);
        m_topButtons[i]->setGeometry(6 + column * (topButton + gap), 8 + row * 60, topButton, 54);
    }
    // With the wide values this is 6 + 3 * 116 + 2 = 356, the place where buildTopPanel() first
    // put the clock.
    const int clockLeft = 6 + 3 * (topButton + gap) + 2;
    m_hodinky->setGeometry(clockLeft, 2, clockWidth, 38);
    QCheckBox* const boxes[] = {m_tiskUctenky, m_kopieUctenky};
    for (size_t i = 0; i < 2; ++i) {
        m_switchLabels[i]->setWordWrap(narrow);
        m_switchLabels[i]->setGeometry(clockLeft, boxes[i]->y(), labelWidth, boxes[i]->height());
        // The box is flush with the right edge of the clock's column, while its label starts at
        // the left edge. Wide, that is 356 + 150 - 44 = 462.
        boxes[i]->move(clockLeft + clockWidth - boxes[i]->width(), boxes[i]->y());
    }
    const int topLeftWidth = narrow ? clockLeft + clockWidth + 1 : kTopLeftWidth;

    const int katWidth = width < kNarrowKatColumn ? kNarrowKatWidth : kKatWidth;
    m_horniPanel->setGeometry(0, 0, width, kTopHeight);
    m_celkovaPanel->setGeometry(topLeftWidth, 0, std::max(0, width - topLeftWidth), kTopHeight);
    m_katPanel->setGeometry(0, kTopHeight, katWidth, bodyHeight);
    // When the categories and the account need more than the window has, the account panel starts
    // at the edge of the category column and the goods panel gets a width of 0. With the narrow
    // column this begins below 156 + 352 = 508.
    m_uctenkaPanel->setGeometry(std::max(katWidth, width - kUctenkaWidth), kTopHeight, kUctenkaWidth,
                                bodyHeight);
    m_zboziPanel->setGeometry(katWidth, kTopHeight, std::max(0, width - katWidth - kUctenkaWidth),
                              bodyHeight);

    // The keypad shows at the start where the account list keeps room beside it; the cashier's own
    // choice ("TouchBut") holds from then on.
    if (!m_keypadChosen) m_keyboard->setVisible(bodyHeight - kListReserve - kKeypadHeight >= kListWithKeypad);

    // The layout is computed from plain numbers, so it has to be given what the widgets have at
    // this point; the panels must already have their new sizes.
    TillLayoutInput in;
    in.celkovaPanelWidth = m_celkovaPanel->width();
    in.celkovaCenaLeft = m_celkovaCena->x();
    in.uctenkaPanelHeight = m_uctenkaPanel->height();
    in.ucetButHeight = kAccountButtonHeight;
    // The height of 0 is a placeholder, since the list's height is a result and comes back as
    // listHeight.
    in.list = {m_uctenka->x(), m_uctenka->y(), m_uctenka->width(), 0};
    in.listReserve = kListReserve;
    // isHidden() tells what was asked of the keypad itself. isVisible() would also be false while
    // the window around it is not shown, and a layout made then would leave no room for the
    // keypad.
    in.keypadVisible = !m_keyboard->isHidden();
    in.keypadHeight = kKeypadHeight;
    in.katPanelHeight = m_katPanel->height();
    // 170 wide in the full category column and 133 in the narrow one. The height is again left to
    // the layout.
    in.kat1 = {6, 34, katWidth - 23, 0};
    in.zboziPanelWidth = m_zboziPanel->width();
    in.zboziPanelHeight = m_zboziPanel->height();
    in.zbozi1Left = 0;
    in.zbozi1Top = 34;
    in.katLeftHeight = kPagingHeight;
    in.zboziRightWidth = 60;
    in.minButtonHeight = kTouch;
    in.minGoodsWidth = kCaptionWidth;
    const TillLayout l = computeTillLayout(in);

    m_celkovaCena->resize(std::max(0, l.celkovaCenaWidth), 50);
    // The checkout row by its shares, none narrower than its caption's longest word.
    const int rowWidth = std::max(0, m_celkovaPanel->width() - (narrow ? 8 : 20));
    // The 4 added to each need is the gap that is taken off again when the button is placed, so a
    // need of 100 is asked for as 104 and the button still gets its 100.
    std::vector<int> needs;
    for (const TouchButton* b : m_checkoutButtons)
        needs.push_back(std::max(b->wholeWordsWidth(), kCaptionWidth) + 4);
    // The shares add up to 100 and follow the order of m_checkoutButtons, with the largest for
    // ZAPLACENO. The loop below takes one width for each button.
    const std::vector<int> widths = shareWidths(rowWidth, {34, 20, 22, 24}, needs);
    int x = narrow ? 4 : 10;
    for (size_t i = 0; i < m_checkoutButtons.size(); ++i) {
        m_checkoutButtons[i]->setGeometry(x, 76, std::max(0, widths[i] - 4), 46);
        x += widths[i];
    }

    const int listWidth = kUctenkaWidth - 16;
    for (size_t i = 0; i < m_ucet.size(); ++i)
        m_ucet[i]->setGeometry(8 + static_cast<int>(i) * 52, l.accountRowTop, 48, kAccountButtonHeight);
    const int removeLeft = 8 + 3 * 52;
    // (336 - 156 - 4) / 2 = 88, which is just kCaptionWidth. The second button takes whatever is
    // left, so the row ends flush with the list at 344 even if the division leaves a remainder.
    const int removeWidth = (listWidth - 3 * 52 - 4) / 2;
    m_odebrat->setGeometry(removeLeft, l.accountRowTop, removeWidth, kAccountButtonHeight);
    m_vyprazdnit->setGeometry(removeLeft + removeWidth + 4, l.accountRowTop,
                              8 + listWidth - removeLeft - removeWidth - 4, kAccountButtonHeight);
    m_uctenka->resize(m_uctenka->width(), std::max(0, l.listHeight));
    m_keyboard->setGeometry(l.keypad.left, l.keypad.top, l.keypad.width, l.keypad.height);

    // All the places get a rectangle, also those that do not fit on the page. How many are in use
    // is told to Till at the end, and refresh() hides the others.
    for (size_t k = 0; k < m_kat.size(); ++k) {
        const LayoutRect& r = l.categories[k];
        m_kat[k]->setGeometry(r.left, r.top, r.width, std::max(0, r.height));
    }
    for (size_t k = 0; k < m_zbozi.size(); ++k) {
        const LayoutRect& r = l.goods[k];
        m_zbozi[k]->setGeometry(r.left, r.top, std::max(0, r.width), std::max(0, r.height));
        QFont f = m_zbozi[k]->font();
        f.setPixelSize(l.goodsFontPixels);
        m_zbozi[k]->setFont(f);
    }
    m_goodsFontPixels = l.goodsFontPixels;
    // Three margins of 6 come off first: a column of 193 gives two buttons of 87, at 6 and at 99,
    // and one of 156 gives two of 69.
    const int pagingWidth = (katWidth - 18) / 2;
    m_katLeft->setGeometry(6, l.pagingTop, pagingWidth, kPagingHeight);
    m_katRight->setGeometry(12 + pagingWidth, l.pagingTop, pagingWidth, kPagingHeight);
    m_zboziRight->setGeometry(l.zboziRightLeft, l.pagingTop, 60, kPagingHeight);
    m_zboziLeft->setGeometry(l.zboziLeftLeft, l.pagingTop, 60, kPagingHeight);
    m_link->setGeometry(8, l.linkTop, std::max(0, l.zboziLeftLeft - 16), 20);
    // The warning starts 26 above the link and is 46 high, so it ends with the link's line.
    // refresh() raises it, and while it shows it covers the link.
    m_eetWarning->setGeometry(8, l.linkTop - 26, std::max(0, l.zboziLeftLeft - 16), 46);
    // Beside the panel's caption, above the goods.
    m_mailNotice->setGeometry(70, 4, std::max(0, m_zboziPanel->width() - 78), 22);

    // A page holds as many buttons as the panels show.
    try {
        // This comes last, when the rectangles for the new number of buttons are in place.
        // FormResize() also runs from event handlers, and an exception must not pass through Qt's
        // event loop, so it is reported here.
        m_till.setPageSizes(l.categoriesShown, l.goodsShown);
    } catch (const std::exception& e) {
        ErrorReporter::report(this, e);
    }
}

void TForm2::refresh() {
    // A sale, a removal or a changed line touches a row or two of an account of thousands: only the rows
    // between what stayed the same at both ends are replaced.
    const std::vector<std::string>& entries = m_till.UctenkaViditelna;
    // With the same entries the list is not touched, so a change elsewhere, such as a new notice,
    // does not scroll a list that the cashier has moved back.
    if (entries != m_shownEntries) {
        const size_t oldCount = m_shownEntries.size();
        size_t head = 0;
        while (head < oldCount && head < entries.size() && m_shownEntries[head] == entries[head])
            ++head;
        size_t tail = 0;
        // The tail may use only what the head has left, so that no row counts at both ends. From A
        // A to A the head takes 1 and the tail 0, which leaves one row to delete.
        while (tail < oldCount - head && tail < entries.size() - head &&
               m_shownEntries[oldCount - 1 - tail] == entries[entries.size() - 1 - tail])
            ++tail;
        // Removing or inserting rows moves the list's current row. Unblocked, currentRowChanged
        // would overwrite the selection that Till holds and that is shown further down.
        const QSignalBlocker block(m_uctenka);
        // From A B C D to A X Y C D the head is 1 and the tail 2, so one row is replaced by two: B
        // gets the text X, and Y is inserted after it.
        const int replaced = static_cast<int>(oldCount - head - tail);
        const int added = static_cast<int>(entries.size() - head - tail);
        const int common = std::min(replaced, added);
        for (int i = 0; i < common; ++i)
            m_uctenka->item(static_cast<int>(head) + i)->setText(qs(entries[head + static_cast<size_t>(i)]));
        // Going from the back keeps the indexes of the rows still to be removed valid. takeItem()
        // hands the item over to the caller, so it has to be deleted here.
        for (int i = replaced - 1; i >= common; --i)
            delete m_uctenka->takeItem(static_cast<int>(head) + i);
        if (added > common) {
            QStringList more;
            for (int i = common; i < added; ++i)
                more << qs(entries[head + static_cast<size_t>(i)]);
            m_uctenka->insertItems(static_cast<int>(head) + common, more);
        }
        // The next call compares with this copy, so it has to match the rows in the list exactly;
        // any other place that changed the rows would have to update it too.
        m_shownEntries = entries;
        m_uctenka->scrollToBottom();
    }
    {
        const QSignalBlocker block(m_uctenka);
        // The selection follows once the rows are in place, because Till's index counts in the new
        // entries. It is blocked so that it does not come back as a choice of the cashier.
        m_uctenka->setCurrentRow(m_till.UctenkaViditelnaIndex);
    }
    m_celkovaCena->setText(qs(m_till.CelkovaCena()));
    m_eetWarning->setText(qs(m_till.eetWarning));
    m_eetWarning->setVisible(!m_till.eetWarning.empty());
    m_eetWarning->raise();
    // Both notices share one label. The three spaces stand between them only when both have a
    // text.
    const std::string notices = m_till.mailNotice +
                                (m_till.mailNotice.empty() || m_till.centralNotice.empty() ? "" : "   ") +
                                m_till.centralNotice;
    m_mailNotice->setText(qs(notices));
    m_mailNotice->setVisible(!notices.empty());
    m_mailNotice->raise();
    for (size_t i = 0; i < m_ucet.size(); ++i) {
        const bool yellow = m_till.isAccountButtonYellow(static_cast<int>(i) + 1);
        m_ucet[i]->setFaceColour(yellow ? kYellow : kBlue);
        m_ucet[i]->setTextColour(yellow ? Qt::black : Qt::white);
    }
    for (size_t k = 0; k < m_kat.size(); ++k) {
        const CategoryButton& c = m_till.katButtons[k];
        m_kat[k]->setText(qs(c.caption));
        m_kat[k]->setFaceColour(c.yellow ? kYellow : kBlue);
        m_kat[k]->setTextColour(c.yellow ? Qt::black : Qt::white);
        m_kat[k]->setVisible(c.visible);
    }
    for (size_t k = 0; k < m_zbozi.size(); ++k) {
        const GoodsButton& g = m_till.goodsButtons[k];
        TouchButton* b = m_zbozi[k];
        // A hidden button keeps its old caption and tooltip. It cannot be tapped, and it is filled
        // again before it is next shown.
        if (g.visible) {
            b->setText(qs(g.caption));
            b->setBadge(qs(g.badge));
            b->setToolTip(qs(g.hint));
            b->setFaceColour(toQColor(g.face));
            b->setTextColour(toQColor(g.text));
        }
        b->setVisible(g.visible);
    }
    m_katLeft->setEnabled(m_till.KatLEFTEnabled);
    m_katRight->setEnabled(m_till.KatRIGHTEnabled);
    m_zboziLeft->setEnabled(m_till.ZboziLEFTEnabled);
    m_zboziRight->setEnabled(m_till.ZboziRIGHTEnabled);
    // A field that already shows Till's code is left alone, so a refresh in the middle of typing
    // moves neither the cursor nor the selection.
    if (ss(m_ean->lineEdit()->text()) != m_till.EAN) {
        m_ean->lineEdit()->setText(qs(m_till.EAN));
        if (m_till.EAN.empty()) {
            // The history is fetched when Till has emptied the code and not at each keystroke.
            // m_history is the copy that offerEarlierCodes() searches while the next code is
            // typed.
            m_history = m_till.codeHistory();
            QStringList history;
            for (const auto& e : m_history)
                history << qs(e);
            const QSignalBlocker block(m_ean);
            m_ean->clear();
            m_ean->addItems(history);
            // Filling an empty combo box makes its first entry the current one and writes it into
            // the field. The choice is therefore taken back and the field cleared, or an old code
            // would wait there to be sold.
            m_ean->setCurrentIndex(-1);
            m_ean->lineEdit()->clear();
            offerEarlierCodes();
        }
    }
    if (ss(m_prodejKusu->text()) != m_till.ProdejKusu) m_prodejKusu->setText(qs(m_till.ProdejKusu));
}

void TForm2::refreshSwitches() {
    m_tiskUctenky->setChecked(m_settings.values.TiskUctenky);
    m_kopieUctenky->setChecked(m_settings.values.KopieUctenky);
}

void TForm2::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    m_budicek->start();
    // The layout goes before FormShow(), so that Till knows the page sizes when it prepares its
    // state. takeKeyboard() comes after the try block, so the code field gets the keyboard even
    // when FormShow() fails.
    FormResize();
    try {
        m_till.FormShow();
    } catch (const std::exception& e) {
        ErrorReporter::report(this, e);
    }
    takeKeyboard();
}

void TForm2::takeKeyboard() {
    // A scanner types into whichever window is active: without activation the code field's focus
    // would wait for the first touch.
    if (!isVisible()) return;
    raise();
    activateWindow();
    m_ean->setFocus(Qt::ActiveWindowFocusReason);
}

// Enters a code as if it had been typed and confirmed. The till is shown first because
// takeKeyboard() does nothing for a hidden window. The code replaces whatever stands in the field,
// and EANKeyPress() then tries to sell it.
void TForm2::takeScan(const QString& code) {
    if (!isVisible()) show();
    takeKeyboard();
    m_ean->lineEdit()->setText(code);
    EANKeyPress();
}

QWidget* TForm2::codeField() const {
    return m_ean;
}

void TForm2::offerEarlierCodes() {
    const QString typed = m_ean->lineEdit()->text();
    const std::vector<std::string> codes = matchingCodes(m_history, ss(typed));
    m_napoveda->clear();
    for (const auto& code : codes)
        m_napoveda->addItem(qs(code));
    // A text that arrives while the field is without the focus opens no list, since nobody is
    // typing there.
    if (codes.empty() || !m_ean->lineEdit()->hasFocus()) {
        m_napoveda->hide();
        return;
    }
    const int rowHeight = 40;
    for (int i = 0; i < m_napoveda->count(); ++i)
        m_napoveda->item(i)->setSizeHint(QSize(0, rowHeight));
    // The list belongs to the account panel and the field to the code panel inside it, so the
    // lower edge of the field is converted into the account panel's coordinates.
    const QPoint below = m_ean->mapTo(m_uctenkaPanel, QPoint(0, m_ean->height()));
    // matchingCodes() is called with its default limit of 5, so the list is at most 200 high plus
    // its frame.
    m_napoveda->setGeometry(below.x(), below.y(), m_ean->width(),
                            rowHeight * m_napoveda->count() + 2 * m_napoveda->frameWidth());
    m_napoveda->show();
    m_napoveda->raise();
}

void TForm2::closeEvent(QCloseEvent* event) {
    m_budicek->stop();
    m_navigation.requestEnd();
    event->accept();
}

void TForm2::Ucet1ButClick() {
    m_till.selectAccount(1);
}
void TForm2::Kat1Click() {
    m_till.selectCategory(1);
}
void TForm2::NacistUcet() {
    m_till.NacistUcet();
}
void TForm2::NacistKategorii() {
    m_till.NacistKategorii();
}

// A code that did not sell stays in the field for the cashier to see, selected: the next scan
// replaces it instead of being appended to it.
void TForm2::EANKeyPress() {
    // The text is handed over once more, so that the sale works with what the field shows at this
    // moment.
    m_till.setEAN(ss(m_ean->lineEdit()->text()));
    if (m_till.EANEnter() != SaleResult::Sold) m_ean->lineEdit()->selectAll();
}

void TForm2::PridatDoUctuButClick() {
    m_till.setEAN(ss(m_ean->lineEdit()->text()));
    if (m_till.PridatDoUctuButClick() != SaleResult::Sold) m_ean->lineEdit()->selectAll();
}

void TForm2::OdebratButListekClick() {
    // No line is passed along: Till holds the selected row in UctenkaViditelnaIndex, which the
    // list's handler and refresh() keep equal to the row shown.
    m_till.OdebratButListekClick();
}
void TForm2::VyprazdnitUcetButClick() {
    m_till.VyprazdnitUcetButClick();
}

void TForm2::TouchButClick() {
    // The layout has to be computed again after the switch, because the account list gives up room
    // for the keypad or gets it back.
    m_keyboard->setVisible(m_keyboard->isHidden());
    FormResize();
}

void TForm2::PrimeZadaniButClick() {
    openScreen(m_navigation.window(TillNavigation::Window::DirectEntry));
}

namespace {

// However a checkout or a print ends, the keyboard is the till's again: the receipt window that a
// failed print leaves shown must not keep the next scan.
class KeyboardBackToTill {
public:
    explicit KeyboardBackToTill(TForm2& till) : m_till(till) {}
    ~KeyboardBackToTill() { m_till.takeKeyboard(); }
    KeyboardBackToTill(const KeyboardBackToTill&) = delete;
    KeyboardBackToTill& operator=(const KeyboardBackToTill&) = delete;

private:
    TForm2& m_till;
};

} // namespace

// What the cashier taps or types while a checkout runs (a second tap on ZAPLACENO, the next customer's
// first scan) is not for the account that the checkout leaves behind.
void TForm2::ZaplacenoButClick() {
    // The question is asked before any guard exists, and a refusal leaves the account, the focus
    // and the input as they were.
    if (!m_checkout.confirmPayment()) return;
    std::optional<PaymentChoice> payment;
    if (m_checkout.asksForPayment()) {
        // This guard has a scope of its own, so the keyboard returns to the till when the payment
        // screen closes, whether it was confirmed or cancelled. InputGuard::Busy starts only
        // afterwards, since the cashier has to be able to use that screen.
        const KeyboardBackToTill keyboard(*this);
        payment = m_checkout.askPayment();
        if (!payment) return; // "Zrušit": back to the till, the account as it was
    }
    // Local objects go in reverse order, so Busy ends first and the keyboard comes back to the
    // till after it. Both also happen when the checkout throws.
    const KeyboardBackToTill keyboard(*this);
    const InputGuard::Busy busy;
    // When the till does not ask, `payment` is still empty here. That is required: Checkout
    // refuses a choice while ZadavatPrijatouCastku is off.
    m_checkout.ZaplacenoButClick(payment);
}
void TForm2::StornoButClick() {
    if (!m_checkout.confirmStorno()) return;
    const KeyboardBackToTill keyboard(*this);
    const InputGuard::Busy busy;
    // No way of refunding is passed, so with ZadavatPrijatouCastku on the amount is paid back and
    // recorded as cash.
    m_checkout.StornoButClick();
}

void TForm2::TiskPosledniUctenkyButClick() {
    const KeyboardBackToTill keyboard(*this);
    m_checkout.TiskPosledniUctenkyButClick();
}
void TForm2::AdvSmoothButton1Click() {
    m_mails.AdvSmoothButton1Click();
}

void TForm2::KopieUctenkyClick() {
    // The box has already changed when clicked arrives, so isChecked() is the new state, the one
    // to store.
    m_settings.storeKopieUctenky(m_kopieUctenky->isChecked());
}
void TForm2::TiskUctenkyClick() {
    m_settings.storeTiskUctenky(m_tiskUctenky->isChecked());
}

void TForm2::BudicekTimer() {
    // Once a second the focus goes back to the code field, so a scan lands there even after a tap
    // elsewhere. The quantity field is spared, or it could not be typed in, and so are other
    // active windows such as the calculator.
    if (QApplication::activeWindow() == this && !m_prodejKusu->hasFocus()) m_ean->setFocus();
    const LocalDateTime now = m_clock.now();
    m_hodinky->setText(qs(Till::clockText(ss(m_hodinky->text()), now.hour, now.minute)));
    // The central notice is checked at each tick, and the window is redrawn only when its text has
    // changed.
    const std::string central = m_till.centralNotice;
    m_till.checkCentral();
    if (m_till.centralNotice != central) refresh();
    if (now.minute != m_queueCheckedMinute) {
        // Noted before the checks, so that one that throws is tried again in the next minute and
        // not at the next tick. The comparison is with the last minute seen and not with an
        // elapsed time, so the first check can come less than a minute after the previous one.
        m_queueCheckedMinute = now.minute;
        const std::string before = m_till.eetWarning + m_till.mailNotice;
        m_till.checkEetQueue();
        m_till.checkWaitingMails();
        if (m_till.eetWarning + m_till.mailNotice != before) refresh();
    }
}

void TForm2::Konec1Click() {
    m_budicek->stop();
    m_navigation.requestEnd();
    // hide() sends no close event, so closeEvent() does not request the end a second time.
    hide();
}

void TForm2::Oaplikaci1Click() {
    m_navigation.showAbout();
    hide();
}

// The program's own manual, read inside it; a shop's own Manual.pdf has an entry of its own.
void TForm2::Npovda2Click() {
    openScreen(m_navigation.window(TillNavigation::Window::Manual));
}

bool TForm2::shopManualExists() const {
    std::error_code ec;
    // With the error code overload a path that cannot be examined counts as no manual instead of
    // throwing.
    return std::filesystem::is_regular_file(m_dataDir.file("Manual.pdf"), ec);
}

void TForm2::openShopManual() {
    // Without the file nothing happens: no viewer is started to complain about a missing file.
    if (shopManualExists()) m_shell.openDocument(m_dataDir.file("Manual.pdf").string());
}

void TForm2::HTMlLabelBralixClick() {
    m_shell.openDocument(m_settings.deployment().supportWeb);
}

void TForm2::openScreen(QWidget* screen) {
    // Without a screen the till stays visible; hiding it first would leave the cashier with no
    // window. When the till is shown again, showEvent() renews the layout, calls FormShow() and
    // takes the keyboard back.
    if (!screen) return;
    hide();
    screen->show();
    screen->raise();
}

} // namespace valmorka
