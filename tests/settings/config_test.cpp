/*
 * Tests how the settings get their values, keep them and pass them on. A typical test writes
 * Valmorka.cfg or Nasazeni.cfg into the directory of a TestSystem, loads through loaded() and
 * reads the fields of Settings::values. Nasazeni.cfg supplies the defaults of a deployment, and
 * tests that write it call make() before they load; Valmorka.cfg holds what the shop has saved,
 * and the next load picks it up. Other tests go the opposite way: they change values in memory,
 * call save() or a writer of one key, and read the file back through Settings::file(). Password
 * protection and certificate file names are covered at the end.
 */
#include "settings/settings.h"
#include "store/errors.h"
#include "support/eet_support.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;

namespace {

// The result refers into the TestSystem, so t must outlive it. Tests that call make() fetch the
// settings again through this function rather than reuse an older reference.
Settings& loaded(TestSystem& t) {
    t->settings.load(t.printer);
    return t->settings;
}

} // namespace

TEST(Config, MissingFileGivesTheTableDefaults) {
    TestSystem t;
    const Config& c = loaded(t).values;
    EXPECT_TRUE(c.PouzivatEET);
    EXPECT_TRUE(c.Testovaci);
    EXPECT_FALSE(c.Ostry);
    EXPECT_TRUE(c.BezDPH);
    EXPECT_EQ(c.DPHSazba, (std::array<std::string, 5>{"15", "21", "0", "0", "0"}));
    EXPECT_TRUE(c.MatematickyOdpocet);
    EXPECT_EQ(c.CharsPerLine, 45);
    EXPECT_EQ(c.OddelujiciZnak, "-");
    EXPECT_EQ(c.OddZnaku, 40);
    EXPECT_EQ(c.ePor, "1");
    EXPECT_FALSE(c.TiskUctenky);
    EXPECT_FALSE(c.KopieUctenky);
    EXPECT_EQ(c.EETIDProvozovny, 11);
    EXPECT_EQ(c.EETIDPokladny, "Kasa01");
    EXPECT_EQ(c.Mena, "Kč");
    // The first two match the rates above as rate / (100 + rate): 15/115 gives 0,1304 and 21/121
    // gives 0,1736. The third does not follow from its rate of 0, so these defaults are not simply
    // worked out from DPHSazba.
    EXPECT_EQ(c.Koef, (std::array<std::string, 5>{"0,1304", "0,1736", "0,0909", "0", "0"}));
    EXPECT_EQ(c.UseD, (std::array<bool, 5>{true, true, false, false, false}));
    EXPECT_EQ(c.UcetPatickaRadek[0], "Děkujeme za Vaši návštěvu!");
    // With no printer number stored, both fields take the current one of the printer list handed
    // to load().
    EXPECT_EQ(c.Tiskarna, t.printer.current);
    EXPECT_EQ(c.VychoziTiskarna, t.printer.current);
    EXPECT_EQ(c.SMTPPort, "25");
    EXPECT_EQ(c.TiskUctenkyDruh, 0);
    EXPECT_EQ(c.EscPosCil, "");
    EXPECT_EQ(c.EscPosKodovaStranka, 852);
    EXPECT_EQ(c.EscPosRez, 1);
    EXPECT_EQ(c.EscPosSuplik, 0);
    // Loading must leave the disk alone; the defaults stay in memory until something is saved.
    EXPECT_FALSE(std::filesystem::exists(t.file("Valmorka.cfg")));
}

// One deployment entry can feed several fields: NoReplyMail becomes the SMTP user name as well as
// both mail addresses.
TEST(Config, MakersDefaultsComeFromTheDeployment) {
    TestSystem t;
    writeBytes(t.file("Nasazeni.cfg"),
               "[Global]\r\nSMTPRelay=relay.example.cz\r\nNoReplyMail=noreply@example.cz\r\n"
               "WebAddress=www.example.cz\r\nCertPassword=abc\r\nMailPresetPassword=pw\r\n");
    t.make();
    const Config& c = loaded(t).values;
    EXPECT_EQ(c.SMTPServer, "relay.example.cz");
    EXPECT_EQ(c.SMTPUserName, "noreply@example.cz");
    EXPECT_EQ(c.SMTPPassWord, "pw");
    EXPECT_EQ(c.EETCertUserPass, "abc");
    EXPECT_EQ(c.EMail, "noreply@example.cz");
    EXPECT_EQ(c.AdresaEmailemUctenky, "noreply@example.cz");
    EXPECT_EQ(c.UcetHlavickaRadek[3], "www.example.cz");
}

TEST(Config, TheShippedDeploymentPresetsTheCzechVatRatesOfTwentyTwentyFour) {
    TestSystem t;
    std::filesystem::copy_file(std::filesystem::path(VALMORKA_SOURCE_DIR) / "deploy/Nasazeni.cfg",
                               t.file("Nasazeni.cfg"));
    t.make();
    EXPECT_EQ(loaded(t).values.DPHSazba, (std::array<std::string, 5>{"12", "21", "0", "0", "0"}));
    // A rate the shop has saved is its own; a slot the deployment leaves out keeps the built-in one.
    writeBytes(t.file("Valmorka.cfg"), "[Global]\r\nDPHSazba2=20\r\n");
    // The layers are decided slot by slot: the saved 20 replaces the deployment's 21, while slot 1
    // still shows the deployment's 12.
    EXPECT_EQ(loaded(t).values.DPHSazba, (std::array<std::string, 5>{"12", "20", "0", "0", "0"}));
    writeBytes(t.file("Nasazeni.cfg"), "[Global]\r\nDPHSazba4=10\r\n");
    // The saved file has to go first, otherwise its 20 would still cover slot 2 and hide the
    // built-in 21.
    std::filesystem::remove(t.file("Valmorka.cfg"));
    t.make();
    EXPECT_EQ(loaded(t).values.DPHSazba, (std::array<std::string, 5>{"15", "21", "0", "10", "0"}));
}

// What replaces a bad value depends on its kind. Text that does not parse, such as abc, gives the
// default. A number outside a range moves to the nearest end, so 5000 becomes 1000 and 7 becomes
// 2. A number that is not among fixed choices gives the default, so 3 for EscPosSuplik becomes 0.
TEST(Config, UnreadableValuesGiveDefaults) {
    TestSystem t;
    writeBytes(t.file("Valmorka.cfg"),
               "[Global]\r\nCharsPerLine=abc\r\nPouzivatEET=ano\r\nePor=x\r\nTiskarna=9\r\n"
               "OddZnaku=0\r\nEETIDProvozovny=5000\r\nEscPosKodovaStranka=437\r\nEscPosSuplik=3\r\n"
               "EscPosRez=7\r\n");
    const Config& c = loaded(t).values;
    EXPECT_EQ(c.CharsPerLine, 45);
    EXPECT_TRUE(c.PouzivatEET);
    EXPECT_EQ(c.ePor, "1");
    EXPECT_EQ(c.Tiskarna, -1); // outside the printer list: no selection
    EXPECT_EQ(c.OddZnaku, 1);  // the number fields hold their range
    EXPECT_EQ(c.EETIDProvozovny, 1000);
    EXPECT_EQ(c.EscPosRez, 2);
    EXPECT_EQ(c.EscPosKodovaStranka, 852); // not one of the choices: the default
    EXPECT_EQ(c.EscPosSuplik, 0);
}

// Driven by configKeys(), so a key added to the table is covered without a change here as long as
// its field is a bool, an int or a string; std::get would throw for another type.
TEST(Config, SaveThenLoadRoundTripsEveryKey) {
    TestSystem t;
    Settings& s = loaded(t);
    // A value per key that differs from its default.
    for (const auto& key : configKeys()) {
        // The variant holds a pointer into s.values, so the assignments below change the settings
        // themselves.
        const ConfigFieldRef ref = key.field(s.values);
        if (auto* b = std::get_if<bool*>(&ref)) {
            **b = !**b;
        } else if (auto* i = std::get_if<int*>(&ref)) {
            // The number must be one that load() keeps, or the comparison fails: an entry of the
            // printer list, a listed choice, or a value within the range. A range of 0 to 2 gives
            // 2, one of 1 to 1000 gives 4.
            if (key.type == ConfigType::PrinterIndex)
                **i = 1;
            else if (!key.allowed.empty())
                **i = key.allowed.back();
            else
                **i = key.maximum - key.minimum > 3 ? key.minimum + 3 : key.maximum;
        } else {
            // save() refuses text that is not a whole number in these keys, and 4242 also passes
            // as a port. The dash in the other texts checks that characters beyond ASCII survive
            // the file.
            auto* text = std::get<std::string*>(ref);
            *text = key.type == ConfigType::IntegerText ? "4242" : key.name + " – hodnota";
        }
    }
    // A load clears Testovaci when Ostry is set, so the pair is fixed at a combination that comes
    // back unchanged, whatever the loop made of it.
    s.values.Ostry = true;
    s.values.Testovaci = false;
    std::vector<std::string> expected;
    for (const auto& key : configKeys())
        expected.push_back(s.valueText(key));
    s.save();
    // Wiped so that a key missing from the file shows up as a default instead of passing on the
    // value left in memory.
    s.values = Config{};
    s.load(t.printer);
    for (size_t i = 0; i < configKeys().size(); ++i)
        EXPECT_EQ(s.valueText(configKeys()[i]), expected[i]) << configKeys()[i].name;
    // Keys are written in table order, the secrets protected.
    const RecordDocument doc = s.file().load();
    std::vector<std::string> names;
    for (const auto& key : configKeys())
        names.push_back(key.name);
    EXPECT_EQ(doc.keyNames("Global"), names);
    EXPECT_EQ(t.secrets.unprotect(doc.readText("Global", "SMTPPassWord", "")), "SMTPPassWord – hodnota");
    EXPECT_EQ(readBytes(t.file("Valmorka.cfg")).find("SMTPPassWord – hodnota"), std::string::npos);
    // The mail account is a copy of its own, with the port turned from text into a number.
    EXPECT_EQ(s.mail.password, "SMTPPassWord – hodnota");
    EXPECT_EQ(s.mail.port, 4242);
}

// A value that is not in protected form is taken as the password itself. This differs from a
// protected value whose key is lost, which loads as empty.
TEST(Config, PlainPasswordsOfOlderFilesStillLoad) {
    TestSystem t;
    writeBytes(t.file("Valmorka.cfg"), "[Global]\r\nSMTPPassWord=tajne\r\nEETCertUserPass=eet\r\n");
    const Config& c = loaded(t).values;
    EXPECT_EQ(c.SMTPPassWord, "tajne");
    EXPECT_EQ(c.EETCertUserPass, "eet");
}

// With both set, Ostry clears Testovaci. With both zero neither is forced on, and the stored 0
// beats the default of true for Testovaci.
TEST(Config, EndpointChoicesAreExclusiveTheLaterWins) {
    TestSystem t;
    writeBytes(t.file("Valmorka.cfg"), "[Global]\r\nTestovaci=1\r\nOstry=1\r\n");
    EXPECT_FALSE(loaded(t).values.Testovaci);
    EXPECT_TRUE(t->settings.values.Ostry);
    writeBytes(t.file("Valmorka.cfg"), "[Global]\r\nTestovaci=0\r\nOstry=0\r\n");
    EXPECT_FALSE(loaded(t).values.Testovaci);
    EXPECT_FALSE(t->settings.values.Ostry);
}

// save() writes key by key in table order and throws at the first bad number. Keys before it are
// then already in the file, while the bad one and those after it are not.
TEST(Config, SaveStopsAtANumberThatIsNotWhole) {
    TestSystem t;
    Settings& s = loaded(t);
    s.values.PouzivatEET = false;
    s.values.ePor = "12a";
    s.values.Mena = "EUR";
    EXPECT_THROW(s.save(), ConversionError);
    const RecordFile f = s.file();
    EXPECT_EQ(f.readText("Global", "PouzivatEET", ""), "0");
    EXPECT_EQ(f.readText("Global", "EETIDPokladny", ""), "Kasa01");
    // The fallback "none" tells a key that was not written from one stored as empty text.
    EXPECT_EQ(f.readText("Global", "ePor", "none"), "none");
    EXPECT_EQ(f.readText("Global", "Mena", "none"), "none");

    // With ePor whole again the next save gets further: SMTPServer is written and SMTPPort stops
    // it.
    s.values.ePor = "7";
    s.values.SMTPServer = "smtp.example.cz";
    s.values.SMTPPort = "70000x";
    EXPECT_THROW(s.save(), ConversionError);
    EXPECT_EQ(f.readText("Global", "SMTPServer", ""), "smtp.example.cz");
    EXPECT_EQ(f.readText("Global", "SMTPPort", "none"), "none");
    EXPECT_NE(s.mail.server, "smtp.example.cz"); // the sender's copies change only on a completed save

    // A port must also be one a connection can use.
    for (const char* port : {"70000", "0", "-25", ""}) {
        s.values.SMTPPort = port;
        try {
            // Caught by hand instead of with EXPECT_THROW, because the test also needs the key
            // that the exception carries.
            s.save();
            ADD_FAILURE() << port << " was saved";
        } catch (const InvalidConfigValue& e) {
            EXPECT_EQ(e.key(), "SMTPPort") << port;
        }
        EXPECT_EQ(f.readText("Global", "SMTPPort", "none"), "none") << port;
    }
    // 65535 is the highest port there is; it passes, and the completed save hands it to the mail
    // account.
    s.values.SMTPPort = "65535";
    s.save();
    EXPECT_EQ(s.mail.port, 65535);
}

TEST(Config, SingleKeyWriters) {
    TestSystem t;
    Settings& s = loaded(t);
    // Returns the current number and stores the next one in the file. The copy in memory stays at
    // 1 until reloadReceiptNumber() reads the file again.
    EXPECT_EQ(s.takeReceiptNumber(), 1);
    EXPECT_EQ(s.values.ePor, "1");
    EXPECT_EQ(s.file().readInteger("Global", "ePor", 0), 2);
    s.reloadReceiptNumber();
    EXPECT_EQ(s.values.ePor, "2");

    // The largest 32-bit int has no successor, so the call throws and leaves the stored number as
    // it was.
    s.file().writeInteger("Global", "ePor", 2147483647);
    EXPECT_THROW(s.takeReceiptNumber(), OverflowError);
    EXPECT_EQ(s.file().readInteger("Global", "ePor", 0), 2147483647);

    s.storeTiskUctenky(true);
    s.storeKopieUctenky(false);
    EXPECT_EQ(s.file().readText("Global", "TiskUctenky", ""), "1");
    EXPECT_EQ(s.file().readText("Global", "KopieUctenky", ""), "0");
    // The three keys are ePor and the two just stored: these writers add their own key and do not
    // save the whole table.
    EXPECT_EQ(s.file().load().keyNames("Global").size(), 3u);
}

// There is no load() between writing the file and the second check, so storedSmtpServer() reads
// the file itself.
TEST(Config, SmtpServerHasItsOwnStartupDefault) {
    TestSystem t;
    EXPECT_EQ(t->settings.storedSmtpServer(), "localhost");
    writeBytes(t.file("Valmorka.cfg"), "[Global]\r\nSMTPServer=smtp.example.cz\r\n");
    EXPECT_EQ(t->settings.storedSmtpServer(), "smtp.example.cz");
}

// The cutoff is exclusive: 22:59:59 still counts as in use, 23:00:00 no longer does. Switching
// PouzivatEET off wins even before it.
TEST(Config, EetIsInUseOnlyBeforeTheCutoff) {
    TestSystem t;
    Settings& s = loaded(t);
    const LocalDateTime before{2022, 12, 31, 22, 59, 59, 0};
    const LocalDateTime at{2022, 12, 31, 23, 0, 0, 0};
    EXPECT_TRUE(s.eetInUse(before));
    EXPECT_FALSE(s.eetInUse(at));
    EXPECT_TRUE(s.pastEetCutoff(LocalDateTime{2026, 12, 20, 10, 0, 0, 0}));
    s.values.PouzivatEET = false;
    EXPECT_FALSE(s.eetInUse(before));

    // Zero removes the cutoff, so a moment in 2026 is in use again.
    writeBytes(t.file("Nasazeni.cfg"), "[Global]\r\nEETKonec=0\r\n");
    t.make();
    EXPECT_TRUE(loaded(t).eetInUse(LocalDateTime{2026, 12, 20, 10, 0, 0, 0}));
}

// Version 3 runs up to its cutoff and version 4 from its own start, with a gap between them where
// no interface applies. EETKonec=0 leaves version 3 without an end, and it then wins over version
// 4 even in 2030; EET2Od=0 leaves version 4 off.
TEST(Config, EachMomentHasOneInterfaceOrNone) {
    TimeZone prague("Europe/Prague");
    const struct {
        const char* deployment;
        LocalDateTime now;
        std::optional<EetVersion> version;
    } cases[] = {
        {"", {2022, 12, 31, 22, 59, 59, 0}, EetVersion::V3},
        {"", {2024, 6, 1, 8, 0, 0, 0}, std::nullopt},
        {"", {2026, 12, 31, 23, 59, 59, 0}, std::nullopt},
        {"", {2027, 1, 1, 0, 0, 0, 0}, EetVersion::V4}, // midnight in Prague, 23:00 UTC the day before
        {"EET2Od=1782856800", {2026, 7, 1, 0, 0, 0, 0}, EetVersion::V4}, // a pilot shop from July
        {"EET2Od=0", {2030, 1, 1, 0, 0, 0, 0}, std::nullopt},
        {"EETKonec=0", {2030, 1, 1, 0, 0, 0, 0}, EetVersion::V3}, // version 3 kept on keeps it
    };
    for (const auto& c : cases) {
        TestSystem t;
        writeBytes(t.file("Nasazeni.cfg"), std::string("[Global]\r\n") + c.deployment + "\r\n");
        t.make();
        Settings& s = loaded(t);
        EXPECT_EQ(s.eetVersionAt(c.now), c.version) << c.deployment << " " << c.now.year;
        s.values.PouzivatEET = false;
        EXPECT_EQ(s.eetVersionAt(c.now), std::nullopt);
    }
    // The shipped template says what the program does without it.
    const Deployment shipped =
        Deployment::loadFile(std::filesystem::path(VALMORKA_SOURCE_DIR) / "deploy/Nasazeni.cfg");
    // A default-constructed Deployment carries the built-in values, so changing one of the values
    // compared here means changing the template too.
    const Deployment builtIn;
    EXPECT_EQ(shipped.eetCutoff, builtIn.eetCutoff);
    EXPECT_EQ(shipped.eet2From, builtIn.eet2From);
    EXPECT_EQ(shipped.eet2HostProduction, builtIn.eet2HostProduction);
    EXPECT_EQ(shipped.eet2HostPlayground, builtIn.eet2HostPlayground);
    EXPECT_EQ(shipped.eet2TrustedCert, builtIn.eet2TrustedCert);
    EXPECT_EQ(shipped.eet2RootCert, builtIn.eet2RootCert);
}

TEST(Config, MailPresetFillsTheFieldsOnly) {
    TestSystem t;
    writeBytes(t.file("Nasazeni.cfg"), "[Global]\r\nSMTPRelay=relay.example.cz\r\nMailPresetPassword=pw\r\n");
    t.make();
    Settings& s = loaded(t);
    s.values.SMTPPort = "587";
    s.fillMailPreset(false);
    EXPECT_EQ(s.values.SMTPServer, "relay.example.cz");
    // Loading had already taken pw from the deployment; with false the preset empties the
    // password, with true it fills it in. The port goes back to 25 either way.
    EXPECT_EQ(s.values.SMTPPassWord, "");
    EXPECT_EQ(s.values.SMTPPort, "25");
    s.fillMailPreset(true);
    EXPECT_EQ(s.values.SMTPPassWord, "pw");
    EXPECT_FALSE(std::filesystem::exists(t.file("Valmorka.cfg")));
}

TEST(SecretBox, AesProtectsPerUserAndRejectsForeignData) {
    TempDir dir;
    AesSecretBox box(dir / "cfg" / "secret.key");
    const std::string stored = box.protect("heslo ěšč");
    EXPECT_EQ(stored.find("heslo"), std::string::npos);
    EXPECT_EQ(box.unprotect(stored), "heslo ěšč");
    EXPECT_EQ(std::filesystem::status(dir / "cfg" / "secret.key").permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    // Text that protect() did not produce gives nullopt, so a caller can tell it from a password
    // that was opened.
    EXPECT_EQ(box.unprotect("tajne"), std::nullopt);
    EXPECT_EQ(box.unprotect("dGFqbmU="), std::nullopt);
    // A box with another key must notice that the value is not its own rather than return garbled
    // text.
    AesSecretBox other(dir / "other.key");
    EXPECT_EQ(other.unprotect(stored), std::nullopt);
}

// A suffix is looked for in the last path component only, so the dot in a.b does not count. A
// trailing dot is no suffix and .p12 is still added, while a name that is just .p12 stays as it
// is.
TEST(Settings, ACertificateChosenWithoutASuffixGetsP12) {
    for (auto [chosen, stored] : {std::pair{"/home/obchod/cert", "/home/obchod/cert.p12"},
                                  std::pair{"/home/obchod/cert.pfx", "/home/obchod/cert.pfx"},
                                  std::pair{"/home/a.b/cert", "/home/a.b/cert.p12"},
                                  std::pair{"/home/obchod/cert.", "/home/obchod/cert..p12"},
                                  std::pair{"/home/obchod/.p12", "/home/obchod/.p12"}})
        EXPECT_EQ(certificateFileName(chosen), stored) << chosen;
    EXPECT_NE(refusedValueText("SMTPPort"), refusedValueText("ePor"));
}
