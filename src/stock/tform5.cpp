/*
 * Puts a warehouse model on screen as a touch window with two tabs, one for categories and their
 * goods, one for stock cards. User events go through handlers that pass a row or text to
 * m_warehouse, mostly inside run, which then calls showState to copy the model back into the
 * widgets with their signals blocked. Typing into the card's fields goes straight into the model
 * and redraws at most the colours and the preview. Long lists are refilled only for parts that the
 * model's change notifications have marked in m_stale. The widgets must be built before the rates
 * are loaded, events connected and state shown, as the constructor does.
 */
#include "stock/tform5.h"

#include "settings/settings.h"
#include "stock/stock_card.h"
#include "ui/qt_guard.h"
#include "ui/qt_text.h"
#include "ui/screen_area.h"
#include "ui/touch_button.h"
#include "ui/touch_field.h"
#include "ui/touch_style.h"
#include "ui/window_close.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QScreen>
#include <QScrollArea>
#include <QScroller>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QVBoxLayout>

#include <utility>

namespace valmorka {

namespace {

// Button faces follow the kind of action: green adds or saves, orange renames or edits, red
// deletes, blue moves an item or fetches the central price list.
const QColor kGreen(0x2E, 0x9E, 0x44);
const QColor kOrange(0xF0, 0x8A, 0x00);
const QColor kRed(0xD0, 0x24, 0x24);
const QColor kBlue(0x1F, 0x5F, 0xD6);
// Both heights are minimums in pixels, chosen for fingers; a layout may give a widget more.
constexpr int kFieldHeight = 44;
constexpr int kButtonHeight = 52;
// Upper limit for the entries showCodeHistory puts into the drop-down of the code field.
constexpr int kShownHistory = 50;

QColor toQColor(Colour c) {
    return {redOf(c), greenOf(c), blueOf(c)};
}

// Makes a button without a parent. It gets one, and with it an owner, when the layout holding it
// is installed on a widget, so each button made here has to end up in a layout. The width
// stretches with the column while the height stays fixed.
TouchButton* touchButton(const char* name, const QString& text, const QColor& face) {
    auto* b = new TouchButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setFaceColour(face);
    b->setMinimumHeight(kButtonHeight);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    return b;
}

// Makes a list that scrolls by dragging a finger. Uniform item sizes let the view measure one row
// instead of all of them, which keeps long card lists quick but requires every row to have the
// same height. Scrolling by pixel is what makes the drag smooth; by item it would jump a row at a
// time.
QListWidget* listBox(const char* name) {
    auto* list = new QListWidget;
    list->setObjectName(QString::fromLatin1(name));
    list->setUniformItemSizes(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    QScroller::grabGesture(list->viewport(), QScroller::TouchGesture);
    return list;
}

QLineEdit* lineEdit(const char* name, const QString& text, const QString& hint) {
    auto* edit = new QLineEdit(text);
    edit->setObjectName(QString::fromLatin1(name));
    edit->setPlaceholderText(hint);
    edit->setMinimumHeight(kFieldHeight);
    return edit;
}

QComboBox* comboBox(const char* name) {
    auto* combo = new QComboBox;
    combo->setObjectName(QString::fromLatin1(name));
    combo->setMinimumHeight(kFieldHeight);
    return combo;
}

QLabel* caption(const QString& text) {
    return new QLabel(text);
}

QGroupBox* panel(const char* name, const QString& title) {
    auto* box = new QGroupBox(title);
    box->setObjectName(QString::fromLatin1(name));
    return box;
}

// Separate from fillList so that showState can convert a long list once and give it to two
// widgets.
QStringList listItems(const std::vector<std::string>& entries) {
    QStringList items;
    items.reserve(static_cast<qsizetype>(entries.size()));
    for (const auto& e : entries)
        items << qs(e);
    return items;
}

// Clearing drops the current row as well, so the caller has to set it again. It also emits row
// changes, which is why showState blocks the list's signals before coming here.
void fillList(QListWidget* list, const QStringList& items) {
    list->clear();
    list->addItems(items);
}

void fillList(QListWidget* list, const std::vector<std::string>& entries) {
    fillList(list, listItems(entries));
}

// setText moves the cursor to the end and drops the selection and the undo history. As showState
// runs after nearly every operation, an equal text is left alone to keep the user's place in the
// field.
void setTextIfDifferent(QLineEdit* edit, const std::string& text) {
    const QString t = qs(text);
    if (edit->text() != t) edit->setText(t);
}

// A style sheet is used because many native styles ignore a palette colour on a push button.
// QColor::name gives the form the sheet needs: red 240, green 138, blue 0 becomes #f08a00.
void showSquare(QPushButton* square, Colour colour) {
    square->setStyleSheet(QStringLiteral("QPushButton { background-color: %1; border: 2px solid #404040; "
                                         "border-radius: 4px; }")
                              .arg(toQColor(colour).name()));
}

// The code field. QComboBox also reports "activated" when the typed text merely matches an entry as
// the field loses focus; only a choice from the drop-down is a choice.
class CodeField : public QComboBox {
public:
    // Reads and clears the flag in one step, so one closing of the drop-down accounts for one
    // "activated" at most.
    bool takeChoice() { return std::exchange(m_chosen, false); }
    void showPopup() override {
        m_chosen = false;
        QComboBox::showPopup();
    }
    // The flag is set before the base class closes the list, so an "activated" that follows the
    // closing finds it set.
    void hidePopup() override {
        m_chosen = true;
        QComboBox::hidePopup();
    }
    // Called on typing: once the text is edited by hand, an earlier use of the drop-down must not
    // make a later match count as a choice.
    void forgetChoice() { m_chosen = false; }

private:
    bool m_chosen = false;
};

} // namespace

// Builds the whole form once; showEvent refreshes it each time it appears. The callback `closed`
// may be empty, which closeEvent checks.
TForm5::TForm5(const DataDir& dataDir, const Settings& settings, Dialogs& dialogs, History& history,
               std::function<void()> closed)
    : m_closed(std::move(closed)), m_settings(settings), m_warehouse(dataDir, settings, dialogs, history) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Sklad"));
    resize(921, 686);
    // Smaller screens scroll the pages (see scrollable) rather than lose the window's edges.
    setMinimumSize(480, 360);
    // Style sheets write the :: of a C++ namespace as --, so valmorka--TouchButton selects
    // valmorka::TouchButton. Scroll bar, tabs and check boxes get 44 pixels to be easy to hit with
    // a finger.
    setStyleSheet(QStringLiteral("QWidget { font-size: 16px; }"
                                 "valmorka--TouchButton { font-size: 17px; font-weight: bold; }"
                                 "QListWidget { font-size: 17px; }"
                                 "QListWidget::item { padding: 0px 6px; }"
                                 "QListWidget::item:selected { background: #1F5FD6; color: white; }"
                                 "QScrollBar:vertical { width: 44px; }"
                                 "QGroupBox { font-weight: bold; }"
                                 "QTabBar::tab { min-height: 44px; min-width: 200px; font-size: 17px; }"
                                 "QCheckBox { min-height: 44px; }"
                                 "QCheckBox::indicator { width: 32px; height: 32px; }"));

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("PageControl1"));
    auto* categories = new QWidget;
    categories->setObjectName(QStringLiteral("NastaveniKategorii"));
    auto* cards = new QWidget;
    cards->setObjectName(QStringLiteral("SkladoveKarty"));
    // The order of the two addTab calls fixes the page numbers: 0 is the categories, 1 the cards.
    // connectEvents and showState rely on these numbers.
    m_pages->addTab(scrollable(categories), QStringLiteral("Nastavení Kategorií"));
    m_pages->addTab(scrollable(cards), QStringLiteral("Skladové Karty"));
    // Beside the tabs, where it costs no height. The tab widget sizes a corner by its size hint, which a
    // layout around the button raises to the button's minimum.
    auto* corner = new QWidget;
    auto* cornerLayout = new QHBoxLayout(corner);
    cornerLayout->setContentsMargins(0, 0, 0, 0);
    m_centralBut = touchButton("CenikZCentralyBut", QStringLiteral("Ceník z centrály"), kBlue);
    m_centralBut->setMinimumSize(180, 44);
    // Stays hidden until showEvent finds that there is something to fetch from; a hidden widget
    // takes no room in the layout.
    m_centralBut->hide();
    cornerLayout->addWidget(m_centralBut);
    TouchButton* close = closeButton(*this);
    close->setMinimumSize(150, 44);
    cornerLayout->addWidget(close);
    m_pages->setCornerWidget(corner, Qt::TopRightCorner);
    closeOnEscape(*this);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(m_pages);
    buildCategoriesPage(categories);
    buildCardsPage(cards);

    // Needs the rate box made by buildCardsPage, and must precede showState, which selects a rate
    // by index and can only select an entry that exists.
    reloadRates();
    connectEvents();
    // The rate list follows every load of the configuration.
    m_ratesShown = settings.changes.subscribe([this](Changes::Parts) { reloadRates(); });
    // A notification only adds its bits to m_stale; the lists are refilled by the next showState.
    // Several changes within one operation therefore cost one refill.
    m_listsShown = m_warehouse.changes.subscribe([this](Changes::Parts parts) { m_stale |= parts; });
    showState();
    // These calls come last, when the form already has all its widgets.
    makeTouchFriendly(this);
    attachTouchKeyboards(this);
    keepOnScreen(*this);
}

// Lays out the category list on the left and the goods on the right in the ratio 2 to 3. On the
// right, the upper list holds the goods of the category, the lower one the goods that can be
// added, and the add button sits between them.
void TForm5::buildCategoriesPage(QWidget* page) {
    auto* left = panel("PanelKategorie", QStringLiteral("Všechny kategorie:"));
    m_PrejmenovatKategoriiBut =
        touchButton("PrejmenovatKategoriiBut", QStringLiteral("Přejmenovat kategorii"), kOrange);
    m_PridatKategoriiBut = touchButton("PridatKategoriiBut", QStringLiteral("Přidat"), kGreen);
    m_SmazatKategoriiBut = touchButton("SmazatKategoriiBut", QStringLiteral("Smazat"), kRed);
    m_Kategorie = listBox("Kategorie");
    auto* leftLayout = new QVBoxLayout(left);
    leftLayout->addWidget(m_PrejmenovatKategoriiBut);
    auto* addRemove = new QHBoxLayout;
    addRemove->addWidget(m_PridatKategoriiBut);
    addRemove->addWidget(m_SmazatKategoriiBut);
    leftLayout->addLayout(addRemove);
    leftLayout->addWidget(m_Kategorie, 1);

    auto* right = panel("PanelPrirazeneZbozi", QStringLiteral("Přiřazené zboží:"));
    m_UpravitBut = touchButton("UpravitBut", QStringLiteral("Upravit"), kOrange);
    m_SmazatZboziZKatBut = touchButton("SmazatZboziZKatBut", QStringLiteral("Smazat"), kRed);
    m_ZmenaPoziceLeft = touchButton("ZmenaPoziceLeft", QStringLiteral("<"), kBlue);
    m_ZmenaPoziceRight = touchButton("ZmenaPoziceRight", QStringLiteral(">"), kBlue);
    m_ZboziKategorie = listBox("ZboziKategorie");
    m_PridatZboziDoKatBut = touchButton("PridatZboziDoKatBut", QStringLiteral("Přidat"), kGreen);
    m_ZboziProPridani = listBox("ZboziProPridani");
    auto* rightLayout = new QVBoxLayout(right);
    auto* tools = new QHBoxLayout;
    tools->addWidget(m_UpravitBut, 2);
    tools->addWidget(m_SmazatZboziZKatBut, 2);
    tools->addWidget(m_ZmenaPoziceLeft, 1);
    tools->addWidget(m_ZmenaPoziceRight, 1);
    rightLayout->addLayout(tools);
    rightLayout->addWidget(m_ZboziKategorie, 1);
    rightLayout->addWidget(m_PridatZboziDoKatBut);
    rightLayout->addWidget(m_ZboziProPridani, 1);

    auto* layout = new QHBoxLayout(page);
    layout->addWidget(left, 2);
    layout->addWidget(right, 3);
}

// Lays out the code field and the list of cards on the left, the card editor on the right. Widgets
// put into leftColumn have no parent until that column is added to the page's layout at the end.
void TForm5::buildCardsPage(QWidget* page) {
    auto* codePanel = panel("PanelEAN", QStringLiteral("EAN / PLU:"));
    // m_EAN has to remain a CodeField: connectEvents casts it back with static_cast, which checks
    // nothing at run time.
    m_EAN = new CodeField;
    m_EAN->setObjectName(QStringLiteral("EAN"));
    m_EAN->setEditable(true);
    // Without this, Enter in an editable combo box would add the typed text as an entry; the
    // entries come from showCodeHistory alone.
    m_EAN->setInsertPolicy(QComboBox::NoInsert);
    // A scanner types fast and ends with Enter: completing from the history would change its code.
    m_EAN->setCompleter(nullptr);
    m_EAN->setMinimumHeight(kButtonHeight);
    m_PridatNovyEAN = touchButton("PridatNovyEAN", QStringLiteral("Přidat"), kGreen);
    m_SmazatEAN = touchButton("SmazatEAN", QStringLiteral("Smazat"), kRed);
    auto* codeLayout = new QVBoxLayout(codePanel);
    codeLayout->addWidget(m_EAN);
    auto* codeButtons = new QHBoxLayout;
    codeButtons->addWidget(m_PridatNovyEAN);
    codeButtons->addWidget(m_SmazatEAN);
    codeLayout->addLayout(codeButtons);

    auto* cardsPanel = panel("PanelKarty", QStringLiteral("Všechny karty:"));
    m_Zbozi = listBox("Zbozi");
    auto* cardsLayout = new QVBoxLayout(cardsPanel);
    cardsLayout->addWidget(m_Zbozi);

    auto* leftColumn = new QVBoxLayout;
    leftColumn->addWidget(codePanel);
    leftColumn->addWidget(cardsPanel, 1);

    auto* editor = panel("SkladovaKarta", QStringLiteral("Skladová karta"));
    m_Jmeno = lineEdit("Jmeno", QString(), QStringLiteral("zde zadejte pojmenování produktu"));
    m_CenaPolozky = lineEdit("CenaPolozky", QStringLiteral("0,00"), QStringLiteral("zde zadejte cenu"));
    m_Mena = new QLabel;
    m_Mena->setObjectName(QStringLiteral("Mena"));
    m_DPHSazbaPolozky = comboBox("DPHSazbaPolozky");
    m_DefaultKusu = lineEdit("DefaultKusu", QStringLiteral("1,00"), QString());
    m_Skladem = lineEdit("Skladem", QStringLiteral("1,00"), QString());
    for (QLineEdit* number : {m_CenaPolozky, m_DefaultKusu, m_Skladem}) {
        number->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The hint only advises an input method which keys to offer. It does not check the text,
        // so the fields can still hold something that is not a number.
        number->setInputMethodHints(Qt::ImhFormattedNumbersOnly);
        number->setMinimumWidth(110);
        number->setMaximumWidth(260);
    }
    m_DPHSazbaPolozky->setMinimumWidth(110);
    m_DPHSazbaPolozky->setMaximumWidth(260);
    auto* unit = new QLabel(QStringLiteral("ks"));
    unit->setObjectName(QStringLiteral("JednotkaLabel"));
    m_BarvaTlacitka = new QPushButton;
    m_BarvaTlacitka->setObjectName(QStringLiteral("BarvaTlacitka"));
    m_BarvaTextu = new QPushButton;
    m_BarvaTextu->setObjectName(QStringLiteral("BarvaTextu"));
    for (QPushButton* square : {m_BarvaTlacitka, m_BarvaTextu}) {
        square->setFixedSize(50, 50);
        square->setCursor(Qt::PointingHandCursor);
        // A tap on a colour square leaves the focus where it was, for example in the field being
        // typed into.
        square->setFocusPolicy(Qt::NoFocus);
    }
    auto* preview = panel("NahledPanel", QStringLiteral(" Náhled tlačítka:"));
    m_NahledBut = new TouchButton;
    m_NahledBut->setObjectName(QStringLiteral("NahledBut"));
    m_NahledBut->setFixedSize(176, 64);
    auto* previewLayout = new QHBoxLayout(preview);
    previewLayout->addWidget(m_NahledBut, 0, Qt::AlignCenter);
    m_PozadovatMnozstvi = new QCheckBox(QStringLiteral("Požadovat zadání množství"));
    m_PozadovatMnozstvi->setObjectName(QStringLiteral("PozadovatMnozstvi"));

    auto* presetFrame = new QFrame;
    presetFrame->setObjectName(QStringLiteral("PredvolenaKategorie"));
    presetFrame->setFrameShape(QFrame::StyledPanel);
    m_KategorieVyber = comboBox("KategorieVyber");
    m_KatPomocny = listBox("KatPomocny");
    // This list only shows what the chosen category holds; its rows are not for picking.
    m_KatPomocny->setSelectionMode(QAbstractItemView::NoSelection);
    m_KatPomocny->setMinimumHeight(90);
    auto* presetLayout = new QGridLayout(presetFrame);
    presetLayout->addWidget(caption(QStringLiteral("Předvolená kategorie:")), 0, 0);
    presetLayout->addWidget(m_KategorieVyber, 1, 0, Qt::AlignTop);
    presetLayout->addWidget(caption(QStringLiteral("Zboží ve vybrané kategorii:")), 0, 1);
    presetLayout->addWidget(m_KatPomocny, 1, 1);
    presetLayout->setColumnStretch(0, 1);
    presetLayout->setColumnStretch(1, 1);

    m_ZaplacenoBut = touchButton("ZaplacenoBut", QStringLiteral("Uložit změny"), kGreen);
    m_ZaplacenoBut->setMinimumHeight(58);

    m_JednotkaProdej = comboBox("JednotkaProdej");
    m_JednotkaProdej->setEditable(true);
    for (std::string_view u : kUnits)
        m_JednotkaProdej->addItem(qs(std::string(u)));
    // The unit box is in no layout, so it is given a parent by hand to be owned by the form. The
    // explicit hide keeps it from appearing when the editor is shown. showState writes the card's
    // unit into it, but no signal of it is connected, so nothing flows back.
    m_JednotkaProdej->setParent(editor);
    m_JednotkaProdej->hide();

    // Six columns: caption, field and suffix, twice. The name, the preset frame and the save
    // button span several of them. Columns 1 and 4, with the fields, share spare width, and row 5,
    // with the preset category, takes spare height.
    auto* grid = new QGridLayout(editor);
    grid->setHorizontalSpacing(10);
    grid->addWidget(caption(QStringLiteral("Název položky:")), 0, 0);
    grid->addWidget(m_Jmeno, 0, 1, 1, 5);
    grid->addWidget(caption(QStringLiteral("Cena:")), 1, 0);
    grid->addWidget(m_CenaPolozky, 1, 1);
    grid->addWidget(m_Mena, 1, 2);
    grid->addWidget(caption(QStringLiteral("DPH sazba:")), 1, 3);
    grid->addWidget(m_DPHSazbaPolozky, 1, 4);
    grid->addWidget(caption(QStringLiteral("Prodejní množství:")), 2, 0);
    grid->addWidget(m_DefaultKusu, 2, 1);
    grid->addWidget(caption(QStringLiteral("Skladem:")), 2, 3);
    grid->addWidget(m_Skladem, 2, 4);
    grid->addWidget(unit, 2, 5);
    grid->addWidget(caption(QStringLiteral("Barva tlačítka:")), 3, 0);
    grid->addWidget(m_BarvaTlacitka, 3, 1);
    grid->addWidget(caption(QStringLiteral("Barva textu:")), 3, 3);
    grid->addWidget(m_BarvaTextu, 3, 4);
    grid->addWidget(preview, 4, 0, 1, 3);
    grid->addWidget(m_PozadovatMnozstvi, 4, 3, 1, 3);
    grid->addWidget(presetFrame, 5, 0, 1, 6);
    grid->addWidget(m_ZaplacenoBut, 6, 0, 1, 6);
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(4, 1);
    grid->setRowStretch(5, 1);

    auto* layout = new QHBoxLayout(page);
    layout->addLayout(leftColumn, 2);
    layout->addWidget(editor, 3);
}

// Connects each widget to its warehouse operation. Operations that can change what several widgets
// show go through run; handlers that only store a value in the model leave it out. Each handler
// that touches the model is wrapped in guarded with its own widget.
void TForm5::connectEvents() {
    Warehouse& w = m_warehouse;
    // Covers the buttons whose click is one warehouse call without arguments: the member function
    // pointer is kept in the handler and called on m_warehouse inside run.
    const auto click = [this](QPushButton* button, void (Warehouse::*operation)()) {
        connect(button, &QPushButton::clicked, this, guarded(button, [this, operation] {
                    run([this, operation] { (m_warehouse.*operation)(); });
                }));
    };
    click(m_PridatKategoriiBut, &Warehouse::PridatKategoriiButClick);
    click(m_PrejmenovatKategoriiBut, &Warehouse::PrejmenovatKategoriiButClick);
    click(m_SmazatKategoriiBut, &Warehouse::SmazatKategoriiButClick);
    // The edit button does the same as a double click on a row of the category's goods.
    click(m_UpravitBut, &Warehouse::ZboziKategorieDblClick);
    click(m_SmazatZboziZKatBut, &Warehouse::SmazatZboziZKatButClick);
    click(m_ZmenaPoziceLeft, &Warehouse::ZmenaPoziceLeftClick);
    click(m_ZmenaPoziceRight, &Warehouse::ZmenaPoziceRightClick);
    click(m_PridatZboziDoKatBut, &Warehouse::PridatZboziDoKatButClick);
    click(m_SmazatEAN, &Warehouse::SmazatEANClick);
    click(m_ZaplacenoBut, &Warehouse::ZaplacenoButClick);
    click(m_BarvaTlacitka, &Warehouse::BarvaTlacitkaClick);
    click(m_BarvaTextu, &Warehouse::BarvaTextuClick);
    connect(m_centralBut, &QPushButton::clicked, this, guarded(m_centralBut, [this] {
                run([this] {
                    // The cards are fetched first, so that FormShow, the same call showEvent
                    // makes, runs with the new ones in place. An empty std::function would throw
                    // when called, hence the test.
                    if (pullCentralCards) pullCentralCards();
                    m_warehouse.FormShow();
                });
            }));
    connect(m_PridatNovyEAN, &QPushButton::clicked, this, guarded(m_PridatNovyEAN, [this] {
                run([this] { m_warehouse.PridatNovyEANClick(); });
                // Reached only when the operation succeeds: run passes an exception on, and the
                // drop-down then keeps its old entries.
                showCodeHistory();
            }));

    // currentRowChanged reports moves by keyboard as well as taps, and gives -1 when no row is
    // current. Rows set by showState do not come here, as the list is blocked then; otherwise each
    // refresh would start another operation.
    connect(m_Kategorie, &QListWidget::currentRowChanged, this, guarded(m_Kategorie, [this] {
                run([this] { m_warehouse.KategorieClick(m_Kategorie->currentRow()); });
            }));
    connect(m_ZboziKategorie, &QListWidget::currentRowChanged, this, guarded(m_ZboziKategorie, [this] {
                run([this] { m_warehouse.ZboziKategorieClick(m_ZboziKategorie->currentRow()); });
            }));
    connect(m_ZboziKategorie, &QListWidget::itemDoubleClicked, this, guarded(m_ZboziKategorie, [this] {
                run([this] {
                    // The row is passed again because a double click on the row that is already
                    // current emits no row change; the operation after it then works on the row
                    // shown.
                    m_warehouse.ZboziKategorieClick(m_ZboziKategorie->currentRow());
                    m_warehouse.ZboziKategorieDblClick();
                });
            }));
    connect(m_ZboziProPridani, &QListWidget::currentRowChanged, this, guarded(m_ZboziProPridani, [this] {
                // Passes on the row without run, so merely selecting goods to add redraws nothing.
                m_warehouse.ZboziProPridaniClick(m_ZboziProPridani->currentRow());
            }));
    connect(m_ZboziProPridani, &QListWidget::itemDoubleClicked, this, guarded(m_ZboziProPridani, [this] {
                run([this] { m_warehouse.ZboziProPridaniDblClick(m_ZboziProPridani->currentRow()); });
            }));
    connect(m_Zbozi, &QListWidget::currentRowChanged, this,
            guarded(m_Zbozi, [this] { run([this] { m_warehouse.ZboziClick(m_Zbozi->currentRow()); }); }));

    auto* code = static_cast<CodeField*>(m_EAN);
    // textEdited is emitted for the user's typing only, not for text set by the program, so
    // picking an entry does not clear its own choice.
    connect(m_EAN->lineEdit(), &QLineEdit::textEdited, this, [code] { code->forgetChoice(); });
    // Fires for typing and for a picked entry. The changes made by showState and showCodeHistory
    // are blocked. Only the colours and the preview are redrawn here, not the whole form, since
    // this runs with every character of a scanned code.
    connect(m_EAN, &QComboBox::editTextChanged, this, guarded(m_EAN, [this] {
                m_warehouse.EANChange(ss(m_EAN->currentText()));
                showEditorColours();
            }));
    connect(m_EAN->lineEdit(), &QLineEdit::returnPressed, this, guarded(m_EAN, [this] {
                run([this] { m_warehouse.EANKeyPress(); });
                showCodeHistory();
            }));
    connect(m_EAN, &QComboBox::activated, this, guarded(m_EAN, [this, code] {
                // Ignores an "activated" that does not come from the drop-down, so leaving the
                // field with a text equal to an entry loads no card.
                if (!code->takeChoice()) return;
                run([this] { m_warehouse.EANSelect(ss(m_EAN->currentText())); });
                showCodeHistory();
            }));

    // textEdited rather than textChanged: showState writes into the same field, and only the
    // user's own typing may go back into the model. The same holds for the price, quantity and
    // stock fields below.
    connect(m_Jmeno, &QLineEdit::textEdited, this, guarded(m_Jmeno, [this] {
                m_warehouse.JmenoChange(ss(m_Jmeno->text()));
                showPreview();
            }));
    connect(m_CenaPolozky, &QLineEdit::textEdited, this, guarded(m_CenaPolozky, [this] {
                m_warehouse.CenaPolozkyChange(ss(m_CenaPolozky->text()));
                showPreview();
            }));
    // The text is stored just as typed and is not converted here, so a half-written number is no
    // error while the user is still typing.
    connect(m_DefaultKusu, &QLineEdit::textEdited, this,
            guarded(m_DefaultKusu, [&w, this] { w.editor.DefaultKusu = ss(m_DefaultKusu->text()); }));
    connect(m_Skladem, &QLineEdit::textEdited, this,
            guarded(m_Skladem, [&w, this] { w.editor.Skladem = ss(m_Skladem->text()); }));
    connect(m_DPHSazbaPolozky, &QComboBox::activated, this, guarded(m_DPHSazbaPolozky, [&w, this] {
                // The index counts the rates in the order of DPHSazbaItems, the order in which
                // reloadRates fills the box.
                w.editor.DPHSazbaPolozky = m_DPHSazbaPolozky->currentIndex();
            }));
    // toggled also fires when the program sets the box, which is why showState blocks it.
    connect(m_PozadovatMnozstvi, &QCheckBox::toggled, this, guarded(m_PozadovatMnozstvi, [&w, this] {
                w.editor.PozadovatMnozstvi = m_PozadovatMnozstvi->isChecked();
            }));
    connect(m_KategorieVyber, &QComboBox::activated, this, guarded(m_KategorieVyber, [this] {
                run([this] { m_warehouse.KategorieVyberChange(ss(m_KategorieVyber->currentText())); });
            }));
    // Records a tab chosen by the user so that the next showState does not switch back. Opening
    // the card page puts the focus into the code field, ready for a scan.
    connect(m_pages, &QTabWidget::currentChanged, this, guarded(m_pages, [&w, this] {
                w.page = m_pages->currentIndex() == 1 ? Warehouse::Page::SkladoveKarty
                                                      : Warehouse::Page::NastaveniKategorii;
                if (w.page == Warehouse::Page::SkladoveKarty) m_EAN->setFocus();
            }));
}

// Runs a warehouse operation and shows the result. An operation that throws may already have
// changed part of the model, so the form is refreshed in that case too before the exception goes
// on to the caller.
void TForm5::run(const std::function<void()>& operation) {
    try {
        operation();
    } catch (...) {
        showState();
        throw;
    }
    showState();
}

// Copies the whole model into the widgets. The order matters: lists are refilled before their rows
// are selected, because refilling drops the selection and a row can be selected only once it
// exists. Nothing is read from the widgets into the model here.
void TForm5::showState() {
    const Warehouse& w = m_warehouse;
    // The blockers live until the function ends, also by an exception, and then give each widget
    // back its former state. Without them, every row and text set below would call its handler and
    // start new operations.
    std::vector<QSignalBlocker> blocked;
    for (QObject* o : std::initializer_list<QObject*>{
             m_pages, m_Kategorie, m_ZboziKategorie, m_ZboziProPridani, m_Zbozi, m_KatPomocny, m_EAN, m_Jmeno,
             m_CenaPolozky, m_DPHSazbaPolozky, m_DefaultKusu, m_Skladem, m_PozadovatMnozstvi,
             m_KategorieVyber, m_JednotkaProdej})
        blocked.emplace_back(o);

    // The long lists are refilled only when they changed.
    const Changes::Parts stale = std::exchange(m_stale, 0);
    if (stale & Warehouse::kLists) {
        fillList(m_Kategorie, w.Kategorie);
        // Both lists of goods hold every card after a rebuild: converted once.
        const QStringList goods = listItems(w.Zbozi);
        fillList(m_Zbozi, goods);
        fillList(m_ZboziProPridani, w.ZboziProPridani == w.Zbozi ? goods : listItems(w.ZboziProPridani));
    }
    if (stale & Warehouse::kCategoryGoods) fillList(m_ZboziKategorie, w.ZboziKategorie);
    if (stale & Warehouse::kPresetChoices) {
        m_KategorieVyber->clear();
        for (const auto& name : w.KategorieVyberItems)
            m_KategorieVyber->addItem(qs(name));
    }
    // An index of -1 leaves the list without a current row.
    m_Kategorie->setCurrentRow(w.KategorieIndex);
    m_ZboziKategorie->setCurrentRow(w.ZboziKategorieIndex);
    m_ZboziProPridani->setCurrentRow(w.ZboziProPridaniIndex);
    m_Zbozi->setCurrentRow(w.ZboziIndex);
    fillList(m_KatPomocny, w.KatPomocny);
    m_ZmenaPoziceLeft->setEnabled(w.ZmenaPoziceLeftEnabled);
    m_ZmenaPoziceRight->setEnabled(w.ZmenaPoziceRightEnabled);
    // Must match the order of the addTab calls in the constructor.
    const int pageIndex = w.page == Warehouse::Page::SkladoveKarty ? 1 : 0;
    if (m_pages->currentIndex() != pageIndex) {
        m_pages->setCurrentIndex(pageIndex);
        // The handler of currentChanged, which sets the focus when the user changes the tab, is
        // blocked here, so it is done by hand.
        if (pageIndex == 1) m_EAN->setFocus(); // where the scanner types
    }

    const CardEditor& e = w.editor;
    // Compared first for the same reason as in setTextIfDifferent: setting an equal text would
    // move the cursor.
    if (m_EAN->currentText() != qs(e.EAN)) m_EAN->setEditText(qs(e.EAN));
    setTextIfDifferent(m_Jmeno, e.Jmeno);
    setTextIfDifferent(m_CenaPolozky, e.CenaPolozky);
    setTextIfDifferent(m_DefaultKusu, e.DefaultKusu);
    setTextIfDifferent(m_Skladem, e.Skladem);
    m_Mena->setText(qs(w.MenaLabel));
    m_DPHSazbaPolozky->setCurrentIndex(e.DPHSazbaPolozky);
    m_JednotkaProdej->setEditText(qs(e.JednotkaProdej));
    m_PozadovatMnozstvi->setChecked(e.PozadovatMnozstvi);
    // A preset category that has no file any more is still shown (and recreated by the next save).
    const int preset = m_KategorieVyber->findText(qs(e.KategorieVyber), Qt::MatchFixedString);
    m_KategorieVyber->setCurrentIndex(preset);
    m_KategorieVyber->setPlaceholderText(preset < 0 ? qs(e.KategorieVyber) : QString());
    showEditorColours();
}

// Shows the colours the model holds for the code field, the two squares and the preview. The code
// field's background is the palette's Base role, set on both the combo box and the line edit
// inside it so that the two agree.
void TForm5::showEditorColours() {
    const CardEditor& e = m_warehouse.editor;
    QPalette palette = m_EAN->lineEdit()->palette();
    palette.setColor(QPalette::Base, toQColor(e.EANColour));
    m_EAN->lineEdit()->setPalette(palette);
    m_EAN->setPalette(palette);
    showSquare(m_BarvaTlacitka, e.BarvaTlacitka);
    showSquare(m_BarvaTextu, e.BarvaTextu);
    showPreview();
}

// Draws the sample button from the unsaved editor values. The caption and the badge text come
// ready from the warehouse, so this can run with each keystroke in the name or price.
void TForm5::showPreview() {
    const Warehouse& w = m_warehouse;
    m_NahledBut->setText(qs(w.previewCaption()));
    m_NahledBut->setBadge(qs(w.previewBadge()));
    m_NahledBut->setFaceColour(toQColor(w.editor.BarvaTlacitka));
    m_NahledBut->setTextColour(toQColor(w.editor.BarvaTextu));
}

// Rebuilds the drop-down from the code history without touching what is in the field. clear also
// empties an editable box, and the first entry added may become its text, so the text is saved
// before and put back last. With the signals blocked, EANChange sees none of these passing values.
void TForm5::showCodeHistory() {
    const QSignalBlocker blocker(m_EAN);
    const QString text = m_EAN->currentText();
    m_EAN->clear();
    int shown = 0;
    for (const auto& code : m_warehouse.codeHistory()) {
        // The count is compared before it is raised: codes 1 to 50 see 0 to 49 and are added, the
        // 51st sees 50 and ends the loop.
        if (shown++ == kShownHistory) break;
        m_EAN->addItem(qs(code));
    }
    m_EAN->setEditText(text);
}

// Called by the constructor and with each change of the settings. The warehouse reloads first, as
// the box is filled from its list; clearing loses the selected rate, so it is set again from the
// editor.
void TForm5::reloadRates() {
    m_warehouse.reloadRates();
    const QSignalBlocker blocker(m_DPHSazbaPolozky);
    m_DPHSazbaPolozky->clear();
    for (const auto& rate : m_warehouse.DPHSazbaItems)
        m_DPHSazbaPolozky->addItem(qs(rate));
    m_DPHSazbaPolozky->setCurrentIndex(m_warehouse.editor.DPHSazbaPolozky);
}

// showState follows so that the widgets also give up the rows of the lists reported as changed,
// rather than keep copies the model has dropped.
void TForm5::releaseLists() {
    m_warehouse.releaseLists();
    showState();
}

// Brings the window to the front and lets the warehouse prepare its data each time the form is
// shown. A window restored after being minimised gets this event too, so FormShow can run many
// times in the life of one form. The history comes after it, as the drop-down is built from the
// warehouse.
void TForm5::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    raise();
    activateWindow();
    run([this] { m_warehouse.FormShow(); });
    showCodeHistory();
    // Needs both a function to call and a configured CentralniDB. It is decided at each showing,
    // so a changed setting takes effect the next time the form appears.
    m_centralBut->setVisible(pullCentralCards && !m_settings.values.CentralniDB.empty());
}

// The base class handles the event first; the callback is the last step, and nothing of the form
// is used after it.
void TForm5::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    if (m_closed) m_closed();
}

} // namespace valmorka
