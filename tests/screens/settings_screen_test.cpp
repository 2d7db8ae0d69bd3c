/*
 * Drives the settings form as an operator would, with key presses and clicks, and checks the
 * result in the widgets, in the configuration held in memory and in Valmorka.cfg on disk. Each
 * test builds its own fixture, brings the system through start-up and then works on widgets looked
 * up by object name. Files that start-up has to see are written to the data directory first, and a
 * changed Nasazeni.cfg also needs t.make() before the screens are built. Answers and inputs for
 * dialogs are queued before the action that asks for them, and the texts shown are compared
 * afterwards.
 */
#include "screens/screen_fixture.h"
#include "settings/tform6.h"
#include "store/encoding.h"
#include "store/record_file.h"
#include "support/peer_process.h"
#include "till/tform2.h"
#include "ui/qt_text.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <set>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// The helpers work on form, so a test must call open() or set form itself before using them.
struct SettingsScreen : ScreenFixture {
    // Belongs to the current screens; after screens is reset it must be fetched again through
    // open().
    TForm6* form = nullptr;

    // Start-up runs only while there are no screens, so a later call just shows the form again.
    // When the stored server is localhost, startUp() answers the mail question with No, which
    // leaves one entry in the list of shown dialogs.
    TForm6* open() {
        if (!screens) startUp();
        form = screens->form6();
        form->show();
        return form;
    }
    // A missing name, or a widget of another type, is reported by name and comes back as null.
    // EXPECT is used because the ASSERT macros need a function that returns void.
    template <typename T> T* widget(const char* name) {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Brings the page that holds `w` to the front, as the operator would before using it.
    void showPageOf(QWidget* w) {
        for (int i = 0; i < form->TABPager()->count(); ++i) {
            // A widget that lies on none of the pages leaves the current page as it is.
            if (form->TABPager()->widget(i)->isAncestorOf(w)) form->TABPager()->setCurrentIndex(i);
        }
    }
    // Replaces the whole content through key events, so validators and length limits apply and the
    // signals of real editing are sent. setText() would get past the validator and would not send
    // textEdited.
    void type(const char* name, const QString& text) {
        auto* edit = widget<QLineEdit>(name);
        showPageOf(edit);
        // With everything selected, one Backspace empties the field; for an empty text that is the
        // whole edit.
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_Backspace);
        // QTest types ASCII only; other characters arrive as the keyboard would deliver them.
        for (const QChar c : text) {
            if (c.unicode() < 0x80) {
                QTest::keyClick(edit, static_cast<char>(c.unicode()));
            } else {
                // The key code is 0 because the line edit inserts the event's text and needs no
                // key for it.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(edit, &press);
            }
        }
    }
    void click(const char* name) {
        auto* button = widget<QAbstractButton>(name);
        showPageOf(button);
        // Clicks near the left edge: a tick box or option button reacts only on its mark and
        // label, so the centre of a wide one could miss.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(4, button->height() / 2));
    }
    std::string stored(const std::string& key) {
        // The fallback text tells a key that was never written apart from one stored empty. The
        // file is opened anew on each call, so the answer is what is on disk now.
        return RecordFile(t.file("Valmorka.cfg")).readText("Global", key, "<chybí>");
    }
    // Reads the log of one fixed day, so it suits tests that leave the clock alone. The file is
    // UTF-16 and is converted so that plain UTF-8 strings can be searched in it.
    std::string log() { return utf16ToUtf8(readBytes(t.file("Logs/2017.03.01_errors.log")), false); }
};

// The Czech literals are UTF-8; fromLatin1 would turn a letter such as "č" into two characters.
QString u(const char* utf8) {
    return QString::fromUtf8(utf8);
}

} // namespace

// One table drives the round trip: each row is changed on the form, saved, compared with the file,
// and for text fields and tick boxes compared again after a reload.
TEST(SettingsScreen, EveryFieldLoadsAndSavesThroughTheConfiguration) {
    SettingsScreen f;
    f.open();
    // The kind decides how a row is operated and compared. Text and Secret are typed, Tick and
    // Choice are clicked, Spin gets one Up key and List one Down key; Secret is stored protected,
    // so it cannot be compared as plain text.
    enum Kind { Text, Secret, Tick, Spin, List, Choice, Hidden };
    // Key and widget names can differ: SMTPServer is edited in SMTPServerUser. For kinds that are
    // not typed, the expected value is one step away from the default, so a Tick row with "0"
    // starts out ticked. Changing a default in the configuration therefore means changing its row
    // here.
    struct Flip {
        std::string key;
        std::string widget;
        Kind kind;
        std::string typed; // Text and Secret: the new text; otherwise the stored value expected
    };
    // The two boxes that enable other fields come first.
    std::vector<Flip> flips{
        {"MatematickyOdpocet", "MatematickyOdpocet", Tick, "0"},
        {"PosilatUctenkyEmailem", "PosilatUctenkyEmailem", Tick, "1"},
        {"PouzivatEET", "PouzivatEET", Tick, "0"},
        {"EETCertUser", "EETCertUser", Text, "/data/cert/pokladna.p12"},
        {"EETCertUserPass", "EETCertUserPass", Secret, "heslo-k-certifikatu"},
        {"EETDic", "EETDic", Text, "CZ1212121218"},
        {"EETDICPoverujiciho", "EETDICPoverujiciho", Text, "CZ00000019"},
        {"EETIDPokladny", "EETIDPokladny", Text, "Kasa02"},
        {"EETBeznyRezim", "BeznyRezim", Hidden, "0"},
        {"ePor", "ePor", Text, "37"},
        {"ProdejMinus", "ProdejMinus", Tick, "1"},
        {"Zaokrouhlovat", "Zaokrouhlovat", Tick, "1"},
        {"PoProdejiVracetMnozstvi", "PoProdejiVracetMnozstvi", Tick, "0"},
        {"BezDPH", "BezDPH", Tick, "0"},
        {"Mena", "Mena", Text, "EUR"},
        {"PouzitDPH", "PouzitDPH", Tick, "0"},
        {"OddelujiciZnak", "OddelujiciZnak", Text, "=*"},
        {"CharsPerLine", "CharsPerLine", Spin, "46"},
        {"OddZnaku", "OddZnaku", Spin, "41"},
        {"EMail", "EMail", Text, "majitel@example.cz"},
        {"EETIDProvozovny", "EETIDProvozovny", Spin, "12"},
        {"EETEic", "EETEic", Text, "CZ12345678"},
        {"EETIDJednotky", "EETIDJednotky", Spin, "1"},
        {"EETEicPoverujiciho", "EETEicPoverujiciho", Text, "CZ00000019"},
        {"EETPovereniVicePopl", "EETPovereniVicePopl", Tick, "1"},
        {"Ostry", "Ostry", Choice, "1"},
        {"Tiskarna", "tiskarny", List, "1"},
        {"VychoziTiskarna", "VychoziTiskarna", List, "1"},
        {"TiskUctenkyDruh", "TiskUctenkyDruh", List, "1"}, // ESC/POS: its fields open
        {"EscPosCil", "EscPosCil", Text, "192.168.1.50:9100"},
        {"EscPosKodovaStranka", "EscPosKodovaStranka", List, "1250"},
        {"EscPosRez", "EscPosRez", List, "2"},
        {"EscPosSuplik", "EscPosSuplik", List, "2"},
        {"SMTPServer", "SMTPServerUser", Text, "smtp.obchod.cz"},
        {"SMTPUserName", "SMTPUserNameUser", Text, "pokladna@obchod.cz"},
        {"SMTPPassWord", "SMTPPasswordUser", Secret, "tajne"},
        {"SMTPPort", "SMTPPortUser", Text, "587"},
        {"SMTPBezSifrovani", "SMTPBezSifrovani", Tick, "1"},
        {"EANCheck", "EANCheck", Tick, "0"},
        {"AdresaEmailemUctenky", "AdresaEmailemUctenky", Text, "uctenky@obchod.cz"},
        {"ZobrazitStavSkladu", "ZobrazitStavSkladu", Tick, "1"},
        {"ZadavatPrijatouCastku", "ZadavatPrijatouCastku", Tick, "1"},
        {"PocatecniHotovost", "PocatecniHotovost", Text, "2500,5"},
        {"CentralniDB", "CentralniDB", Secret, "host=centrala dbname=obchod password=tajne"},
        {"CentralniIdPokladny", "CentralniIdPokladny", Text, "kasa-2"},
    };
    // Adds eight rows, UcetHlavickaRadek1 to 4 and UcetPatickaRadek1 to 4. Each text names its own
    // field, so two swapped lines would be noticed, and its Czech letters and dash test the path
    // for characters outside ASCII.
    for (int i = 1; i <= 4; ++i) {
        for (const std::string family : {"UcetHlavickaRadek", "UcetPatickaRadek"})
            flips.push_back({family + std::to_string(i), family + std::to_string(i), Text,
                             "Řádek " + std::to_string(i) + " – " + family});
    }
    // Five different whole numbers, so a rate saved under a neighbour's key shows up.
    const char* rates[] = {"10", "12", "15", "5", "1"};
    for (int s = 1; s <= 5; ++s) {
        const std::string n = std::to_string(s);
        flips.push_back({"DPHSazba" + n, "DPHSazba" + n, Text, rates[s - 1]});
        flips.push_back({"K" + n, "K" + n, Tick, "1"});
        // One click inverts the box: 1 and 2 start ticked and end as "0", 3 to 5 start empty and
        // end as "1".
        flips.push_back({"UseD" + n, "UseD" + n, Tick, s <= 2 ? "0" : "1"});
        flips.push_back({"Koef" + n, "Koef" + n, Text, s == 1 ? "0,2" : "0,05"});
    }

    // Every key is on the screen, except the till's two print switches.
    std::set<std::string> covered{"KopieUctenky", "TiskUctenky", "Testovaci"};
    // Testovaci is exempt because it has no row of its own; it is checked separately after the
    // save, as the counterpart of Ostry.
    for (const auto& flip : flips)
        covered.insert(flip.key);
    // Goes through the configuration's own key list, so a key added there without a row in this
    // table fails by name.
    for (const auto& key : configKeys())
        EXPECT_TRUE(covered.count(key.name)) << key.name << " is not on the screen";

    // Rows run in table order because a disabled field ignores keys and clicks. Koef1 takes text
    // only once MatematickyOdpocet has been clicked off, and AdresaEmailemUctenky only once
    // PosilatUctenkyEmailem is ticked.
    for (const auto& flip : flips) {
        SCOPED_TRACE(flip.key);
        const char* name = flip.widget.c_str();
        switch (flip.kind) {
        case Text:
        case Secret:
            f.type(name, qs(flip.typed));
            break;
        case Tick:
        case Choice:
            f.click(name);
            break;
        case Hidden:
            // This box is not shown, so the mouse cannot reach it and it is toggled in code.
            f.widget<QCheckBox>(name)->click();
            break;
        case Spin: {
            auto* spin = f.widget<QSpinBox>(name);
            f.showPageOf(spin);
            QTest::keyClick(spin, Qt::Key_Up);
            break;
        }
        // Down moves to the next entry. The stored string need not be its position: EscPosRez
        // expects 2 and EscPosKodovaStranka expects 1250 after the same single key.
        case List: {
            auto* list = f.widget<QComboBox>(name);
            f.showPageOf(list);
            QTest::keyClick(list, Qt::Key_Down);
            break;
        }
        }
    }
    // A save that succeeds closes the form and brings the till back, while a refused one leaves
    // the form open, so the next two checks also show that no value was rejected.
    f.click("UlozitKonfiguraci");
    EXPECT_FALSE(f.form->isVisible());
    EXPECT_TRUE(f.screens->form2()->isVisible());

    for (const auto& flip : flips) {
        const std::string stored = f.stored(flip.key);
        // unprotect() returns an optional, so a value that cannot be recovered fails the
        // comparison and does not pass for an empty text.
        if (flip.kind == Secret) {
            EXPECT_EQ(f.t.secrets.unprotect(stored), std::optional<std::string>(flip.typed)) << flip.key;
        } else {
            EXPECT_EQ(stored, flip.typed) << flip.key;
        }
    }
    // Clicking Ostry clears the other option of the pair, and both keys are written.
    EXPECT_EQ(f.stored("Testovaci"), "0");

    // Shown again, the screen loads what was saved.
    f.form->show();
    // Lists, spin boxes and options are left to the samples after the loop, since what a widget
    // shows may differ from the stored string: tiskarny is stored as 1 and shows PDF.
    for (const auto& flip : flips) {
        if (flip.kind == Text || flip.kind == Secret) {
            EXPECT_EQ(f.widget<QLineEdit>(flip.widget.c_str())->text(), qs(flip.typed)) << flip.key;
        } else if (flip.kind == Tick) {
            EXPECT_EQ(f.widget<QCheckBox>(flip.widget.c_str())->isChecked(), flip.typed == "1") << flip.key;
        }
    }
    EXPECT_EQ(f.widget<QSpinBox>("CharsPerLine")->value(), 46);
    EXPECT_EQ(f.widget<QComboBox>("tiskarny")->currentText(), u("PDF"));
    EXPECT_TRUE(f.widget<QRadioButton>("Ostry")->isChecked());
    EXPECT_FALSE(f.widget<QRadioButton>("Testovaci")->isChecked());
}

// Separates three stages: an edit changes the configuration in memory at once, the account used
// for sending follows on save, and so does the file.
TEST(SettingsScreen, TypedValuesAreInForceAtOnceAndTheWindowButtonSavesNothing) {
    SettingsScreen f;
    f.open();
    // Held by reference, so the later checks see both what the form writes and what the reload
    // puts back.
    Config& values = f.t->settings.values;
    f.type("Mena", u("EUR"));
    f.click("PouzitDPH");
    f.type("SMTPServerUser", u("smtp.obchod.cz"));
    EXPECT_EQ(values.Mena, "EUR");
    EXPECT_FALSE(values.PouzitDPH);
    EXPECT_EQ(values.SMTPServer, "smtp.obchod.cz");
    EXPECT_NE(f.t->settings.mail.server, "smtp.obchod.cz"); // sending changes only on save

    // The till is hidden first, so finding it visible afterwards proves that closing the form
    // brought it back.
    f.screens->form2()->hide();
    f.form->close();
    EXPECT_TRUE(f.screens->form2()->isVisible());
    EXPECT_FALSE(std::filesystem::exists(f.t.file("Valmorka.cfg")));
    EXPECT_EQ(values.Mena, "EUR"); // still in force until the next load

    // Showing the form loads the configuration again. There is no file, so the defaults return and
    // EUR gives way to Kč.
    f.form->show();
    EXPECT_EQ(values.Mena, "Kč");
    EXPECT_EQ(f.widget<QLineEdit>("Mena")->text(), u("Kč"));
    EXPECT_TRUE(f.widget<QCheckBox>("PouzitDPH")->isChecked());
}

TEST(SettingsScreen, OpensOnThePrinterPageAndOffersEetWhileItCanBeUsed) {
    SettingsScreen f;
    TForm6* form = f.open();
    // Larger than the old 602 × 549 for fingertip fields, and never larger than the screen.
    EXPECT_GE(form->width(), 602);
    // frameGeometry() includes the title bar and borders, so the whole window has to fit, not just
    // its content.
    EXPECT_TRUE(form->screen()->availableGeometry().contains(form->frameGeometry()));
    EXPECT_EQ(form->windowTitle(), u("Nastavení systému"));
    EXPECT_TRUE(form->windowFlags().testFlag(Qt::Tool));
    QTabWidget* pager = form->TABPager();
    QStringList pages;
    for (int i = 0; i < pager->count(); ++i)
        pages << pager->widget(i)->objectName() + QStringLiteral(":") + pager->tabText(i);
    // The order matters as well as the names, because the tests address pages by index: 1 is
    // EETTab, 3 is EmailTAB and 4 is ChovaniTAB.
    EXPECT_EQ(pages, (QStringList{u("ZakladniNastaveniTab:Základní nastavení"),
                                  u("EETTab:Elektronická Evidence Tržeb"), u("TiskTAB:Tiskárna a Účtenky"),
                                  u("EmailTAB:E-Mail"), u("ChovaniTAB:Chování")}));
    // The first page keeps its index although its tab is not offered.
    EXPECT_FALSE(pager->isTabVisible(0));
    EXPECT_EQ(pager->currentWidget()->objectName(), QStringLiteral("TiskTAB"));
    EXPECT_EQ(f.widget<QPushButton>("DefaultniKoeficienty")->toolTip(),
              u("Kliknutím nastavíte platné odpočtové koeficienty pro ČR pro rok 2017"));
    // isVisible() is false for anything on a page that is not in front, so it would prove nothing
    // here; isHidden() speaks of the widget itself.
    for (const char* hidden : {"InitPoplatnika", "OdeslatPrimo", "TiskBut", "VygenerujBut",
                               "NacistKonfiguraci", "Prvni_zaslani", "Overeni", "OFFLine", "BeznyRezim",
                               "lRes", "mInfo", "FIK", "BKP", "PKP", "NastavTiskarnu", "VratTiskarnu"})
        EXPECT_TRUE(f.widget<QWidget>(hidden)->isHidden()) << hidden;

    // Version 3 until its end, then the fields of EET 2.0 (to be filled in before it starts); with no
    // EET 2.0 in the deployment nothing is offered after the end. "Nejsem plátce DPH" is always there.
    const struct {
        // The first two rows are one second apart and mark the switch: at 22:59:59 the version 3
        // fields are still shown, at 23:00:00 those of EET 2.0. In the last row v4Fields is not
        // read, because the fields are compared only where EET is offered.
        LocalDateTime now;
        bool eet2;
        bool eetOffered;
        bool v4Fields;
    } moments[] = {
        {{2022, 12, 31, 22, 59, 59, 0}, true, true, false},
        {{2022, 12, 31, 23, 0, 0, 0}, true, true, true},
        {{2027, 1, 1, 8, 0, 0, 0}, true, true, true},
        {{2024, 6, 1, 8, 0, 0, 0}, false, false, true},
    };
    for (const auto& m : moments) {
        // What is offered is settled when the form is shown, so each moment hides it, sets the
        // clock and shows it again.
        form->hide();
        f.t.clock.time = m.now;
        // A change in Nasazeni.cfg takes effect only in a newly built system, which also needs new
        // screens. The old form and pager pointers end with them and are fetched again. The file
        // stays in place, so a row like this belongs at the end of the table.
        if (!m.eet2) {
            writeBytes(f.t.file("Nasazeni.cfg"), "[Global]\r\nEET2Od=0\r\n");
            f.t.make();
            f.screens.reset();
            form = f.open();
            form->hide();
            pager = form->TABPager();
        }
        // Another page is put in front beforehand, so the check below proves that showing the form
        // returns to TiskTAB.
        pager->setCurrentIndex(3);
        form->show();
        SCOPED_TRACE(m.now.year);
        EXPECT_EQ(pager->currentWidget()->objectName(), QStringLiteral("TiskTAB"));
        EXPECT_EQ(pager->isTabVisible(1), m.eetOffered);
        EXPECT_EQ(f.widget<QCheckBox>("PouzivatEET")->isEnabled(), m.eetOffered);
        EXPECT_TRUE(f.widget<QCheckBox>("PouzivatEET")->isChecked()); // the state itself stays
        if (m.eetOffered) {
            // The two sets exclude each other: where EETEic and EETIDJednotky are shown, EETDic
            // and EETIDProvozovny are hidden.
            EXPECT_EQ(f.widget<QLineEdit>("EETEic")->isHidden(), !m.v4Fields);
            EXPECT_EQ(f.widget<QSpinBox>("EETIDJednotky")->isHidden(), !m.v4Fields);
            EXPECT_EQ(f.widget<QLineEdit>("EETDic")->isHidden(), m.v4Fields);
            EXPECT_EQ(f.widget<QSpinBox>("EETIDProvozovny")->isHidden(), m.v4Fields);
        }
        // Asks whether the box would appear on its page, whatever the state of the windows above
        // it.
        EXPECT_TRUE(f.widget<QCheckBox>("BezDPH")->isVisibleTo(f.widget<QWidget>("TiskTAB")));
    }

    QTest::mouseClick(f.widget<QLabel>("Kontakt"), Qt::LeftButton);
    // Comparing the whole list also proves that one click opened exactly one address.
    EXPECT_EQ(f.t.shell.opened, (std::vector<std::string>{f.t->deployment.supportWeb}));
}

// The two boxes work in opposite directions: a ticked MatematickyOdpocet disables the ten
// coefficient widgets, while a ticked PosilatUctenkyEmailem enables the address.
TEST(SettingsScreen, CoefficientFieldsFollowTheDeductionBoxAndTheAddressItsBox) {
    SettingsScreen f;
    f.open();
    auto coefficientsEnabled = [&f](bool expected) {
        for (int s = 1; s <= 5; ++s) {
            for (const std::string& name : {"K" + std::to_string(s), "Koef" + std::to_string(s)})
                EXPECT_EQ(f.widget<QWidget>(name.c_str())->isEnabled(), expected) << name;
        }
    };
    coefficientsEnabled(false);
    EXPECT_FALSE(f.widget<QLineEdit>("AdresaEmailemUctenky")->isEnabled());
    f.click("MatematickyOdpocet");
    coefficientsEnabled(true);
    f.click("MatematickyOdpocet");
    coefficientsEnabled(false);
    f.click("PosilatUctenkyEmailem");
    EXPECT_TRUE(f.widget<QLineEdit>("AdresaEmailemUctenky")->isEnabled());

    // Here the states come from a load and not from a click. Both boxes were left ticked, the file
    // says 0 for both, so the coefficients must open and the address must close.
    f.form->hide();
    writeBytes(f.t.file("Valmorka.cfg"), "[Global]\r\nMatematickyOdpocet=0\r\nPosilatUctenkyEmailem=0\r\n");
    f.form->show();
    coefficientsEnabled(true);
    EXPECT_FALSE(f.widget<QLineEdit>("AdresaEmailemUctenky")->isEnabled());
}

// Both buttons only fill widgets; the account in use and the file stay as they were.
TEST(SettingsScreen, CzechDefaultsAndTheMailPresetFillFieldsOnly) {
    SettingsScreen f;
    writeBytes(f.t.file("Nasazeni.cfg"),
               "[Global]\r\nSMTPRelay=relay.example.cz\r\nNoReplyMail=noreply@example.cz\r\n"
               "MailPresetPassword=preset-heslo\r\n");
    f.t.make();
    f.open();
    // The fields are moved away from the defaults first, so the button has something to restore.
    // This click comes before the others because K2 and Koef1 are disabled until then.
    f.click("MatematickyOdpocet");
    f.type("DPHSazba3", u("7"));
    f.click("K2");
    f.type("Koef1", u("0,5"));
    f.click("UseD4");
    f.click("DefaultniKoeficienty");
    const char* rates[] = {"15", "21", "10", "0", "0"};
    // Each coefficient is rate / (100 + rate), rounded to four places: 15 / 115 = 0,1304, 21 / 121
    // = 0,1736 and 10 / 110 = 0,0909. A rate of 0 gives 0.
    const char* koefs[] = {"0,1304", "0,1736", "0,0909", "0", "0"};
    for (int s = 0; s < 5; ++s) {
        const std::string n = std::to_string(s + 1);
        EXPECT_EQ(f.widget<QLineEdit>(("DPHSazba" + n).c_str())->text(), u(rates[s]));
        EXPECT_EQ(f.widget<QLineEdit>(("Koef" + n).c_str())->text(), u(koefs[s]));
        EXPECT_FALSE(f.widget<QCheckBox>(("K" + n).c_str())->isChecked());
        // s counts from 0 here, so the boxes that end up ticked are UseD1 and UseD2.
        EXPECT_EQ(f.widget<QCheckBox>(("UseD" + n).c_str())->isChecked(), s < 2);
    }
    EXPECT_FALSE(f.widget<QCheckBox>("MatematickyOdpocet")->isChecked());

    // A copy, taken before the click, to compare the live account with.
    const MailAccount before = f.t->settings.mail;
    f.click("BralixServerBut");
    EXPECT_EQ(f.widget<QLineEdit>("SMTPServerUser")->text(), u("relay.example.cz"));
    EXPECT_EQ(f.widget<QLineEdit>("SMTPUserNameUser")->text(), u("noreply@example.cz"));
    EXPECT_EQ(f.widget<QLineEdit>("SMTPPasswordUser")->text(), u("preset-heslo"));
    EXPECT_EQ(f.widget<QLineEdit>("SMTPPortUser")->text(), u("25"));
    EXPECT_EQ(f.t->settings.mail.server, before.server);
    EXPECT_FALSE(std::filesystem::exists(f.t.file("Valmorka.cfg")));
}

TEST(SettingsScreen, ARefusedSaveKeepsTheScreenOpenAndSaysWhy) {
    const struct {
        // The value 70000 has five digits and so fits into the port field; only the save can
        // refuse it. An empty port and the "12a" in ePor are refused at the same stage.
        const char* field;
        const char* typed;
        const char* page;
        const char* message;
        const char* key;
        // These values are checked while the keys are being written, so a key that comes earlier
        // in the order is already in the file when the refused one is missing. Changing the order
        // of writing means changing this column.
        const char* writtenBefore;
    } cases[] = {
        {"SMTPPortUser", "70000", "EmailTAB",
         "SMTP port musí být celé číslo od 1 do 65535. Opravte jej a uložte znovu.", "SMTPPort",
         "SMTPPassWord"},
        {"SMTPPortUser", "", "EmailTAB",
         "SMTP port musí být celé číslo od 1 do 65535. Opravte jej a uložte znovu.", "SMTPPort",
         "SMTPPassWord"},
        {"ePor", "12a", "TiskTAB",
         "Pořadové číslo účtenky musí být celé číslo od 1 do 2147483646. Opravte je a uložte znovu.", "ePor",
         "EETBeznyRezim"},
    };
    for (const auto& c : cases) {
        SettingsScreen f;
        f.open();
        f.type(c.field, u(c.typed));
        // No case expects page 4, so finding the named page in front proves that the refusal
        // switched to it.
        f.form->TABPager()->setCurrentIndex(4);
        f.click("UlozitKonfiguraci");
        EXPECT_TRUE(f.form->isVisible()) << c.typed;
        EXPECT_EQ(f.form->TABPager()->currentWidget()->objectName(), QString::fromLatin1(c.page));
        f.t.dialogs.shown.erase(f.t.dialogs.shown.begin()); // the start-up mail question
        EXPECT_EQ(f.t.dialogs.texts(), (std::vector<std::string>{c.message}));
        EXPECT_EQ(f.stored(c.key), "<chybí>");
        EXPECT_NE(f.stored(c.writtenBefore), "<chybí>");
        // The failed number conversion also leaves an entry in the error log, besides the message
        // on screen.
        EXPECT_NE(f.log().find("EConvertError"), std::string::npos) << f.log();
    }
    // What EET could not take stops the save before anything is written, on the EET page.
    const struct {
        // In the first value only the letter "č" is at fault, since spaces and dots are allowed
        // and its 12 characters fit the limit of 20. The second has the right eight digits but a
        // space after CZ.
        const char* field;
        const char* typed;
        const char* message;
    } eet[] = {
        {"EETIDPokladny", "Pokladna č.1",
         "ID pokladny (EETIDPokladny) smí mít 1 až 20 znaků: písmena bez diakritiky, číslice, mezeru a . , : "
         "; / # "
         "- _ Opravte hodnotu a uložte znovu."},
        {"EETEic", "CZ 12345678",
         "EIČ poplatníka (EETEic) se píše jako CZ a 8 až 10 číslic bez mezer, například CZ12345678. Opravte "
         "hodnotu a uložte znovu."},
    };
    for (const auto& c : eet) {
        SettingsScreen f;
        // Set before open(), because the clock decides which fields the form shows.
        f.t.clock.time = {2027, 1, 5, 10, 0, 0, 0}; // EET 2.0's fields
        f.open();
        f.type(c.field, u(c.typed));
        f.form->TABPager()->setCurrentIndex(4);
        f.click("UlozitKonfiguraci");
        EXPECT_TRUE(f.form->isVisible()) << c.field;
        EXPECT_EQ(f.form->TABPager()->currentWidget()->objectName(), QStringLiteral("EETTab"));
        f.t.dialogs.shown.erase(f.t.dialogs.shown.begin());
        EXPECT_EQ(f.t.dialogs.texts(), (std::vector<std::string>{c.message}));
        EXPECT_EQ(f.stored(c.field), "<chybí>");
        // A second key, unrelated to the refused value, shows that the save stopped before writing
        // it too.
        EXPECT_EQ(f.stored("PouzivatEET"), "<chybí>");
    }
    // A VAT rate that every checkout would refuse stops the save on its own page.
    for (const char* typed : {"21,5", "abc"}) {
        // "21,5" is a number but not a whole one and "abc" is no number; both get the same
        // message.
        SettingsScreen f;
        f.open();
        f.type("DPHSazba2", u(typed));
        f.form->TABPager()->setCurrentIndex(4);
        f.click("UlozitKonfiguraci");
        EXPECT_TRUE(f.form->isVisible()) << typed;
        EXPECT_EQ(f.form->TABPager()->currentWidget()->objectName(), QStringLiteral("TiskTAB"));
        // The cursor lands in the refused field. focusWidget() on the form answers this even when
        // the window is not active.
        EXPECT_EQ(f.form->focusWidget(), f.widget<QLineEdit>("DPHSazba2"));
        f.t.dialogs.shown.erase(f.t.dialogs.shown.begin());
        EXPECT_EQ(
            f.t.dialogs.texts(),
            (std::vector<std::string>{"Sazba DPH 2 (DPHSazba2) musí být celé číslo procent, například 21. "
                                      "Opravte hodnotu a uložte znovu."}));
        EXPECT_EQ(f.stored("DPHSazba2"), "<chybí>");
    }

    // A port field takes digits only, at most five.
    SettingsScreen f;
    f.open();
    // The letters are dropped as they are typed: 2, 5, 1, 2, 3 remain, which is exactly the limit
    // of five digits.
    f.type("SMTPPortUser", u("2a5b123"));
    EXPECT_EQ(f.widget<QLineEdit>("SMTPPortUser")->text(), u("25123"));
}

TEST(SettingsScreen, MailButtonsSendWithTheSavedAccount) {
    SmtpPeer peer;
    // Without a listening peer the rest would fail for the wrong reason, so the test stops here.
    ASSERT_NE(peer.port(), 0);
    SettingsScreen f;
    // Written before open(), so that start-up loads this account. With a server other than
    // localhost stored, the start-up question does not come either, and the dialog list holds only
    // the result of sending.
    RecordFile(f.t.file("Valmorka.cfg")).edit([&peer](RecordDocument& d) {
        d.writeText("Global", "SMTPServer", "127.0.0.1");
        d.writeText("Global", "SMTPPort", std::to_string(peer.port()));
        d.writeText("Global", "SMTPUserName", "");
    });
    f.open();
    // The button asks for the recipient, so the address must be waiting before the click; the
    // peer's record then shows that it was used.
    f.t.dialogs.inputs.push_back("majitel@example.cz");
    f.click("TestEmailuBut");
    EXPECT_EQ(f.t.dialogs.texts(),
              (std::vector<std::string>{"Zpráva v pořádku odeslána. \nStav: OK: Příjemců: 1 Příloh: 0"}));
    EXPECT_NE(peer.summary(1).find("rcpt: majitel@example.cz\n"), std::string::npos);

    // This button reports through its own caption, which goes from "Test" to "Test OK" or "Test
    // KO!!".
    auto* receiptTest = f.widget<QPushButton>("OdeslatUcetEmailemBut");
    EXPECT_EQ(receiptTest->text(), QStringLiteral("Test"));
    f.click("OdeslatUcetEmailemBut");
    EXPECT_EQ(receiptTest->text(), QStringLiteral("Test OK"));
    EXPECT_TRUE(peer.received(2));
    // With the peer stopped the connection fails, and the caption must change from the earlier
    // success.
    peer.process.stop();
    f.click("OdeslatUcetEmailemBut");
    EXPECT_EQ(receiptTest->text(), QStringLiteral("Test KO!!"));
    EXPECT_EQ(f.t.dialogs.shown.size(), 1u); // the receipt mail shows no message
}

TEST(SettingsScreen, StartupMailQuestion) {
    for (const DialogButton answer : {ButtonYes, ButtonNo}) {
        SettingsScreen f;
        writeBytes(f.t.file("Nasazeni.cfg"),
                   "[Global]\r\nSMTPRelay=relay.example.cz\r\nNoReplyMail=noreply@example.cz\r\n"
                   "MailPresetPassword=preset-heslo\r\n");
        f.t.make();
        // startUp() would queue a No of its own, so the screens are made and the first tick is run
        // by hand to try both answers.
        Screens& s = f.make();
        f.t.dialogs.answers.push_back(answer);
        f.t->lifecycle.tick(s);
        // open() is not used here, so form is set directly for widget() to work.
        f.form = s.form6();
        EXPECT_EQ(f.t.dialogs.texts(),
                  (std::vector<std::string>{"Není nastaven SMTP server. Chcete jej nyní nastavit?"}));
        // Yes leads to the settings on the mail page in place of the till; No leads to the till.
        EXPECT_EQ(s.form6()->isVisible(), answer == ButtonYes);
        EXPECT_EQ(s.form2()->isVisible(), answer == ButtonNo);
        if (answer == ButtonYes) {
            EXPECT_EQ(f.form->TABPager()->currentWidget()->objectName(), QStringLiteral("EmailTAB"));
        }
        EXPECT_EQ(f.widget<QLineEdit>("SMTPServerUser")->text(), u("relay.example.cz"));
        EXPECT_EQ(f.widget<QLineEdit>("SMTPUserNameUser")->text(), u("noreply@example.cz"));
        EXPECT_EQ(f.widget<QLineEdit>("SMTPPortUser")->text(), u("25"));
        // The password is the one mail field that depends on the answer: empty after Yes, the
        // preset after No. The others are filled in both cases, even while the form is not
        // visible.
        EXPECT_EQ(f.widget<QLineEdit>("SMTPPasswordUser")->text(),
                  answer == ButtonYes ? QString() : u("preset-heslo"));
        EXPECT_FALSE(std::filesystem::exists(f.t.file("Valmorka.cfg")));
    }
}

// The check runs in the background: its failure is logged and the start-up goes on to the question.
TEST(SettingsScreen, AFailedUpdateCheckAtStartupIsLoggedAndTheMailQuestionStillComes) {
    SettingsScreen f;
    // Nothing listens on the chosen port, so the check fails on connecting. The address is read
    // when the system is built, hence the file comes before make().
    writeBytes(f.t.file("Nasazeni.cfg"),
               "[Global]\r\nUpdateURL=http://127.0.0.1:" + std::to_string(unusedPort()) + "/UpDate.dat\r\n");
    f.t.make();
    // Queued before the screens exist, because nothing here calls tick(): the wait below runs the
    // event loop, and start-up happens in it.
    f.t.dialogs.answers.push_back(ButtonNo);
    f.make();
    QTRY_VERIFY_WITH_TIMEOUT(
        f.log().find("EIdSocketError - Nelze se připojit k serveru 127.0.0.1") != std::string::npos, 5000);
    EXPECT_NE(f.log().find("Form1.SystemovyTimer"), std::string::npos);
    EXPECT_EQ(f.t.dialogs.texts(),
              (std::vector<std::string>{"Není nastaven SMTP server. Chcete jej nyní nastavit?"}));
    EXPECT_EQ(f.t->lifecycle.StavSystemu(), "RUN");
}

TEST(SettingsScreenTouch, TickBoxesOptionButtonsAndSpinArrowsAreFingertipSized) {
    SettingsScreen f;
    f.open();
    // Lets pending layout and style work finish before anything is measured.
    QApplication::processEvents();
    int checked = 0;
    for (QAbstractButton* b : f.form->findChildren<QAbstractButton*>()) {
        const bool radio = qobject_cast<QRadioButton*>(b) != nullptr;
        if (!radio && !qobject_cast<QCheckBox*>(b)) continue;
        // The style is asked for the mark alone; the widget's own size includes the label and
        // would hide a mark that is too small.
        QStyleOptionButton option;
        option.initFrom(b);
        const QRect indicator = b->style()->subElementRect(
            radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &option, b);
        EXPECT_GE(indicator.width(), 24) << b->objectName().toStdString();
        EXPECT_GE(indicator.height(), 24) << b->objectName().toStdString();
        ++checked;
    }
    // A loop that found nothing would pass, so a minimum number of measured boxes is required.
    EXPECT_GE(checked, 15);
    for (const char* name : {"CharsPerLine", "OddZnaku", "EETIDProvozovny"}) {
        auto* spin = f.widget<QSpinBox>(name);
        QStyleOptionSpinBox option;
        option.initFrom(spin);
        option.rect = QRect(QPoint(), spin->sizeHint()); // also on a page not shown yet
        option.subControls = QStyle::SC_All;
        for (auto arrow : {QStyle::SC_SpinBoxUp, QStyle::SC_SpinBoxDown}) {
            const QRect r = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, arrow, spin);
            EXPECT_GE(r.width(), 32) << name;
            EXPECT_GE(r.height(), 20) << name;
        }
        // A spin box on a page that is not in front has its arrows measured but cannot take a
        // click.
        if (!spin->isVisible()) continue;
        // A tap on the upper arrow steps the value.
        option.rect = spin->rect();
        // The value is read before the click, and the upper limit is allowed for: a box already at
        // its maximum stays there.
        const int before = spin->value();
        const QRect up =
            spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
        QTest::mouseClick(spin, Qt::LeftButton, {}, up.center());
        EXPECT_EQ(spin->value(), std::min(before + 1, spin->maximum())) << name;
    }
}
