/*
 * Runs commands of the command line against temporary data directories and checks the exit status,
 * the printed text and the bytes left in the files. Status 0 means done, 2 a request that is not
 * accepted as written (too few words, an unknown command or key, a path leading outside), and 1 a
 * well-formed request that failed or was refused. Most calls go through runCli; where the global
 * options themselves are tested, cli::run is called directly with its own streams.
 */
#include "cli.h"
#include "support/cli_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sstream>

using namespace valmorka;
using namespace valmorka::test;

TEST(Cli, IniCommandsUseTheRecordFileRules) {
    TempDir dir;
    EXPECT_EQ(runCli(dir, {"ini", "set", "Ucet1.dat", "Data", "Polozek", "3"}).status, 0);
    EXPECT_EQ(readBytes(dir / "Ucet1.dat"), "[Data]\r\nPolozek=3\r\n");
    // Section and key are found whatever their case, though the file keeps them as they were first
    // written.
    auto r = runCli(dir, {"ini", "get", "Ucet1.dat", "DATA", "polozek"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "3\n");
    // The fourth word is the answer for a key that is missing; without an error, the status tells
    // nothing of it here.
    EXPECT_EQ(runCli(dir, {"ini", "get", "Ucet1.dat", "Data", "Nic", "výchozí"}).out, "výchozí\n");
    EXPECT_EQ(runCli(dir, {"ini", "erase", "Ucet1.dat", "Data"}).status, 0);
    EXPECT_EQ(readBytes(dir / "Ucet1.dat"), "");
}

TEST(Cli, FilesStayInsideTheDataDirectory) {
    TempDir dir;
    // One path climbs out at once, one is absolute, and one goes down first: a/../../x.dat comes
    // to ../x.dat, so looking at the start of the text is not enough.
    for (const char* file : {"../x.dat", "/tmp/x.dat", "a/../../x.dat"}) {
        const auto r = runCli(dir, {"ini", "set", file, "A", "k", "v"});
        EXPECT_EQ(r.status, 2) << file;
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_FALSE(std::filesystem::exists(dir.path().parent_path() / "x.dat"));

    // Nor through a symbolic link inside it, to a directory or to a file.
    TempDir outside;
    writeBytes(outside / "x.dat", "[A]\r\nk=venku\r\n");
    std::filesystem::create_directory_symlink(outside.path(), dir / "link");
    std::filesystem::create_symlink(outside / "x.dat", dir / "x.dat");
    // In turn: an existing file behind a linked directory, a new file that would be created there,
    // and a link that is itself the file. Reading is refused like writing, so nothing from outside
    // gets printed.
    for (const char* file : {"link/x.dat", "link/new.dat", "x.dat"}) {
        EXPECT_EQ(runCli(dir, {"ini", "set", file, "A", "k", "v"}).status, 2) << file;
        EXPECT_EQ(runCli(dir, {"ini", "get", file, "A", "k"}).status, 2) << file;
    }
    EXPECT_EQ(readBytes(outside / "x.dat"), "[A]\r\nk=venku\r\n");
    EXPECT_FALSE(std::filesystem::exists(outside / "new.dat"));
    // A real subdirectory still works, so the rule turns on where a path ends and not on its
    // having a slash.
    std::filesystem::create_directory(dir / "sub");
    EXPECT_EQ(runCli(dir, {"ini", "set", "sub/ok.dat", "A", "k", "v"}).status, 0);
}

TEST(Cli, ConfigShowsValuesInForceButNoSecrets) {
    TempDir dir;
    TempDir home;
    // Set before the first command, so that the user's own configuration directory is neither read
    // nor written by this test.
    setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
    // Nothing has been stored yet, so 45 is the default in force.
    EXPECT_EQ(runCli(dir, {"config", "get", "CharsPerLine"}).out, "45\n");
    EXPECT_EQ(runCli(dir, {"config", "set", "CharsPerLine", "32"}).status, 0);
    EXPECT_EQ(runCli(dir, {"config", "get", "charsperline"}).out, "32\n");
    EXPECT_EQ(runCli(dir, {"config", "set", "SMTPPassWord", "tajne"}).status, 0);
    EXPECT_EQ(readBytes(dir / "Valmorka.cfg").find("tajne"), std::string::npos);
    const auto secret = runCli(dir, {"config", "get", "SMTPPassWord"});
    // A secret is a known key whose value is withheld, hence 1; the unknown key below gives 2.
    EXPECT_EQ(secret.status, 1);
    EXPECT_EQ(secret.out.find("tajne"), std::string::npos);
    EXPECT_EQ(runCli(dir, {"config", "get", "Neexistuje"}).status, 2);
}

// `config set` refuses what the settings screen cannot hold, in Czech, and leaves the file alone.
TEST(Cli, ConfigSetAppliesTheSettingsScreensRanges) {
    TempDir dir;
    struct Case {
        const char* key;
        const char* value;
        const char* error; // nullptr: stored
    };
    // Limits are tried from both sides where it matters: 2147483646 is stored for ePor and one
    // more is refused, so raising a stored number by one still fits a signed 32-bit integer. Text
    // that is no number gets a message of its own, not the one about the range.
    const std::vector<Case> cases{
        {"CharsPerLine", "9", "CharsPerLine: 9 je mimo povolený rozsah 10 až 10000."},
        {"CharsPerLine", "10000", nullptr},
        {"OddZnaku", "10000000", "OddZnaku: 10000000 je mimo povolený rozsah 1 až 10000."},
        {"OddZnaku", "0", "OddZnaku: 0 je mimo povolený rozsah 1 až 10000."},
        {"OddZnaku", "10000", nullptr},
        {"EETIDProvozovny", "1001", "EETIDProvozovny: 1001 je mimo povolený rozsah 1 až 1000."},
        {"ePor", "2147483647", "ePor: 2147483647 je mimo povolený rozsah 1 až 2147483646."},
        {"ePor", "2147483646", nullptr},
        {"SMTPPort", "65536", "SMTPPort: 65536 je mimo povolený rozsah 1 až 65535."},
        {"SMTPPort", "abc", "SMTPPort: „abc“ není celé číslo."},
        {"TiskUctenky", "ano", "TiskUctenky: „ano“ není celé číslo."},
        {"TiskUctenkyDruh", "2", "TiskUctenkyDruh: 2 je mimo povolený rozsah 0 až 1."},
        {"TiskUctenkyDruh", "1", nullptr},
        {"EscPosKodovaStranka", "437", "EscPosKodovaStranka: 437 není jedna z hodnot 852, 1250, 0."},
        {"EscPosKodovaStranka", "1250", nullptr},
        {"EscPosRez", "3", "EscPosRez: 3 je mimo povolený rozsah 0 až 2."},
        {"EscPosSuplik", "3", "EscPosSuplik: 3 není jedna z hodnot 0, 2, 5."},
        {"EscPosSuplik", "5", nullptr},
        {"EscPosCil", "192.168.1.50:9100", nullptr},
        // Every checkout reads a VAT rate as a whole number of per cent.
        {"DPHSazba1", "abc",
         "Sazba DPH 1 (DPHSazba1) musí být celé číslo procent, například 21. Zadáno: „abc“."},
        {"DPHSazba2", "21,5",
         "Sazba DPH 2 (DPHSazba2) musí být celé číslo procent, například 21. Zadáno: „21,5“."},
        {"DPHSazba5", "-100",
         "Sazba DPH 5 (DPHSazba5) musí být celé číslo procent, například 21. Zadáno: „-100“."},
        {"DPHSazba2", "12", nullptr},
    };
    for (const Case& c : cases) {
        // Taken anew for each case, because the cases share one directory and the accepted ones
        // change the file.
        const std::string before = readBytes(dir / "Valmorka.cfg");
        const auto r = runCli(dir, {"config", "set", c.key, c.value});
        if (c.error) {
            EXPECT_EQ(r.status, 1) << c.key << " " << c.value;
            EXPECT_EQ(r.err, std::string("Chyba: ") + c.error + "\n");
            EXPECT_EQ(readBytes(dir / "Valmorka.cfg"), before);
        } else {
            EXPECT_EQ(r.status, 0) << c.key << " " << c.value << r.err;
            // Reading back through the command shows that the value is in force as typed, not
            // rounded or reformatted.
            EXPECT_EQ(runCli(dir, {"config", "get", c.key}).out, std::string(c.value) + "\n");
        }
    }
}

TEST(Cli, UsageAndFailures) {
    TempDir dir;
    EXPECT_EQ(runCli(dir, {}).status, 2);
    EXPECT_EQ(runCli(dir, {"ini", "get", "a"}).status, 2);
    EXPECT_EQ(runCli(dir, {"nic", "takoveho"}).status, 2);
    std::ostringstream out, err;
    EXPECT_EQ(valmorka::cli::run({"--version"}, dir.path().string(), out, err), 0);
    EXPECT_EQ(out.str(), "Valmorka 1.32\n");
    // The command is complete, but its data directory does not exist: that is a failure, 1, and
    // not wrong usage, 2.
    EXPECT_EQ(valmorka::cli::run({"--data-dir", (dir / "gone").string(), "ini", "get", "a", "b", "c"},
                                 dir.path().string(), out, err),
              1);
    // A group without its command lists that group's commands only; an option without its value says so.
    const auto till = runCli(dir, {"till"});
    EXPECT_EQ(till.status, 2);
    EXPECT_NE(till.err.find("Neúplný příkaz: till"), std::string::npos) << till.err;
    EXPECT_NE(till.err.find("valmorka-cli till add KÓD"), std::string::npos) << till.err;
    EXPECT_EQ(till.err.find("card import"), std::string::npos) << till.err;
    // Fresh streams, because `out` already holds the version text and the message below is
    // compared whole.
    std::ostringstream none, missing;
    EXPECT_EQ(valmorka::cli::run({"--data-dir"}, dir.path().string(), none, missing), 2);
    EXPECT_EQ(missing.str(), "Přepínač --data-dir potřebuje adresář.\n");

    // A directory bearing the account file's name makes the read fail even for root, which a file
    // without permissions would not.
    std::filesystem::create_directory(dir / "Ucet1.dat");
    const auto r = runCli(dir, {"ini", "set", "Ucet1.dat", "A", "k", "v"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("Ucet1.dat nelze přečíst: není to obyčejný soubor."), std::string::npos) << r.err;
}
