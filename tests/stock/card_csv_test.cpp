/*
 * Tests the exchange of stock cards as CSV. importCards() turns rows into one file per code under
 * SkladoveKarty and adds the codes to the lists under Kategorie; exportCards() builds the CSV back
 * from those files. A typical test puts rows behind kHeader, imports them into a fresh TempDir and
 * checks both the ImportReport and the text of the written files. Round trips import an export
 * into a second directory and compare the two, and one test goes through the command line instead.
 */
#include "cli.h"
#include "stock/card_csv.h"
#include "store/encoding.h"
#include "store/list_file.h"
#include "support/cli_runner.h"
#include "support/test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <sstream>

using namespace valmorka;
using namespace valmorka::test;

namespace {

const std::string kHeader = std::string(kCardCsvHeader) + "\r\n";

// Converts from Windows-1250 so that the result can be compared with the UTF-8 literals here. The
// code has to match the file name in case where the file system tells cases apart.
std::string cardText(const TempDir& dir, const std::string& code) {
    return cp1250ToUtf8(readBytes(dir / ("SkladoveKarty/" + code + ".dat")));
}

// The data files under `root`, without the directory's lock and its intent file.
std::map<std::string, std::string> filesUnder(const std::filesystem::path& root) {
    // Keyed by relative path and sorted by the map, so two snapshots compare equal whatever order
    // the directory is walked in.
    std::map<std::string, std::string> files;
    for (const auto& e : std::filesystem::recursive_directory_iterator(root)) {
        if (e.is_regular_file() && !e.path().filename().string().starts_with(".valmorka-"))
            files[std::filesystem::relative(e.path(), root).string()] = readBytes(e.path());
    }
    return files;
}

// The three rows take three routes: 8594 updates a card, rohlik creates one, and voda updates a
// card whose file name is in capitals.
TEST(CardCsv, ImportWritesCardsAsTheSaveDoesAndAppendsToPresetCategories) {
    TempDir dir;
    writeBytes(dir / "SkladoveKarty/8594.dat",
               utf8ToCp1250("[Global]\r\nJmeno=Starý\r\nPoznamka=ručně\r\nSkladem=3\r\n"));
    // The list already holds 8594, and its row names the category as pečivo: the import must find
    // this file despite the case and not add the code twice.
    writeBytes(dir / "Kategorie/Pečivo.dat", "8594\r\n");
    writeBytes(dir / "SkladoveKarty/VODA.DAT", "[Global]\r\nJmeno=Voda\r\n"); // found whatever its case
    const std::string csv = kHeader + "8594;Chléb kmínový;32,9;1;1;12,5;ks;FFFFFF;ff8000;0;pečivo\r\n"
                                      "rohlik;Rohlík;2,5;1;1;-4;KS;;;ano;Pečivo\r\n"
                                      "voda;;9;2;0,5;100;l;000000;00FF00;1;Nápoje\r\n";
    const ImportReport report = importCards(DataDir(dir.path()), utf8ToCp1250(csv));
    EXPECT_TRUE(report.problems.empty()) << report.problems[0].reason;
    EXPECT_EQ(report.created, 1u);
    EXPECT_EQ(report.updated, 2u);
    // Keys already in the card keep their place and take the new value, Poznamka, which the CSV
    // does not know, stays, and new keys follow at the end. Values are stored in one form, so
    // ff8000 becomes FF8000.
    EXPECT_EQ(cardText(dir, "8594"),
              "[Global]\r\nJmeno=Chléb kmínový\r\nPoznamka=ručně\r\nSkladem=12,5\r\nCena=32,9\r\n"
              "DefaultKusu=1\r\nSazbaDPH=1\r\nPismo=FFFFFF\r\nBarva=FF8000\r\nJednotka=ks\r\n"
              "PozadovatMnozstvi=0\r\nKategorieVyber=pečivo\r\n");
    // A new card gets the full set of keys. Empty colours become FFFFFF and 0000FF, KS becomes ks,
    // and ano becomes 1.
    EXPECT_EQ(cardText(dir, "rohlik"),
              "[Global]\r\nJmeno=Rohlík\r\nCena=2,5\r\nDefaultKusu=1\r\nSazbaDPH=1\r\n"
              "Pismo=FFFFFF\r\nBarva=0000FF\r\nSkladem=-4\r\nJednotka=ks\r\n"
              "PozadovatMnozstvi=1\r\nKategorieVyber=Pečivo\r\n");
    // The row has an empty name, so the code takes its place.
    EXPECT_NE(cp1250ToUtf8(readBytes(dir / "SkladoveKarty/VODA.DAT")).find("Jmeno=voda\r\nCena=9\r\n"),
              std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(dir / "SkladoveKarty/voda.dat"));
    EXPECT_EQ(readBytes(dir / "Kategorie/Pečivo.dat"), "8594\r\nrohlik\r\n");
    EXPECT_EQ(readBytes(dir / "Kategorie/Nápoje.dat"), "voda\r\n");
}

TEST(CardCsv, BadRowsAreReportedByLineAndTheGoodOnesImported) {
    TempDir dir;
    writeBytes(dir / "secret.dat", "x");
    struct Case {
        std::string row;
        const char* reason; // a part of the reason; nullptr: imported
    };
    // The order of the rows matters: two of the reasons quote line numbers, 2 and 24, so a row put
    // in earlier shifts them. Codes count as equal whatever their case, which is why OK1 collides
    // with ok1. The last two rows mark the limit for the length of a code, 244 characters refused
    // and 243 accepted, and the accepted row also sits exactly on the bounds for price, quantity
    // and stock.
    const std::vector<Case> cases{
        {"ok1;Dobrý;1;1;1;1;ks;;;0;", nullptr},
        {"kratky;Krátký;1;1", "očekává se 11 sloupců, řádek jich má 4"},
        {"dlouhy;Dlouhý;1;1;1;1;ks;;;0;-;navíc", "řádek jich má 12"},
        {";Bez kódu;1;1;1;1;ks;;;0;-", "chybí kód zboží"},
        {"../secret;Ven;1;1;1;1;ks;;;0;-", "nelze použít jako jméno souboru"},
        {"a\\b;Ven;1;1;1;1;ks;;;0;-", "nelze použít jako jméno souboru"},
        {"..;Tečky;1;1;1;1;ks;;;0;-", "nelze použít jako jméno souboru"},
        {std::string(300, 'x') + ";Dlouhý kód;1;1;1;1;ks;;;0;-", "nelze použít jako jméno souboru"},
        {"tecka;Tečka;12.50;1;1;1;ks;;;0;-", "neplatná cena „12.50“"},
        {"zaporna;Záporná;-1;1;1;1;ks;;;0;-", "neplatná cena „-1“"},
        {"pismena;Písmena;abc;1;1;1;ks;;;0;-", "neplatná cena „abc“"},
        {"sazba;Sazba;1;7;1;1;ks;;;0;-", "neplatná sazba DPH „7“"},
        {"mnozstvi;Množství;1;1;1,,5;1;ks;;;0;-", "neplatné prodejní množství"},
        {"sklad;Sklad;1;1;1;;ks;;;0;-", "neplatný stav skladu „“"},
        {"jednotka;Jednotka;1;1;1;1;bal;;;0;-", "neznámá jednotka „bal“"},
        {"barva;Barva;1;1;1;1;ks;GGHHII;;0;-", "neplatná barva textu „GGHHII“"},
        {"barva2;Barva;1;1;1;1;ks;;FF80;0;-", "neplatná barva tlačítka „FF80“"},
        {"ptat;Ptát;1;1;1;1;ks;;;možná;-", "ve sloupci požadovat množství"},
        {"kat;Kategorie;1;1;1;1;ks;;;0;../ven", "neplatné jméno předvolené kategorie „../ven“"},
        {"OK1;Znovu;1;1;1;1;ks;;;0;-", "kód „OK1“ je v souboru už na řádku 2"},
        {"\"víc;řádků\";\"Název\r\nna dvou řádcích\";1;1;1;1;ks;;;0;-", nullptr},
        {"ok2;Za víceřádkovým;1;1;1;1;ks;;;0;", nullptr},
        {"ok2;Znovu;1;1;1;1;ks;;;0;", "je v souboru už na řádku 24"},
        // Figures that a sale could no longer multiply or sum.
        {"drahy;Drahý;922337203685477;1;1;1;ks;;;0;-",
         "cena 922337203685477 je mimo povolený rozsah 0 až 10000000"},
        {"hodne;Hodně;1;1;100000,0001;1;ks;;;0;-",
         "množství 100000,0001 je mimo povolený rozsah 0 až 100000"},
        {"plny;Plný sklad;1;1;1;922337203685477,5807;ks;;;0;-",
         "je mimo povolený rozsah -1000000000 až 1000000000"},
        {"minus;Dluh;1;1;1;-1000000000,0001;ks;;;0;-", "stav skladu -1000000000,0001 je mimo"},
        // A code whose temporary file name would pass the file system's limit.
        {std::string(244, 'k') + ";Dlouhý kód;1;1;1;1;ks;;;0;-", "nelze použít jako jméno souboru"},
        {std::string(243, 'k') + ";Nejdelší kód;10000000;1;100000;-1000000000;ks;;;0;-", nullptr},
    };
    std::string csv = kHeader;
    std::vector<std::pair<size_t, std::string>> expected;
    size_t line = 2;
    for (const auto& c : cases) {
        csv += c.row + "\r\n";
        if (c.reason) expected.emplace_back(line, c.reason);
        line += 1 + static_cast<size_t>(std::count(c.row.begin(), c.row.end(), '\n'));
    }
    const ImportReport report = importCards(DataDir(dir.path()), csv);
    // An ASSERT, because the loop below indexes both lists by the same i and would run past the
    // end of a shorter one.
    ASSERT_EQ(report.problems.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(report.problems[i].line, expected[i].first) << expected[i].second;
        EXPECT_NE(report.problems[i].reason.find(expected[i].second), std::string::npos)
            << report.problems[i].reason << " / " << expected[i].second;
    }
    EXPECT_EQ(report.created, 4u);
    // The CR and the LF in the name each become a space, as a raw line break would split the entry
    // in the card. Position 10 is right behind "[Global]" and its line end, so Jmeno is the first
    // key.
    EXPECT_EQ(cardText(dir, "víc;řádků").find("Jmeno=Název  na dvou řádcích\r\n"), 10u);
    // Also shows that neither an empty category nor "-" creates a list file.
    EXPECT_EQ(filesUnder(dir.path()).size(), 5u); // secret.dat and the four cards
}

TEST(CardCsv, AnUnclosedQuoteCostsOnlyItsOwnRow) {
    TempDir dir;
    const std::string csv = kHeader + "a;Rohlík;3;1;1;10;ks;;;0;-\r\n"
                                      "b;\"Chléb;30;1;1;5;ks;;;0;-\r\n"
                                      "c;\"Mléko \"\"plné\"\"\";20;1;1;5;ks;;;0;-\r\n"
                                      "d;Sýr;50;1;1;5;ks;;;0;-\r\n";
    const ImportReport report = importCards(DataDir(dir.path()), csv);
    ASSERT_EQ(report.problems.size(), 1u);
    EXPECT_EQ(report.problems[0].line, 3u);
    EXPECT_EQ(report.problems[0].reason, "uvozovky otevřené na tomto řádku nejsou uzavřeny; řádek přeskočen");
    EXPECT_EQ(report.created, 3u);
    EXPECT_NE(cardText(dir, "c").find("Jmeno=Mléko \"plné\"\r\n"), std::string::npos);
}

TEST(CardCsv, ExportThenImportIsLossless) {
    TempDir first;
    // Picked for what is easily lost on the way: a semicolon and quotes inside a name, spaces at
    // its ends, four decimals, a negative stock and a code beyond ASCII.
    const std::string csv =
        kHeader + "8594;\"Pivo; světlé \"\"výčepní\"\"\";19,9;2;0,5;-3,25;l;000000;FFFF00;1;Nápoje\r\n"
                  "\" mezera \";\"  Název s mezerami \";0,0001;0;1;0;kg;FFFFFF;0000FF;0;-\r\n"
                  "Čaj;Čaj zelený – sypaný;120;1;0,05;1234567,1234;dkg;102030;A0B0C0;0;Čaje a káva\r\n";
    ASSERT_TRUE(importCards(DataDir(first.path()), csv).problems.empty());
    // A card with nothing but a name, as no import would write it.
    writeBytes(first / "SkladoveKarty/jen.dat", "[Global]\r\nJmeno=Jen jméno\r\n");
    const std::string exported = exportCards(DataDir(first.path()));

    TempDir second;
    const ImportReport report = importCards(DataDir(second.path()), exported);
    EXPECT_TRUE(report.problems.empty());
    EXPECT_EQ(report.created, 4u);
    // Compared as exports, because the files may differ: jen.dat comes back with its missing keys
    // filled in, such as Cena=0. That is why jen is not among the codes compared as files below.
    EXPECT_EQ(exportCards(DataDir(second.path())), exported);
    for (const char* code : {"8594", "Čaj"})
        EXPECT_EQ(cardText(second, code), cardText(first, code)) << code;
    EXPECT_NE(cardText(second, "jen").find("Jmeno=Jen jméno\r\nCena=0\r\n"), std::string::npos);
    EXPECT_EQ(cp1250ToUtf8(exported).substr(0, kHeader.size()), kHeader);
    EXPECT_NE(cp1250ToUtf8(exported).find(
                  "\r\n8594;\"Pivo; světlé \"\"výčepní\"\"\";19,9;2;0,5;-3,25;l;000000;FFFF00;1;"
                  "Nápoje\r\n"),
              std::string::npos);

    // Importing the export into the same directory changes no card.
    const auto before = filesUnder(second.path());
    // The cards count as updated although their bytes stay the same.
    EXPECT_EQ(importCards(DataDir(second.path()), exported).updated, 4u);
    EXPECT_EQ(filesUnder(second.path()), before);
}

// Names a spreadsheet would take for formulas go out guarded and come back as they were.
TEST(CardCsv, NamesThatLookLikeFormulasAreExportedAsTextAndImportedBack) {
    TempDir first;
    // A1 arrives with the guarding apostrophe and A2 without it, as a price list typed by hand
    // might.
    const std::string csv =
        kHeader + "A1;'=1+1;5;1;1;10;ks;;;0;'+Akce\r\nA2;=HYPERLINK(\"x\");5;1;1;-2;ks;;;0;-\r\n";
    ASSERT_TRUE(importCards(DataDir(first.path()), csv).problems.empty());
    // The apostrophe is gone from the card; the first equals sign separates the key and the second
    // belongs to the name.
    EXPECT_NE(cardText(first, "A1").find("Jmeno==1+1\r\n"), std::string::npos) << cardText(first, "A1");
    const std::string exported = exportCards(DataDir(first.path()));
    EXPECT_NE(exported.find("\r\nA1;'=1+1;5;1;1;10;ks;"), std::string::npos) << exported;
    EXPECT_NE(exported.find(";'+Akce\r\n"), std::string::npos) << exported;
    // Here the export added the guard itself, and the quotes in the name force quoting of the
    // field. The stock of -2 begins with a minus but goes out as a plain number.
    EXPECT_NE(exported.find("\r\nA2;\"'=HYPERLINK(\"\"x\"\")\";5;1;1;-2;ks;"), std::string::npos) << exported;
    TempDir second;
    ASSERT_TRUE(importCards(DataDir(second.path()), exported).problems.empty());
    for (const char* code : {"A1", "A2"})
        EXPECT_EQ(cardText(second, code), cardText(first, code)) << code;
}

// The control characters are dropped and the printable ones between them kept, so the name ends up
// as Pivop0V1. The unit is cleaned before it is checked, or l followed by a control character
// would be refused as unknown.
TEST(CardCsv, ControlCharactersInAPriceListNeverReachACard) {
    TempDir dir;
    const std::string csv =
        kHeader + "P1;Pivo\x1bp0\x19\x1dV1\x07;30;1;1;10;l\x07;;;0;N\x1b\x7f\xc3\xa1poje\r\n";
    const ImportReport report = importCards(DataDir(dir.path()), csv);
    ASSERT_TRUE(report.problems.empty()) << report.problems[0].line << ": " << report.problems[0].reason;
    const std::string card = cardText(dir, "P1");
    EXPECT_NE(card.find("Jmeno=Pivop0V1\r\n"), std::string::npos) << card;
    EXPECT_NE(card.find("Jednotka=l\r\n"), std::string::npos) << card;
    EXPECT_NE(card.find("=Nápoje\r\n"), std::string::npos) << card;
    // The cast is needed because char may be signed: the bytes of accented letters would then be
    // negative and count as below 0x20.
    for (const char c : card)
        EXPECT_FALSE((static_cast<unsigned char>(c) < 0x20 && c != '\r' && c != '\n') || c == 0x7f);
}

TEST(CardCsv, ReadsWindows1250AndUtf8AndExportsCharactersBeyondWindows1250AsUtf8) {
    const std::string row = "1;Žluťoučký kůň;1;1;1;1;ks;;;0;-\r\n";
    // The same row as Windows-1250, as UTF-8 and as UTF-8 with a byte order mark must give the
    // same card.
    for (const std::string& bytes :
         {utf8ToCp1250(kHeader + row), kHeader + row, "\xEF\xBB\xBF" + kHeader + row}) {
        TempDir dir;
        ASSERT_TRUE(importCards(DataDir(dir.path()), bytes).problems.empty());
        EXPECT_NE(cardText(dir, "1").find("Jmeno=Žluťoučký kůň\r\n"), std::string::npos);
    }
    TempDir dir;
    ASSERT_TRUE(
        importCards(DataDir(dir.path()), kHeader + "2;Ελληνικά €;1;1;1;1;ks;;;0;-\r\n").problems.empty());
    // The Greek letters do not exist in Windows-1250, so the export switches to UTF-8 and says so
    // with a byte order mark. The literal is split before the d because a hex escape would
    // otherwise take it in as another digit.
    EXPECT_TRUE(exportCards(DataDir(dir.path()))
                    .starts_with("\xEF\xBB\xBFk\xC3\xB3"
                                 "d;"));
    // An empty file is reported as a problem instead of passing as an import of nothing.
    EXPECT_FALSE(importCards(DataDir(dir.path()), "").problems.empty());
}

// A UTF-8 price list with a few broken bytes is still UTF-8: the broken lines are named and left out,
// never the whole file read as Windows-1250.
TEST(CardCsv, LinesNotValidInTheFilesEncodingAreNamedAndSkipped) {
    // Run with and without the byte order mark, as the file must be recognised as UTF-8 in both
    // cases.
    for (const std::string& bom : {std::string(), std::string("\xEF\xBB\xBF")}) {
        TempDir dir;
        const std::string csv = bom + kHeader + "1;Chléb;30;1;1;10;ks;;;0;-\r\n" +
                                "2;Bad\xff\xfeName;5;1;1;1;ks;;;0;-\r\n" + "3;Rohlík;3;1;1;10;ks;;;0;-\r\n";
        const ImportReport report = importCards(DataDir(dir.path()), csv);
        ASSERT_EQ(report.problems.size(), 1u);
        EXPECT_EQ(report.problems[0].line, 3u);
        EXPECT_EQ(report.problems[0].reason, "řádek není platný text v kódování UTF-8; řádek přeskočen");
        EXPECT_EQ(report.created, 2u);
        EXPECT_NE(cardText(dir, "1").find("Jmeno=Chléb\r\n"), std::string::npos);
        EXPECT_NE(cardText(dir, "3").find("Jmeno=Rohlík\r\n"), std::string::npos);
        EXPECT_FALSE(std::filesystem::exists(dir / "SkladoveKarty/2.dat"));
    }
}

// Goes through the commands as a user would. One bad row makes the status 1 although the good rows
// are imported; the bad row is named on the error output and the summary goes to the standard
// output.
TEST(CardCsv, CommandLineImportsExportsAndLists) {
    TempDir dir;
    TempDir outside;
    writeBytes(outside / "cenik.csv", utf8ToCp1250(kHeader + "1;Rohlík;2,5;1;1;10;ks;;;0;Pečivo\r\n"
                                                             "2;Chléb;abc;1;1;10;ks;;;0;Pečivo\r\n"
                                                             "3;Houska;3;1;1;2;ks;;;0;Pečivo\r\n"));
    auto r = runCli(dir, {"card", "import", (outside / "cenik.csv").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "řádek 3: neplatná cena „abc“ (číslo s desetinnou čárkou, např. 12,5)\n");
    EXPECT_EQ(r.out, "Založeno karet: 2, upraveno karet: 0, chybných řádků: 1\n");

    r = runCli(dir, {"card", "list"});
    EXPECT_EQ(r.out, "1\tRohlík\t2,5\t10\n3\tHouska\t3\t2\n");
    r = runCli(dir, {"category", "list"});
    EXPECT_EQ(r.out, "Pečivo\n");
    // The category is found whatever the case of its name; one that does not exist gives status 1.
    r = runCli(dir, {"category", "list", "pečivo"});
    EXPECT_EQ(r.out, "1\tRohlík\n3\tHouska\n");
    EXPECT_EQ(runCli(dir, {"category", "list", "nic"}).status, 1);

    EXPECT_EQ(runCli(dir, {"card", "export", (outside / "zpet.csv").string()}).status, 0);
    // The colours left empty in the price list come back as the defaults the import stored.
    EXPECT_EQ(cp1250ToUtf8(readBytes(outside / "zpet.csv")),
              kHeader + "1;Rohlík;2,5;1;1;10;ks;FFFFFF;0000FF;0;Pečivo\r\n3;Houska;3;1;1;2;ks;FFFFFF;0000FF;"
                        "0;Pečivo\r\n");
    // A file that cannot be read gives status 1, while a command without its file name gives 2.
    EXPECT_EQ(runCli(dir, {"card", "import", (outside / "zadny.csv").string()}).status, 1);
    EXPECT_EQ(runCli(dir, {"card", "import"}).status, 2);
    // Only regular files are read: a FIFO nobody writes to must not hang the import.
    ASSERT_EQ(::mkfifo((outside / "roura.csv").c_str(), 0600), 0);
    r = runCli(dir, {"card", "import", (outside / "roura.csv").string()});
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "Chyba: Soubor " + (outside / "roura.csv").string() +
                         " nelze přečíst: není to obyčejný soubor.\n");
}

} // namespace

// Tied to the shipped deploy/Cenik.csv, so adding goods or categories there means changing the
// counts here.
TEST(CardCsv, TheSamplePriceListImportsCleanly) {
    TempDir dir;
    const std::string csv = readBytes(std::filesystem::path(VALMORKA_SOURCE_DIR) / "deploy/Cenik.csv");
    const ImportReport report = importCards(DataDir(dir.path()), csv);
    EXPECT_TRUE(report.problems.empty()) << report.problems[0].reason;
    EXPECT_EQ(report.created, 12u);
    size_t categories = 0, goods = 0;
    for (const auto& e : std::filesystem::directory_iterator(dir / "Kategorie")) {
        ++categories;
        // Adds up the entries of the lists; the sum of 12 matches the number of cards created, so
        // the lists account for the whole price list.
        goods += readListFile(e.path())->size();
    }
    EXPECT_EQ(categories, 3u);
    EXPECT_EQ(goods, 12u);
}
