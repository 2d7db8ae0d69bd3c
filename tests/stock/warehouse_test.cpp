/*
 * Drives the warehouse page, which edits stock cards and goods categories, through the calls its
 * handlers receive, and checks the result in the editor fields, the lists and the bytes on disk. A
 * typical test writes card or category files straight into the test system's directory, calls
 * handlers in the order a user would click, and compares what was shown and stored. Dialogs are
 * scripted: answers, typed names and colours are queued before the click that asks for them, and
 * the messages shown are collected for checking. Because files are written without the warehouse
 * knowing, its lists have to be rebuilt before an entry can be selected by index.
 */
#include "stock/stock_card_file.h"
#include "stock/warehouse.h"
#include "store/commit.h"
#include "store/encoding.h"
#include "store/errors.h"
#include "store/fault_injection.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <sys/wait.h>
#include <unistd.h>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

// White text on a blue button is what a card without readable colours of its own falls back to;
// red also marks a code with characters outside the valid set.
constexpr Colour kBlue = rgb(0, 0, 0xFF);
constexpr Colour kWhite = rgb(0xFF, 0xFF, 0xFF);
constexpr Colour kRed = rgb(0xFF, 0, 0);
constexpr Colour kOrange = rgb(0xFF, 0x80, 0x00);

struct WarehouseTest : ::testing::Test {
    TestSystem t;
    // Built from parts of t, so it has to stay declared after t: members are constructed in the
    // order of their declaration.
    Warehouse w{t->dataDir, t->settings, t.dialogs, t.history};

    // A card file as the Windows program wrote it (Windows-1250, CR LF).
    void card(const std::string& code, const std::string& keys) {
        // The section header is added here, so callers pass just the key lines, each with its own
        // CR LF. Literals are UTF-8 in the source and are converted so that diacritics reach the
        // disk in the old encoding.
        writeBytes(t.file("SkladoveKarty/" + code + ".dat"), utf8ToCp1250("[Global]\r\n" + keys));
    }
    void category(const std::string& name, const std::string& lines) {
        // A category file has no section header: it is a plain list of card codes, one to a line,
        // and an empty text makes an empty category.
        writeBytes(t.file("Kategorie/" + name + ".dat"), utf8ToCp1250(lines));
    }
    std::string cardText(const std::string& code) {
        return cp1250ToUtf8(readBytes(t.file("SkladoveKarty/" + code + ".dat")));
    }
    std::string categoryText(const std::string& name) {
        return cp1250ToUtf8(readBytes(t.file("Kategorie/" + name + ".dat")));
    }
    // Gives -1 for a missing entry, the same value the lists use for no selection, so a failed
    // lookup never selects a wrong line.
    int indexOf(const std::vector<std::string>& list, const std::string& entry) {
        const auto it = std::find(list.begin(), list.end(), entry);
        return it == list.end() ? -1 : static_cast<int>(it - list.begin());
    }
    void selectCategory(const std::string& name) {
        w.rebuildLists();
        // The lists are rebuilt first because the index is a position in the current list, and the
        // category file may have been written just before. The ASSERT leaves only this helper: the
        // test itself goes on after a failure.
        w.KategorieClick(indexOf(w.Kategorie, name));
        ASSERT_GE(w.KategorieIndex, 0) << name;
    }
};

TEST_F(WarehouseTest, ACardWithOnlyItsNameShowsTheDefaultsAndSavesAllTenKeysInOrder) {
    card("8594", "Jmeno=Chléb\r\n");
    // The later save click takes no code, so the code has to be in the editor by then.
    w.EANChange("8594");
    w.NactiKartu("8594");
    const CardEditor& e = w.editor;
    EXPECT_EQ(e.Jmeno, "Chléb");
    EXPECT_EQ(e.CenaPolozky, "0,00");
    EXPECT_EQ(e.DefaultKusu, "1,00");
    EXPECT_EQ(e.Skladem, "1,00");
    // The editor counts rate slots from 0 and the file from 1, so slot 0 here is SazbaDPH=1 in the
    // saved text below.
    EXPECT_EQ(e.DPHSazbaPolozky, 0);
    EXPECT_EQ(e.BarvaTextu, kWhite);
    EXPECT_EQ(e.BarvaTlacitka, kBlue);
    EXPECT_EQ(e.JednotkaProdej, "ks");
    EXPECT_FALSE(e.PozadovatMnozstvi);
    EXPECT_EQ(e.KategorieVyber, "-");

    w.ZaplacenoButClick();
    // The whole text is compared, which pins the order of the keys as well as their values.
    // Numbers are written in their shortest form: 1,00 in the editor becomes 1 in the file.
    EXPECT_EQ(cardText("8594"),
              "[Global]\r\nJmeno=Chléb\r\nCena=0\r\nDefaultKusu=1\r\nSazbaDPH=1\r\nPismo=FFFFFF\r\n"
              "Barva=0000FF\r\nSkladem=1\r\nJednotka=ks\r\nPozadovatMnozstvi=0\r\nKategorieVyber=-\r\n");
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST_F(WarehouseTest, MoneyFieldsShowTwoDecimalsAndLoseNoneOnSave) {
    card("1", "Jmeno=Sýr\r\nCena=32,9\r\nDefaultKusu=0,125\r\nSkladem=12,5\r\n");
    w.NactiKartu("1");
    // Two decimals are a minimum for display, not a limit: 32,9 is padded to 32,90 while 0,125
    // keeps its third decimal. Saving drops the padding again.
    EXPECT_EQ(w.editor.CenaPolozky, "32,90");
    EXPECT_EQ(w.editor.DefaultKusu, "0,125");
    EXPECT_EQ(w.editor.Skladem, "12,50");
    w.UlozKartu("1");
    const std::string text = cardText("1");
    for (const char* kept : {"Cena=32,9\r\n", "DefaultKusu=0,125\r\n", "Skladem=12,5\r\n"})
        EXPECT_NE(text.find(kept), std::string::npos) << kept << text;
}

TEST_F(WarehouseTest, AStockBelowZeroIsShownAndKeptWhereAPriceLosesItsMinus) {
    card("1", "Jmeno=Pivo\r\nCena=19,9\r\nSkladem=-3,5\r\n");
    w.NactiKartu("1");
    EXPECT_EQ(w.editor.Skladem, "-3,50");
    w.UlozKartu("1");
    // The line break in front is part of the search, so the match has to be a whole line and not
    // the tail of a longer key.
    EXPECT_NE(cardText("1").find("\r\nSkladem=-3,5\r\n"), std::string::npos) << cardText("1");

    struct Case {
        const char* typed;
        const char* stored;
    };
    // A minus counts only ahead of the digits, also with spaces between, so "7-" is 7, and "-0" is
    // stored without its sign. The escape in the third case takes exactly four hex digits: it is
    // the typographic minus U+2212 followed by an ordinary 4.
    for (const Case c : {Case{"-2", "-2"}, Case{" - 12,25 ks", "-12,25"}, Case{"\u22124", "-4"},
                         Case{"-0", "0"}, Case{"7-", "7"}}) {
        w.editor.Skladem = c.typed;
        // Typed in every round beside the stock figure, to show that the sign is dropped for the
        // price (-5 becomes 5) in the same save that keeps it for the stock.
        w.editor.CenaPolozky = "-5";
        w.UlozKartu("1");
        const std::string text = cardText("1");
        EXPECT_NE(text.find("\r\nSkladem=" + std::string(c.stored) + "\r\n"), std::string::npos)
            << c.typed << text;
        EXPECT_NE(text.find("\r\nCena=5\r\n"), std::string::npos) << text;
    }
}

TEST_F(WarehouseTest, SaveKeepsForeignLinesAndTheUnitAndConvertsTypedNumbers) {
    card("1", "; ruční poznámka\r\nJmeno=Mouka\r\nJednotka=bal\r\nSazbaDPH=3\r\n");
    w.NactiKartu("1");
    EXPECT_EQ(w.editor.DPHSazbaPolozky, 2);
    // Spaces and a trailing currency are ignored. Values are kept to four decimals and an exact
    // half goes to the even digit: 0,00025 becomes 0,0002 and 0,00035 becomes 0,0004.
    struct Case {
        const char* typed;
        const char* stored;
    };
    // A full stop is a decimal point as the comma is: "36.90" is no price of 3690.
    for (const Case c : {Case{"12,50", "12,5"}, Case{"1 234,5 Kč", "1234,5"}, Case{"36.90", "36,9"},
                         Case{"-3", "3"}, Case{"0,00025", "0,0002"}, Case{"0,00035", "0,0004"}}) {
        w.editor.CenaPolozky = c.typed;
        w.UlozKartu("1");
        const std::string text = cardText("1");
        EXPECT_NE(text.find("\r\nCena=" + std::string(c.stored) + "\r\n"), std::string::npos)
            << c.typed << text;
        // The remark is no key the warehouse knows, yet it must stay in its place between the
        // header and the first key, not move to the end or vanish.
        EXPECT_TRUE(text.starts_with("[Global]\r\n; ruční poznámka\r\nJmeno=Mouka\r\n")) << text;
        EXPECT_NE(text.find("Jednotka=bal\r\n"), std::string::npos);
    }
    // No slot chosen is -1 in the editor. The same shift by one that turns slot 2 into 3 makes it
    // 0 in the file.
    w.editor.DPHSazbaPolozky = -1;
    w.UlozKartu("1");
    EXPECT_NE(cardText("1").find("SazbaDPH=0\r\n"), std::string::npos);
}

TEST_F(WarehouseTest, ANumberThatDoesNotConvertIsShownAndNothingIsWritten) {
    card("1", "Jmeno=Staré\r\nCena=5\r\nSkladem=9\r\n");
    const std::string before = cardText("1");
    w.NactiKartu("1");
    // The pointer to a member lets one loop type into different editor fields; shown is compared
    // as the start of the message only.
    struct Case {
        std::string CardEditor::*field;
        const char* typed;
        const char* shown;
    };
    for (const Case c :
         {Case{&CardEditor::CenaPolozky, "", "Cena: „“ není platné číslo"},
          Case{&CardEditor::DefaultKusu, "1,5,0", "Množství: „1,5,0“ není platné číslo"},
          Case{&CardEditor::CenaPolozky, "1.234,50",
               "Cena: „1.234,50“ není platné číslo: desetinná čárka (nebo tečka) smí být jen jedna"},
          Case{&CardEditor::Skladem, "2..5", "Stav skladu: „2..5“ není platné číslo"},
          Case{&CardEditor::Skladem, "-", "Stav skladu: „-“ není platné číslo"}}) {
        // Loading again clears the bad value of the round before. Otherwise the empty price of the
        // first case would still be there when the quantity is under test.
        w.NactiKartu("1");
        // Name and category are valid changes made together with the bad number. If the save wrote
        // field by field, or touched the category before converting the numbers, they would turn
        // up on disk.
        w.editor.Jmeno = "Nové";
        w.editor.KategorieVyber = "Pečivo";
        w.editor.*c.field = c.typed;
        t.dialogs.shown.clear();
        // A number that does not convert is both shown to the user and thrown to the caller,
        // unlike a figure out of range, which is only shown.
        EXPECT_THROW(w.UlozKartu("1"), ConversionError) << c.typed;
        ASSERT_EQ(t.dialogs.shown.size(), 1u) << c.typed;
        EXPECT_EQ(t.dialogs.shown[0].kind, MessageKind::Error);
        EXPECT_TRUE(t.dialogs.shown[0].text.starts_with(c.shown)) << t.dialogs.shown[0].text;
        EXPECT_TRUE(t.dialogs.shown[0].text.ends_with("\nSkladová karta nebyla uložena."));
        EXPECT_EQ(cardText("1"), before) << c.typed;
        EXPECT_FALSE(std::filesystem::exists(t.file("Kategorie/Pečivo.dat")));
    }
}

TEST_F(WarehouseTest, AFigureOutOfRangeIsRefusedBeforeAnythingIsWritten) {
    struct Case {
        std::string CardEditor::*field;
        const char* typed;
        const char* error; // nullptr: saved
    };
    // The limits themselves are allowed: 10000000 is saved, while 10000000,0001, one step of the
    // fourth decimal above it, is refused. Only the stock has a range that reaches below zero.
    const std::vector<Case> cases{
        {&CardEditor::CenaPolozky, "922337203685477",
         "Cena 922337203685477 je mimo povolený rozsah 0 až 10000000."},
        {&CardEditor::CenaPolozky, "10000000,0001",
         "Cena 10000000,0001 je mimo povolený rozsah 0 až 10000000."},
        {&CardEditor::DefaultKusu, "100001", "Množství 100001 je mimo povolený rozsah 0 až 100000."},
        {&CardEditor::Skladem, "1000000001",
         "Stav skladu 1000000001 je mimo povolený rozsah -1000000000 až 1000000000."},
        {&CardEditor::Skladem, "-1000000000,0001",
         "Stav skladu -1000000000,0001 je mimo povolený rozsah -1000000000 až 1000000000."},
        {&CardEditor::CenaPolozky, "10000000", nullptr},
    };
    for (const Case& c : cases) {
        // Written anew each round, so that every case starts from the same short card whatever the
        // last one saved.
        card("1", "Jmeno=Staré\r\nCena=5\r\n");
        w.NactiKartu("1");
        w.editor.Jmeno = "Nové";
        w.editor.*c.field = c.typed;
        t.dialogs.shown.clear();
        // Called without expecting an exception: a refusal for range ends in a message and a
        // normal return.
        w.UlozKartu("1");
        if (c.error) {
            EXPECT_EQ(t.dialogs.texts(), std::vector<std::string>{c.error});
            // Not even the missing default keys were added, so the refusal came before the file
            // was touched.
            EXPECT_EQ(cardText("1"), "[Global]\r\nJmeno=Staré\r\nCena=5\r\n");
        } else {
            EXPECT_TRUE(t.dialogs.shown.empty());
            EXPECT_NE(cardText("1").find("Cena=10000000\r\n"), std::string::npos);
        }
    }
}

TEST_F(WarehouseTest, ColoursRoundTripAndAnUnreadableOneDoesNotMixCards) {
    card("oranz", "Jmeno=Pomeranč\r\nBarva=ff8000\r\nPismo=000000\r\n");
    w.NactiKartu("oranz");
    // Colours are six hex digits in the order red, green, blue. Lower case is accepted on loading
    // and upper case is written on saving, so ff8000 comes back as FF8000.
    EXPECT_EQ(w.editor.BarvaTlacitka, kOrange);
    w.UlozKartu("oranz");
    EXPECT_NE(cardText("oranz").find("\r\nBarva=FF8000\r\n"), std::string::npos);
    EXPECT_NE(cardText("oranz").find("\r\nPismo=000000\r\n"), std::string::npos);

    // The editor still shows the orange card when the broken one is loaded.
    card("vadna", "Jmeno=Vadná\r\nCena=3\r\nPismo=GGHHII\r\nSkladem=7\r\nKategorieVyber=Nápoje\r\n");
    // The exception comes only after the whole card was taken over. The unreadable text colour
    // becomes white, the missing button colour becomes blue instead of the orange left from the
    // card before, and the keys after the bad one are loaded too.
    EXPECT_THROW(w.NactiKartu("vadna"), ConversionError);
    EXPECT_EQ(w.editor.Jmeno, "Vadná");
    EXPECT_EQ(w.editor.CenaPolozky, "3,00");
    EXPECT_EQ(w.editor.BarvaTextu, kWhite);
    EXPECT_EQ(w.editor.BarvaTlacitka, kBlue);
    EXPECT_EQ(w.editor.Skladem, "7,00");
    EXPECT_EQ(w.editor.KategorieVyber, "Nápoje");
}

TEST_F(WarehouseTest, AnUnknownCodeOffersANewCard) {
    // An empty code means nothing was asked for, so no question about a new card appears.
    w.NactiKartu("");
    EXPECT_TRUE(t.dialogs.shown.empty());

    t.dialogs.answers = {ButtonNo};
    w.NactiKartu("859");
    ASSERT_EQ(t.dialogs.shown.size(), 1u);
    EXPECT_EQ(t.dialogs.shown[0].kind, MessageKind::Confirmation);
    EXPECT_EQ(t.dialogs.shown[0].text, "Zboží nebylo nalezeno!\nPřejete si založit novou skladovou kartu?");
    EXPECT_EQ(t.dialogs.shown[0].buttons, ButtonYes | ButtonNo);
    EXPECT_FALSE(std::filesystem::exists(t.file("SkladoveKarty/859.dat")));

    t.dialogs.answers = {ButtonYes};
    w.NactiKartu("859");
    // Creating writes the name alone, preset to the code. The other defaults are seen in the
    // editor at once but reach the file only with a save.
    EXPECT_EQ(cardText("859"), "[Global]\r\nJmeno=859\r\n");
    EXPECT_EQ(w.editor.Jmeno, "859");
    EXPECT_EQ(w.editor.Skladem, "1,00");
    EXPECT_EQ(w.ZboziSoubory, std::vector<std::string>{"859"});

    w.EANChange("859");
    w.PridatNovyEANClick();
    EXPECT_EQ(t.dialogs.texts().back(), "Skladová karta již existuje!");
    EXPECT_EQ(t.dialogs.shown.back().kind, MessageKind::Error);
    // The code was looked up twice and then added once more, yet the history holds it a single
    // time, and the empty code of the first call left no entry.
    EXPECT_EQ(t.history.entries(kCodeHistorySection, kCodeHistoryKey), std::vector<std::string>{"859"});
}

TEST_F(WarehouseTest, CodesThatCannotBeFileNamesNameNoCardAndTouchNoFile) {
    card("x", "Jmeno=Uvnitř\r\n");
    writeBytes(t.file("secret.dat"), "[Global]\r\nJmeno=Venku\r\n");
    const std::string before = readBytes(t.file("secret.dat"));
    // The control character literal is split because a hex escape takes all hex digits that
    // follow, so "\x01b" would be one character. The 300 letters exceed the usual limit of 255
    // bytes for a file name. The last code leads back to an existing card by a path and is refused
    // all the same.
    for (const std::string& code : std::vector<std::string>{
             "..", "...", "../secret", "..\\secret", "a/b", "C:x", "a\"b", "a*b", "a?b", "a<b", "a|b",
             std::string("a\x01"
                         "b"),
             std::string("a\x7F"), std::string(300, 'x'), "../SkladoveKarty/x"}) {
        SCOPED_TRACE(code);
        t.dialogs.shown.clear();
        w.EANChange(code);
        w.NactiKartu(code);
        w.PridatNovyEANClick();
        w.UlozKartu(code);
        w.SmazatEANClick();
        // Five calls give four messages with the same text. Deleting is among those refused before
        // the question whether to delete is ever asked.
        ASSERT_EQ(t.dialogs.shown.size(), 4u);
        for (const auto& s : t.dialogs.shown)
            EXPECT_EQ(s.text, kUnusableCodeMessage);
    }
    EXPECT_EQ(readBytes(t.file("secret.dat")), before);
    EXPECT_EQ(cardText("x"), "[Global]\r\nJmeno=Uvnitř\r\n");
    // Counts the files in the whole directory tree, so a file created in some unexpected place is
    // noticed as well; the two expected ones are card x and secret.dat.
    size_t files = 0;
    for (const auto& e : std::filesystem::recursive_directory_iterator(t.dir.path()))
        files += e.is_regular_file();
    EXPECT_EQ(files, 2u);
}

TEST_F(WarehouseTest, TheCodeFieldTurnsRedForCharactersOutsideTheValidSetOnlyWhenChecked) {
    struct Case {
        std::string code;
        Colour colour;
    };
    // The colour and the check for file names are separate rules: a slash is a valid character
    // here, although a code with a slash names no card.
    for (const Case& c : {Case{"8594001234567", kWhite}, Case{"AB-12 /$§°", kWhite}, Case{"Čaj", kRed},
                          Case{"a~b", kRed}, Case{"it's", kRed}, Case{"", kWhite}}) {
        w.EANChange(c.code);
        EXPECT_EQ(w.editor.EANColour, c.colour) << c.code;
    }
    w.EANChange("Čaj");
    // With the check off the colour is left as it was, not reset: "ABC" is valid and the field
    // still shows the red of the code before.
    t->settings.values.EANCheck = false;
    w.EANChange("ABC");
    EXPECT_EQ(w.editor.EANColour, kRed);

    // Never blocks: the card with diacritics is created and saved.
    t.dialogs.answers = {ButtonYes};
    w.EANChange("Čaj");
    // The key press looks the code up; the queued Yes answers the offer of a new card, so there is
    // one for the save below to write to.
    w.EANKeyPress();
    w.editor.CenaPolozky = "25";
    w.ZaplacenoButClick();
    EXPECT_NE(cardText("Čaj").find("Cena=25\r\n"), std::string::npos);
}

TEST_F(WarehouseTest, CardsAreFoundWhateverTheirLetterCase) {
    card("ABC", "Jmeno=Velká\r\n");
    // The lookup must find ABC.dat on a file system that tells cases apart, and the save has to go
    // back to that file. A second file abc.dat would split one card into two.
    w.NactiKartu("abc");
    EXPECT_EQ(w.editor.Jmeno, "Velká");
    w.editor.Skladem = "4";
    w.UlozKartu("abc");
    EXPECT_NE(cardText("ABC").find("Skladem=4"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(t.file("SkladoveKarty/abc.dat")));
    // Extension, section and key differ in case too, and all three must still be recognised.
    writeBytes(t.file("SkladoveKarty/ZZ.DAT"), "[global]\r\njmeno=Přípona\r\n");
    w.rebuildLists();
    EXPECT_EQ(w.ZboziSoubory, (std::vector<std::string>{"ABC", "ZZ"}));
    EXPECT_EQ(w.Zbozi, (std::vector<std::string>{"Velká", "Přípona"}));
}

TEST_F(WarehouseTest, SavingAppendsTheCodeToItsPresetCategoryOnce) {
    card("1", "Jmeno=Rohlík\r\nKategorieVyber=Pečivo\r\n");
    w.NactiKartu("1");
    // The card names a category that has no file yet, so there are no codes to take over.
    EXPECT_TRUE(w.KatPomocny.empty());
    w.UlozKartu("1"); // the deleted preset category comes back with just this code
    EXPECT_EQ(categoryText("Pečivo"), "1\r\n");
    w.UlozKartu("1");
    EXPECT_EQ(categoryText("Pečivo"), "1\r\n");

    category("Nápoje", "7\r\n8\r\n");
    w.KategorieVyberChange("Nápoje");
    EXPECT_EQ(w.KatPomocny, (std::vector<std::string>{"7", "8"}));
    category("Nápoje", "7\r\n8\r\n1\r\n"); // added on the other page meanwhile
    // KatPomocny was filled before code 1 was added to the file, so it still lacks the code the
    // file already has. The save must leave it exactly once in both.
    w.UlozKartu("1");
    EXPECT_EQ(categoryText("Nápoje"), "7\r\n8\r\n1\r\n");
    EXPECT_EQ(w.KatPomocny, (std::vector<std::string>{"7", "8", "1"}));
    EXPECT_NE(cardText("1").find("KategorieVyber=Nápoje\r\n"), std::string::npos);

    // "-" stands for no category: the save adds the code nowhere and the helper list is emptied.
    w.KategorieVyberChange("-");
    w.UlozKartu("1");
    EXPECT_TRUE(w.KatPomocny.empty());
}

TEST_F(WarehouseTest, DeletingACardAsksFirstAndLeavesCategoriesAlone) {
    card("1", "Jmeno=A\r\n");
    category("K", "1\r\n");
    w.EANChange("1");
    // One answer is used for each question, so the first click is refused and the second goes
    // through.
    t.dialogs.answers = {ButtonNo, ButtonYes};
    w.SmazatEANClick();
    EXPECT_TRUE(std::filesystem::exists(t.file("SkladoveKarty/1.dat")));
    EXPECT_EQ(t.dialogs.shown.back().kind, MessageKind::Warning);
    EXPECT_EQ(t.dialogs.shown.back().text, "Opravdu chcete smazat vybranou skladovou kartu?");
    w.SmazatEANClick();
    EXPECT_FALSE(std::filesystem::exists(t.file("SkladoveKarty/1.dat")));
    EXPECT_TRUE(w.ZboziSoubory.empty());
    // The code stays listed without a card behind it; such a line is shown as goods without a card
    // when the category is opened.
    EXPECT_EQ(categoryText("K"), "1\r\n");
}

TEST_F(WarehouseTest, RebuildingFillsTheListsAndKeepsTheEditor) {
    card("b", "Jmeno=Bé\r\n");
    card("A", "Cena=1\r\n");
    category("zelenina", "");
    category("Ovoce", "");
    category("-", ""); // reserved name: not a category
    // A name typed but not saved must survive the rebuild, which fills the lists and leaves the
    // editor alone.
    w.editor.Jmeno = "rozepsaná";
    w.FormShow();
    EXPECT_EQ(w.ZboziSoubory, (std::vector<std::string>{"A", "b"}));
    // Names and codes are parallel lists: the same index belongs to the same card, so a card
    // without a name needs a placeholder to hold its place.
    EXPECT_EQ(w.Zbozi, (std::vector<std::string>{"beze jména", "Bé"}));
    EXPECT_EQ(w.ZboziProPridani, w.Zbozi);
    EXPECT_EQ(w.Kategorie, (std::vector<std::string>{"Ovoce", "zelenina"}));
    // The chooser offers "-" first for no category, which is why a category file of that name is
    // left out.
    EXPECT_EQ(w.KategorieVyberItems, (std::vector<std::string>{"-", "Ovoce", "zelenina"}));
    EXPECT_EQ(w.MenaLabel, "Kč");
    EXPECT_EQ(w.editor.Jmeno, "rozepsaná");
    EXPECT_EQ(w.KategorieIndex, -1);
}

// The names come from the index in the user's cache wherever a card file is as it was when indexed,
// and from the file wherever it was rewritten, replaced, added or removed since; an index cut short
// or foreign is made anew.
TEST_F(WarehouseTest, CardNamesComeFromTheIndexOnlyWhileTheCardFileIsUnchanged) {
    TempDir cache;
    const char* before = std::getenv("XDG_CACHE_HOME");
    // Copied at once, because setting the variable may invalidate the text getenv returned.
    const std::string saved = before ? before : "";
    ::setenv("XDG_CACHE_HOME", cache.path().c_str(), 1);
    // Puts the variable back even when an ASSERT leaves the test early. Being declared after the
    // cache directory, it is destroyed first, so the variable never points to a directory already
    // removed.
    struct Restore {
        std::string value;
        bool was;
        ~Restore() { was ? ::setenv("XDG_CACHE_HOME", value.c_str(), 1) : ::unsetenv("XDG_CACHE_HOME"); }
    } restore{saved, before != nullptr};

    card("a", "Jmeno=Alfa\r\n");
    card("b", "Jmeno=Beta\r\n");
    card("c", "Cena=1\r\n");
    card("d", "Jmeno=Delta\r\n");
    auto names = [&] {
        std::vector<std::string> out;
        for (const NamedCard& c : listCardNames(t->dataDir, kNamelessCard, std::chrono::seconds(0)))
            out.push_back(c.code + "=" + c.name);
        return out;
    };
    // The first listing finds no index in the fresh cache, reads the cards and leaves the index
    // behind, which the next lines look for.
    EXPECT_EQ(names(), (std::vector<std::string>{"a=Alfa", "b=Beta", "c=beze jména", "d=Delta"}));
    std::vector<fs::path> indexes;
    for (const auto& e : fs::recursive_directory_iterator(cache.path()))
        if (e.is_regular_file()) indexes.push_back(e.path());
    ASSERT_EQ(indexes.size(), 1u);
    // What the index says of an unchanged file is taken without reading the file.
    std::string index = readBytes(indexes[0]);
    // Altered names tell the two sources apart: AlfX can only come from the index, Alfa only from
    // the card file. Card c has no name to alter.
    for (const char* name : {"Alfa", "Beta", "Delta"})
        index.replace(index.find(name), std::strlen(name), std::string(name).substr(0, 3) + "X");
    writeBytes(indexes[0], index);
    EXPECT_EQ(names(), (std::vector<std::string>{"a=AlfX", "b=BetX", "c=beze jména", "d=DelX"}));

    StockCardFile(t.file("SkladoveKarty/a.dat")).addToStock(Amount::fromWhole(1)); // through a new file
    writeBytes(t.file("SkladoveKarty/b.dat"), utf8ToCp1250("[Global]\r\nJmeno=Bambus\r\n")); // in place
    fs::remove(t.file("SkladoveKarty/c.dat"));
    card("e", "Jmeno=Epsilon\r\n");
    // Card a got its real name back although only its stock changed, since any rewrite makes the
    // entry stale. Only d was untouched and still shows the altered name.
    EXPECT_EQ(names(), (std::vector<std::string>{"a=Alfa", "b=Bambus", "d=DelX", "e=Epsilon"}));

    writeBytes(indexes[0], readBytes(indexes[0]).substr(0, 40)); // cut short
    w.FormShow();
    // Delta instead of DelX shows that nothing was kept from the damaged index, not even the entry
    // of an unchanged card.
    EXPECT_EQ(w.Zbozi, (std::vector<std::string>{"Alfa", "Bambus", "Delta", "Epsilon"}));
    writeBytes(indexes[0], "x\n");
    EXPECT_EQ(names(), (std::vector<std::string>{"a=Alfa", "b=Bambus", "d=Delta", "e=Epsilon"}));
}

TEST_F(WarehouseTest, TheGoodsOfACategoryShowCardNamesAndMissingCards) {
    card("1", "Jmeno=Rohlík\r\n");
    card("2", "Cena=3\r\n");
    // This file is UTF-8 with a byte order mark, not Windows-1250, and must be read correctly too.
    // The literal is split after the mark because the hex escape would otherwise take in the digit
    // 1.
    writeBytes(t.file("Kategorie/Pečivo.dat"), "\xEF\xBB\xBF"
                                               "1\r\nsmazaná\r\n2\r\n../../secret\r\n1\r\n");
    selectCategory("Pečivo");
    // Repeated, missing and unusable codes all keep their lines, so an index in the list is also
    // the line in the file that moving and removing work on.
    EXPECT_EQ(w.ZboziKategorieSoubory, (std::vector<std::string>{"1", "smazaná", "2", "../../secret", "1"}));
    // There are three outcomes for a line: the card's name, a text for a card without a name, and
    // a text for no card. A code that cannot be a file name counts as having no card.
    EXPECT_EQ(w.ZboziKategorie,
              (std::vector<std::string>{"Rohlík", "zboží bez skladové karty", "nepojmenované zboží",
                                        "zboží bez skladové karty", "Rohlík"}));
    EXPECT_FALSE(w.ZmenaPoziceLeftEnabled || w.ZmenaPoziceRightEnabled);

    // Opening a code without a card from the category asks to create it.
    w.ZboziKategorieClick(1);
    t.dialogs.answers = {ButtonNo};
    // The double click takes no index and opens the entry selected by the click before. The page
    // changes and the code stays in the field even when the new card is declined.
    w.ZboziKategorieDblClick();
    EXPECT_EQ(w.page, Warehouse::Page::SkladoveKarty);
    EXPECT_EQ(w.editor.EAN, "smazaná");
    EXPECT_EQ(t.dialogs.texts().back(), "Zboží nebylo nalezeno!\nPřejete si založit novou skladovou kartu?");
}

TEST_F(WarehouseTest, CategoryNamesAreCheckedOnCreateAndRename) {
    struct Case {
        std::optional<std::string> typed; // nullopt: the box is cancelled
        const char* message;              // nullptr: accepted
    };
    // The cases build on each other. Cancelling the box counts as accepting the prefilled name, so
    // the first case creates "Jméno kategorie" and the second finds it taken. The third shows that
    // case is ignored when names are compared.
    for (const Case& c :
         {Case{std::nullopt, nullptr}, Case{std::nullopt, "Zadaná kategorie již existuje!"},
          Case{"jméno KATEGORIE", "Zadaná kategorie již existuje!"}, Case{"Pečivo", nullptr},
          Case{"", "Zadané jméno kategorie je neplatné!"}, Case{"-", "Zadané jméno kategorie je neplatné!"},
          Case{"..", "Zadané jméno kategorie je neplatné!"},
          Case{"../Pečivo", "Zadané jméno kategorie je neplatné!"},
          Case{"a:b", "Zadané jméno kategorie je neplatné!"},
          Case{"\"x\"", "Zadané jméno kategorie je neplatné!"}}) {
        SCOPED_TRACE(c.typed.value_or("<cancel>"));
        t.dialogs.shown.clear();
        t.dialogs.inputs = {c.typed};
        w.PridatKategoriiButClick();
        if (c.message) {
            ASSERT_EQ(t.dialogs.texts(), std::vector<std::string>{c.message});
            EXPECT_EQ(t.dialogs.shown[0].kind, MessageKind::Error);
        } else {
            EXPECT_TRUE(t.dialogs.shown.empty());
        }
    }
    EXPECT_EQ(t.dialogs.asked.back().caption, "Zadejte jméno nové kategorie");
    EXPECT_EQ(t.dialogs.asked.back().prompt, "Zadejte jméno nové kategorie");
    EXPECT_EQ(t.dialogs.asked.back().prefilled, "Jméno kategorie");
    EXPECT_EQ(w.Kategorie, (std::vector<std::string>{"Jméno kategorie", "Pečivo"}));
    // A new category is an existing file with no content, not a missing one.
    EXPECT_EQ(readBytes(t.file("Kategorie/Pečivo.dat")), "");

    // Nothing selected: the operations on the selected category do nothing and ask nothing.
    t.dialogs.shown.clear();
    t.dialogs.asked.clear();
    w.PrejmenovatKategoriiButClick();
    w.SmazatKategoriiButClick();
    w.PridatZboziDoKatButClick();
    w.SmazatZboziZKatButClick();
    w.ZmenaPoziceLeftClick();
    w.ZmenaPoziceRightClick();
    EXPECT_TRUE(t.dialogs.shown.empty());
    EXPECT_TRUE(t.dialogs.asked.empty());

    // Given a line now, so that the rename below can be shown to carry the content over.
    category("Pečivo", "1\r\n");
    selectCategory("Pečivo");
    // The comparison ignores case and includes the category being renamed, so changing only the
    // case of its own name is refused.
    t.dialogs.inputs = {"pečivo"};
    w.PrejmenovatKategoriiButClick();
    EXPECT_EQ(t.dialogs.texts().back(), "Zadaná kategorie již existuje!");
    EXPECT_EQ(t.dialogs.asked.back().caption, "Zadejte nové jméno kategorie");
    selectCategory("Pečivo");
    t.dialogs.inputs = {std::nullopt}; // the prefilled name exists
    w.PrejmenovatKategoriiButClick();
    EXPECT_EQ(t.dialogs.texts().back(), "Zadaná kategorie již existuje!");
    selectCategory("Pečivo");
    t.dialogs.inputs = {"Chléb"};
    w.PrejmenovatKategoriiButClick();
    EXPECT_EQ(w.Kategorie, (std::vector<std::string>{"Chléb", "Jméno kategorie"}));
    EXPECT_EQ(categoryText("Chléb"), "1\r\n");

    selectCategory("Chléb");
    t.dialogs.answers = {ButtonNo};
    w.SmazatKategoriiButClick();
    EXPECT_EQ(t.dialogs.texts().back(), "Opravdu chcete smazat vybranou Kategorii?");
    EXPECT_EQ(t.dialogs.shown.back().kind, MessageKind::Warning);
    EXPECT_TRUE(std::filesystem::exists(t.file("Kategorie/Chléb.dat")));
    selectCategory("Chléb");
    t.dialogs.answers = {ButtonYes};
    w.SmazatKategoriiButClick();
    EXPECT_EQ(w.Kategorie, std::vector<std::string>{"Jméno kategorie"});
}

// Saving a card with its preset category, and taking goods out of their preset category, each change
// a card and a category: killed at any of their calls, the next start finds the card's preset category
// and the category's list agreeing.
TEST_F(WarehouseTest, ACardAndItsPresetCategoryAgreeWhereverTheirChangeWasKilled) {
    struct Case {
        const char* name;
        std::function<void()> change;
    };
    const std::vector<Case> cases{
        {"save with a preset category",
         [&] {
             w.NactiKartu("1");
             // Set in the editor and not in the file, so the save has two files to change: the
             // preset in the card and the code in the category.
             w.editor.KategorieVyber = "Pečivo";
             w.UlozKartu("1");
         }},
        {"removal from the preset category",
         [&] {
             card("1", "Jmeno=Jedna\r\nKategorieVyber=Pečivo\r\n");
             category("Pečivo", "2\r\n1\r\n");
             selectCategory("Pečivo");
             w.ZboziKategorieClick(1);
             w.SmazatZboziZKatButClick();
         }},
    };
    for (const Case& c : cases) {
        int calls = 0;
        // Each round kills the change one call later than the last, until the change runs to its
        // end, so every point between two calls gets its turn.
        for (int n = 1;; ++n) {
            // The files are reset each round because a killed round may leave either of them
            // changed. Both cases start in agreement: the save with neither preset nor listing,
            // the removal with both.
            card("1", "Jmeno=Jedna\r\n");
            category("Pečivo", "2\r\n");
            if (std::string(c.name).starts_with("removal")) {
                card("1", "Jmeno=Jedna\r\nKategorieVyber=Pečivo\r\n");
                category("Pečivo", "2\r\n1\r\n");
            }
            const pid_t child = ::fork();
            ASSERT_GE(child, 0);
            // The change runs in a forked process, so the kill ends only the child; the parent
            // sees its effects on disk and not in its own objects. The child leaves by _exit,
            // which skips the rest of the test and the cleanup that belong to the parent.
            if (child == 0) {
                killAtDataFileCall(n);
                c.change();
                ::_exit(0);
            }
            int status = 0;
            ::waitpid(child, &status, 0);
            // A normal exit means the change made fewer than n calls, so there is nothing left to
            // interrupt. A killed child ends by a signal and goes on to the checks.
            if (WIFEXITED(status)) break;
            ++calls;
            // Stands for the next start, which has to finish or undo a half-done change before the
            // files are compared.
            recoverDataDir(t->dataDir);
            const bool listed = categoryText("Pečivo").find("1\r\n") != std::string::npos;
            const bool preset = cardText("1").find("KategorieVyber=Pečivo") != std::string::npos;
            // Both the old and the new state are accepted; only a mixture, such as a preset
            // without its listing, fails.
            EXPECT_EQ(listed, preset) << c.name << ", killed at call " << n << "\n" << cardText("1");
        }
        // Without this the test would pass without checking anything if no call were ever
        // interrupted and the first child simply finished.
        EXPECT_GT(calls, 4) << c.name;
    }
}

TEST_F(WarehouseTest, GoodsAreAddedRemovedAndMovedLineByLine) {
    // The preset is spelt in lower case and the category is not; they must still count as the same
    // category when the goods are removed below.
    card("1", "Jmeno=Jedna\r\nKategorieVyber=pečivo\r\n");
    card("2", "Jmeno=Dva\r\nKategorieVyber=Jiná\r\n");
    category("Pečivo", "");
    selectCategory("Pečivo");
    const auto add = [&](int index) {
        w.ZboziProPridaniClick(index);
        w.PridatZboziDoKatButClick();
    };
    // Adding by hand allows repeats, so the same goods may stand twice in a category, whereas
    // saving a card adds its code only if it is not listed.
    add(0);
    add(0);
    add(1);
    EXPECT_EQ(categoryText("Pečivo"), "1\r\n1\r\n2\r\n");
    EXPECT_EQ(w.ZboziKategorie, (std::vector<std::string>{"Jedna", "Jedna", "Dva"}));

    // The ends are not offered; the moved entry stays selected.
    w.ZboziKategorieClick(0);
    EXPECT_FALSE(w.ZmenaPoziceLeftEnabled);
    EXPECT_TRUE(w.ZmenaPoziceRightEnabled);
    // Called although the button is disabled: the handler itself has to ignore a move past the
    // end.
    w.ZmenaPoziceLeftClick();
    EXPECT_EQ(categoryText("Pečivo"), "1\r\n1\r\n2\r\n");
    w.ZboziKategorieClick(2);
    EXPECT_TRUE(w.ZmenaPoziceLeftEnabled);
    EXPECT_FALSE(w.ZmenaPoziceRightEnabled);
    w.ZmenaPoziceRightClick();
    EXPECT_EQ(categoryText("Pečivo"), "1\r\n1\r\n2\r\n");
    // The selection follows the entry, so a second click moves the same goods on: code 2 goes from
    // index 2 to 1 and then to 0, turning 1, 1, 2 into 1, 2, 1 and then 2, 1, 1.
    w.ZmenaPoziceLeftClick();
    EXPECT_EQ(categoryText("Pečivo"), "1\r\n2\r\n1\r\n");
    EXPECT_EQ(w.ZboziKategorieIndex, 1);
    EXPECT_TRUE(w.ZmenaPoziceLeftEnabled && w.ZmenaPoziceRightEnabled);
    w.ZmenaPoziceLeftClick();
    EXPECT_EQ(categoryText("Pečivo"), "2\r\n1\r\n1\r\n");
    EXPECT_EQ(w.ZboziKategorieIndex, 0);
    EXPECT_FALSE(w.ZmenaPoziceLeftEnabled);

    // Removing takes only the selected line; a card preset to this category loses its preset.
    w.ZboziKategorieClick(1);
    w.SmazatZboziZKatButClick();
    EXPECT_EQ(categoryText("Pečivo"), "2\r\n1\r\n");
    // The preset is cleared although another line of the category still lists code 1. Card 2 below
    // keeps its preset, because that names a different category.
    EXPECT_NE(cardText("1").find("KategorieVyber=-\r\n"), std::string::npos);
    w.ZboziKategorieClick(0);
    w.SmazatZboziZKatButClick();
    EXPECT_EQ(categoryText("Pečivo"), "1\r\n");
    EXPECT_NE(cardText("2").find("KategorieVyber=Jiná\r\n"), std::string::npos);
    // A single line is left, so there is no place to move it to.
    EXPECT_FALSE(w.ZmenaPoziceLeftEnabled || w.ZmenaPoziceRightEnabled);
}

TEST_F(WarehouseTest, AMissingCardKeepsItsPlaceWhenOthersMove) {
    card("1", "Jmeno=Jedna\r\n");
    card("2", "Jmeno=Dva\r\n");
    category("K", "1\r\nnení\r\n2\r\n");
    selectCategory("K");
    w.ZboziKategorieClick(2);
    w.ZmenaPoziceLeftClick();
    w.ZboziKategorieClick(0);
    w.ZmenaPoziceRightClick();
    // Moves swap lines and do not look at cards. From 1, není, 2 the first move gives 1, 2, není
    // and the second 2, 1, není, with the line without a card still in the list.
    EXPECT_EQ(categoryText("K"), "2\r\n1\r\nnení\r\n");
    EXPECT_EQ(w.ZboziKategorie, (std::vector<std::string>{"Dva", "Jedna", "zboží bez skladové karty"}));
}

TEST_F(WarehouseTest, ListClicksLoadTheCardBehindTheEntry) {
    card("1", "Jmeno=Jedna\r\nCena=10\r\n");
    card("2", "Jmeno=Dva\r\nCena=20\r\n");
    w.FormShow();
    w.ZboziClick(1);
    EXPECT_EQ(w.editor.EAN, "2");
    EXPECT_EQ(w.editor.CenaPolozky, "20,00");
    EXPECT_EQ(w.previewCaption(), "Dva");
    // The badge is the price as the editor shows it with the currency straight after it, without a
    // space.
    EXPECT_EQ(w.previewBadge(), "20,00Kč");
    w.ZboziProPridaniDblClick(0);
    EXPECT_EQ(w.page, Warehouse::Page::SkladoveKarty);
    EXPECT_EQ(w.editor.EAN, "1");
    EXPECT_EQ(w.editor.Jmeno, "Jedna");
    // An index of -1, as from a click beside the entries, and one past the two cards are both
    // ignored: the editor keeps its card and no message appears.
    w.ZboziClick(-1);
    w.ZboziClick(5);
    EXPECT_EQ(w.editor.EAN, "1");
    EXPECT_TRUE(t.dialogs.shown.empty());
}

TEST_F(WarehouseTest, ColourChoosersChangeOnlyOnOk) {
    // One entry is used for each chooser opened. The second is a cancel, which must leave the
    // orange of the first in place.
    t.dialogs.colours = {kOrange, std::nullopt, kRed};
    w.BarvaTlacitkaClick();
    w.BarvaTlacitkaClick();
    w.BarvaTextuClick();
    EXPECT_EQ(w.editor.BarvaTlacitka, kOrange);
    EXPECT_EQ(w.editor.BarvaTextu, kRed);
}

TEST_F(WarehouseTest, TheRateListFollowsTheConfigurationAndKeepsTheChosenSlot) {
    card("1", "SazbaDPH=2\r\n");
    w.NactiKartu("1");
    EXPECT_EQ(w.DPHSazbaItems[1], "21");
    // The card stores the slot and not the percentage. Slot 1 changes from 21 to 12, and the
    // editor stays on slot 1 instead of following 21 to its new place.
    t->settings.values.DPHSazba = {"10", "12", "21", "0", "0"};
    w.reloadRates();
    EXPECT_EQ(w.DPHSazbaItems, (std::array<std::string, 5>{"10", "12", "21", "0", "0"}));
    EXPECT_EQ(w.editor.DPHSazbaPolozky, 1);
    card("9", "SazbaDPH=9\r\n");
    w.NactiKartu("9");
    // There are five slots, so a stored 9 selects none of them and is not turned into the nearest
    // one.
    EXPECT_EQ(w.editor.DPHSazbaPolozky, -1);
}

} // namespace
