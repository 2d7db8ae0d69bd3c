/*
 * Drives the warehouse form with simulated mouse and key events, then checks what its widgets show
 * and what it writes to the card and category files. SetUp starts the application and fetches the
 * form; a test that needs cards, categories or code history writes them before form->show(),
 * because showing is what fills the lists. The literals here are UTF-8 while those files are
 * CP1250 with CRLF line ends, so the helpers convert in both directions. Answers, inputs and
 * colours for dialogs are queued in f.t.dialogs ahead of the click or key that asks for them.
 */
#include "screens/screen_fixture.h"
#include "stock/tform5.h"
#include "store/encoding.h"
#include "till/tform2.h"
#include "ui/touch_button.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

namespace {

QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

// Keyboard input of any text, letters with diacritics included.
void typeText(QWidget* widget, const QString& text) {
    // The character travels as the text of the event under Qt::Key_unknown, since a letter such as
    // "Č" needs no key code for a line edit to insert it. The text goes in at the cursor; nothing
    // already in the field is removed.
    for (const QChar c : text) {
        QTest::sendKeyEvent(QTest::Press, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QTest::sendKeyEvent(QTest::Release, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

struct WarehouseScreen : ::testing::Test {
    ScreenFixture f;
    TForm5* form = nullptr;

    void SetUp() override {
        f.make();
        f.startUp();
        form = f.screens->form5();
        // Forgets whatever start-up recorded, so that a check such as shown.size() == 1 counts the
        // dialogs of the test alone.
        f.t.dialogs.shown.clear();
    }
    // Adds the [Global] header itself, so keys holds just the lines below it, with their own CRLF:
    // card("1", "Cena=3\r\n") stores "[Global]\r\nCena=3\r\n" in SkladoveKarty/1.dat.
    void card(const std::string& code, const std::string& keys) {
        writeBytes(f.t.file("SkladoveKarty/" + code + ".dat"), utf8ToCp1250("[Global]\r\n" + keys));
    }
    // No header here: a category file is a bare list of card codes, one to a line, and their order
    // is the order on the screen.
    void category(const std::string& name, const std::string& lines) {
        writeBytes(f.t.file("Kategorie/" + name + ".dat"), utf8ToCp1250(lines));
    }
    std::string cardText(const std::string& code) {
        return cp1250ToUtf8(readBytes(f.t.file("SkladoveKarty/" + code + ".dat")));
    }
    // Finds a widget by object name and type; a wrong name or a wrong type both give null. The
    // check is an EXPECT because a gtest ASSERT can't be used in a function that returns a value,
    // so the caller still gets the null.
    template <typename T = QWidget> T* w(const char* name) {
        T* widget = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(widget, nullptr) << name;
        return widget;
    }
    QListWidget* list(const char* name) { return w<QListWidget>(name); }
    TouchButton* button(const char* name) { return w<TouchButton>(name); }
    QStringList items(const char* name) {
        QStringList out;
        for (int i = 0; i < list(name)->count(); ++i)
            out << list(name)->item(i)->text();
        return out;
    }
    // Item views take mouse events on their viewport, and visualItemRect() is in viewport
    // coordinates too. The row must exist, and the form must be shown for the rectangle to mean
    // anything.
    void clickItem(const char* name, int row) {
        QListWidget* l = list(name);
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, l->visualItemRect(l->item(row)).center());
    }
    void doubleClickItem(const char* name, int row) {
        QListWidget* l = list(name);
        // Worked out once, before the first click, so that both events land on the same spot even
        // if the handler of the first one rebuilds the list.
        const QPoint at = l->visualItemRect(l->item(row)).center();
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(l->viewport(), Qt::LeftButton, {}, at);
    }
    void click(const char* name) { QTest::mouseClick(button(name), Qt::LeftButton); }
    QString text(const char* name) { return w<QLineEdit>(name)->text(); }
    void type(const char* name, const QString& text) {
        QLineEdit* edit = w<QLineEdit>(name);
        // With the old text selected, the first character typed replaces it: "0,00" becomes
        // "49,90" rather than a mix of the two.
        edit->selectAll();
        typeText(edit, text);
    }
    // The code is typed into the line edit inside the combo box. lineEdit() is null unless the
    // combo box is editable, so these tests depend on it staying so.
    QLineEdit* codeField() { return w<QComboBox>("EAN")->lineEdit(); }
    int page() { return w<QTabWidget>("PageControl1")->currentIndex(); }
};

TEST_F(WarehouseScreen, HasTheWindowPagesButtonsAndFieldsOfTheWarehouse) {
    EXPECT_EQ(form->windowTitle(), u("Sklad"));
    EXPECT_EQ(form->size(), QSize(921, 686));
    auto* pages = w<QTabWidget>("PageControl1");
    EXPECT_EQ(pages->tabText(0), u("Nastavení Kategorií"));
    EXPECT_EQ(pages->tabText(1), u("Skladové Karty"));
    EXPECT_EQ(pages->currentIndex(), 0);

    struct Button {
        const char* name;
        const char* text;
        QColor face;
    };
    // The colour goes with the kind of action: green adds or saves, orange renames or edits, red
    // deletes, blue moves.
    const QColor green(0x2E, 0x9E, 0x44), orange(0xF0, 0x8A, 0x00), red(0xD0, 0x24, 0x24),
        blue(0x1F, 0x5F, 0xD6);
    for (const Button& b :
         {Button{"PrejmenovatKategoriiBut", "Přejmenovat kategorii", orange},
          Button{"PridatKategoriiBut", "Přidat", green}, Button{"SmazatKategoriiBut", "Smazat", red},
          Button{"UpravitBut", "Upravit", orange}, Button{"SmazatZboziZKatBut", "Smazat", red},
          Button{"ZmenaPoziceLeft", "<", blue}, Button{"ZmenaPoziceRight", ">", blue},
          Button{"PridatZboziDoKatBut", "Přidat", green}, Button{"PridatNovyEAN", "Přidat", green},
          Button{"SmazatEAN", "Smazat", red}, Button{"ZaplacenoBut", "Uložit změny", green}}) {
        TouchButton* tb = button(b.name);
        // Ends the test here, as the lines below dereference the pointer.
        ASSERT_NE(tb, nullptr);
        EXPECT_EQ(tb->text(), u(b.text)) << b.name;
        EXPECT_EQ(tb->faceColour(), b.face) << b.name;
        EXPECT_GE(tb->minimumHeight(), 48) << b.name;
    }
    EXPECT_FALSE(button("ZmenaPoziceLeft")->isEnabled());
    EXPECT_FALSE(button("ZmenaPoziceRight")->isEnabled());
    EXPECT_EQ(text("CenaPolozky"), u("0,00"));
    EXPECT_EQ(text("DefaultKusu"), u("1,00"));
    EXPECT_EQ(text("Skladem"), u("1,00"));
    EXPECT_EQ(w<QLineEdit>("Jmeno")->placeholderText(), u("zde zadejte pojmenování produktu"));
    EXPECT_EQ(w<QLineEdit>("CenaPolozky")->placeholderText(), u("zde zadejte cenu"));
    EXPECT_EQ(w<QCheckBox>("PozadovatMnozstvi")->text(), u("Požadovat zadání množství"));
    EXPECT_EQ(w("BarvaTlacitka")->size(), QSize(50, 50));
    EXPECT_EQ(w("BarvaTextu")->size(), QSize(50, 50));
    EXPECT_EQ(button("NahledBut")->faceColour(), QColor(0, 0, 0xFF));
    EXPECT_EQ(button("NahledBut")->textColour(), QColor(Qt::white));
    auto* rates = w<QComboBox>("DPHSazbaPolozky");
    ASSERT_EQ(rates->count(), 5);
    EXPECT_EQ(rates->itemText(1), u("21"));
    auto* units = w<QComboBox>("JednotkaProdej");
    // isVisibleTo(form) answers as if the form were on the screen; this test has not shown it yet,
    // and isVisible() is false for children of a hidden window.
    EXPECT_FALSE(units->isVisibleTo(form));
    EXPECT_EQ(units->count(), 9);

    // The layout holds from a small touch screen to a maximised full-HD one.
    for (const QSize size : {QSize(1024, 768), QSize(1920, 1050), QSize(921, 686)}) {
        form->resize(size);
        form->show();
        // Lets the pending resize and layout events run; without it the rectangles below could
        // still be those of the previous size.
        QApplication::processEvents();
        for (QWidget* child : form->findChildren<QWidget*>()) {
            // Widgets on the tab page that is not in front count as not visible, so the check
            // covers the open page.
            if (!child->isVisible() || child->objectName().isEmpty()) continue;
            // A child's own position is relative to its direct parent, so its corner is mapped to
            // the form before the two rectangles are compared.
            const QRect r(child->mapTo(form, QPoint(0, 0)), child->size());
            EXPECT_TRUE(form->rect().contains(r))
                << child->objectName().toStdString() << " at " << size.width();
        }
    }
}

TEST_F(WarehouseScreen, ShowingFillsTheListsAndClosingReturnsToTheTill) {
    card("2", "Jmeno=Rohlík\r\n");
    card("1", "Cena=3\r\n");
    category("Pečivo", "2\r\n");
    category("Ovoce", "");
    f.t.history.add(kCodeHistorySection, kCodeHistoryKey, "111");
    f.t.history.add(kCodeHistorySection, kCodeHistoryKey, "222");
    // The till has to be hidden first, or the last check would hold even if closing the warehouse
    // did nothing.
    f.screens->form2()->hide();
    form->show();
    // Pečivo was written first but Ovoce is listed first: the order is by name, not by creation.
    // Below, card 1 has no Jmeno and gets the substitute "beze jména".
    EXPECT_EQ(items("Kategorie"), (QStringList{u("Ovoce"), u("Pečivo")}));
    EXPECT_EQ(items("Zbozi"), (QStringList{u("beze jména"), u("Rohlík")}));
    EXPECT_EQ(items("ZboziProPridani"), items("Zbozi"));
    EXPECT_EQ(w<QLabel>("Mena")->text(), u("Kč"));
    auto* code = w<QComboBox>("EAN");
    ASSERT_EQ(code->count(), 2);
    // The newest code comes first: 111 was added before 222, so 222 is row 0.
    EXPECT_EQ(code->itemText(0), u("222"));
    auto* presets = w<QComboBox>("KategorieVyber");
    // Two categories and the "-" entry ahead of them make three.
    ASSERT_EQ(presets->count(), 3);
    EXPECT_EQ(presets->itemText(0), u("-"));

    form->close();
    EXPECT_FALSE(form->isVisible());
    EXPECT_TRUE(f.screens->form2()->isVisible());
}

TEST_F(WarehouseScreen, ACardIsCreatedEditedAndSavedThroughTheWidgets) {
    category("Pečivo", "");
    form->show();
    w<QTabWidget>("PageControl1")->setCurrentIndex(1);

    f.t.dialogs.answers = {ButtonYes};
    typeText(codeField(), u("Čaj"));
    // No card "Čaj" exists yet, and the field shows that by its red background before Return
    // offers to create one.
    EXPECT_EQ(codeField()->palette().color(QPalette::Base), QColor(Qt::red));
    QTest::keyClick(codeField(), Qt::Key_Return);
    ASSERT_EQ(f.t.dialogs.shown.size(), 1u) << f.t.dialogs.texts().back();
    EXPECT_EQ(cardText("Čaj"), "[Global]\r\nJmeno=Čaj\r\n");
    EXPECT_EQ(items("Zbozi"), QStringList{u("Čaj")});
    EXPECT_EQ(text("Jmeno"), u("Čaj"));
    EXPECT_EQ(button("NahledBut")->text(), u("Čaj"));
    EXPECT_EQ(w<QComboBox>("EAN")->itemText(0), u("Čaj"));

    type("Jmeno", u("Čaj zelený"));
    EXPECT_EQ(button("NahledBut")->text(), u("Čaj zelený"));
    type("CenaPolozky", u("49,90"));
    EXPECT_EQ(button("NahledBut")->badge(), u("49,90Kč"));
    type("Skladem", u("12"));
    // Taken in the order of the two clicks below: the first colour goes to the button's face, the
    // second to its text.
    f.t.dialogs.colours = {rgb(0xFF, 0x80, 0x00), rgb(0, 0, 0)};
    QTest::mouseClick(w<QPushButton>("BarvaTlacitka"), Qt::LeftButton);
    QTest::mouseClick(w<QPushButton>("BarvaTextu"), Qt::LeftButton);
    EXPECT_EQ(button("NahledBut")->faceColour(), QColor(0xFF, 0x80, 0x00));
    EXPECT_EQ(button("NahledBut")->textColour(), QColor(Qt::black));
    auto* rates = w<QComboBox>("DPHSazbaPolozky");
    rates->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice made by the user,
    // so the test emits it to reach the form's handler. The same holds for the category below.
    Q_EMIT rates->activated(1);
    QTest::mouseClick(w<QCheckBox>("PozadovatMnozstvi"), Qt::LeftButton);
    auto* preset = w<QComboBox>("KategorieVyber");
    preset->setCurrentIndex(preset->findText(u("Pečivo")));
    Q_EMIT preset->activated(preset->currentIndex());

    click("ZaplacenoBut");
    // Compares the whole file, so the order of keys matters as well. Numbers are stored without
    // trailing zeros (49,90 as 49,9 and 1,00 as 1), and the rate is stored counting from one:
    // index 1 becomes SazbaDPH=2.
    EXPECT_EQ(
        cardText("Čaj"),
        "[Global]\r\nJmeno=Čaj zelený\r\nCena=49,9\r\nDefaultKusu=1\r\nSazbaDPH=2\r\nPismo=000000\r\n"
        "Barva=FF8000\r\nSkladem=12\r\nJednotka=ks\r\nPozadovatMnozstvi=1\r\nKategorieVyber=Pečivo\r\n");
    EXPECT_EQ(items("Zbozi"), QStringList{u("Čaj zelený")});
    // This list holds codes, not names, so it still says "Čaj" after the card was renamed to "Čaj
    // zelený". The category file below likewise gets the code.
    EXPECT_EQ(items("KatPomocny"), QStringList{u("Čaj")});
    EXPECT_EQ(text("CenaPolozky"), u("49,90")); // the editor keeps what was typed
    EXPECT_EQ(cp1250ToUtf8(readBytes(f.t.file("Kategorie/Pečivo.dat"))), "Čaj\r\n");
    EXPECT_EQ(f.t.dialogs.texts().size(), 1u) << f.t.dialogs.texts().back();
}

TEST_F(WarehouseScreen, TheCategoryPageMovesAndOpensGoods) {
    card("1", "Jmeno=Jedna\r\nCena=10\r\n");
    card("2", "Jmeno=Dva\r\n");
    // The middle code has no card; it keeps its row under a substitute text, so rows and file
    // lines stay in step.
    category("K", "1\r\nchybí\r\n2\r\n");
    form->show();
    clickItem("Kategorie", 0);
    EXPECT_EQ(items("ZboziKategorie"), (QStringList{u("Jedna"), u("zboží bez skladové karty"), u("Dva")}));
    EXPECT_FALSE(button("ZmenaPoziceLeft")->isEnabled());

    clickItem("ZboziKategorie", 0);
    EXPECT_FALSE(button("ZmenaPoziceLeft")->isEnabled());
    EXPECT_TRUE(button("ZmenaPoziceRight")->isEnabled());
    click("ZmenaPoziceRight");
    // The move is written to the file at once, with no save: 1, chybí, 2 becomes chybí, 1, 2. The
    // selection follows the goods to row 1, the middle of three, where both directions are open.
    EXPECT_EQ(cp1250ToUtf8(readBytes(f.t.file("Kategorie/K.dat"))), "chybí\r\n1\r\n2\r\n");
    EXPECT_EQ(list("ZboziKategorie")->currentRow(), 1);
    EXPECT_TRUE(button("ZmenaPoziceLeft")->isEnabled() && button("ZmenaPoziceRight")->isEnabled());

    // Both cards are already in K, so whichever one this row holds is added a second time: a
    // category accepts duplicates, and three rows become four.
    clickItem("ZboziProPridani", 1);
    click("PridatZboziDoKatBut");
    EXPECT_EQ(items("ZboziKategorie").size(), 4);

    // Row 1 is card 1 since the move above, hence the code "1" and the price 10,00 expected on the
    // card page.
    doubleClickItem("ZboziKategorie", 1);
    EXPECT_EQ(page(), 1);
    EXPECT_EQ(codeField()->text(), u("1"));
    EXPECT_EQ(text("CenaPolozky"), u("10,00"));

    w<QTabWidget>("PageControl1")->setCurrentIndex(0);
    f.t.dialogs.inputs = {u("Zelenina").toStdString()};
    click("PridatKategoriiBut");
    EXPECT_EQ(items("Kategorie"), (QStringList{u("K"), u("Zelenina")}));
    EXPECT_TRUE(items("ZboziKategorie").isEmpty());

    clickItem("Kategorie", 1);
    f.t.dialogs.answers = {ButtonYes};
    click("SmazatKategoriiBut");
    EXPECT_EQ(items("Kategorie"), QStringList{u("K")});
    EXPECT_FALSE(std::filesystem::exists(f.t.file("Kategorie/Zelenina.dat")));
}

TEST_F(WarehouseScreen, ACodeChosenFromTheHistoryLoadsItsCardButLeavingTheFieldDoesNot) {
    card("111", "Jmeno=Jedna\r\n");
    card("222", "Jmeno=Dva\r\n");
    f.t.history.add(kCodeHistorySection, kCodeHistoryKey, "111");
    f.t.history.add(kCodeHistorySection, kCodeHistoryKey, "222");
    form->show();
    w<QTabWidget>("PageControl1")->setCurrentIndex(1);
    auto* code = w<QComboBox>("EAN");

    // Typed text that happens to match an entry is not a choice.
    form->activateWindow();
    // Qt delivers focus changes to widgets of the active window, and the test is about what
    // leaving the code field sets off.
    ASSERT_TRUE(QTest::qWaitForWindowActive(form));
    codeField()->setFocus();
    QTest::keyClicks(codeField(), QStringLiteral("111"));
    w<QLineEdit>("Jmeno")->setFocus();
    QApplication::processEvents();
    EXPECT_EQ(text("Jmeno"), QString());

    code->showPopup();
    QAbstractItemView* view = code->view();
    QTRY_VERIFY(view->isVisible());
    // Row 1 is 111, the older entry, because the list starts with the newest. Choosing it loads
    // its card and brings the code to the top, as checked below.
    const QRect second = view->visualRect(view->model()->index(1, 0));
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(codeField()->text(), u("111"));
    EXPECT_EQ(text("Jmeno"), u("Jedna"));
    EXPECT_EQ(code->itemText(0), u("111"));
    EXPECT_TRUE(f.t.dialogs.shown.empty());
}

TEST_F(WarehouseScreen, TheRateListIsRefilledAtEveryConfigurationLoad) {
    card("1", "SazbaDPH=2\r\n");
    form->show();
    w<QTabWidget>("PageControl1")->setCurrentIndex(1);
    clickItem("Zbozi", 0);
    auto* rates = w<QComboBox>("DPHSazbaPolozky");
    EXPECT_EQ(rates->currentIndex(), 1);
    writeBytes(f.t.file("Valmorka.cfg"), "[Global]\r\nDPHSazba1=10\r\nDPHSazba2=12\r\n");
    // Nothing is done on the form: loading the settings alone must refill the list. The position
    // is kept, so index 1 now reads 12.
    f.t->settings.load(f.t.printer);
    EXPECT_EQ(rates->itemText(0), u("10"));
    EXPECT_EQ(rates->itemText(1), u("12"));
    EXPECT_EQ(rates->currentIndex(), 1);
}

TEST_F(WarehouseScreen, AnUnreadableColourIsLoggedAndTheCardStillShown) {
    // "GGHHII" is not hexadecimal. The name and the stock are valid and must still reach their
    // fields.
    card("1", "Jmeno=Vadná\r\nPismo=GGHHII\r\nSkladem=5\r\n");
    form->show();
    w<QTabWidget>("PageControl1")->setCurrentIndex(1);
    clickItem("Zbozi", 0);
    EXPECT_EQ(text("Jmeno"), u("Vadná"));
    EXPECT_EQ(text("Skladem"), u("5,00"));
    // The log is UTF-16 and is converted before the search. Its file name carries the day, so it
    // depends on the date the fixture runs under.
    const std::string log = utf16ToUtf8(readBytes(f.t.file("Logs/2017.03.01_errors.log")), false);
    EXPECT_NE(log.find("EConvertError"), std::string::npos) << log;
    // The error is logged against the list whose click started the loading, not against a colour
    // widget.
    EXPECT_NE(log.find("SkladoveKarty.PanelKarty.Zbozi Component ClassName: QListWidget"), std::string::npos)
        << log;
}

} // namespace
