/*
 * Runs the report commands of the command line against a small shop and checks exit codes, printed
 * text and the files left behind. CliShop fills a data directory and cli() runs one command on it.
 * The commands hand work on through that directory: generate has to come before export or mail,
 * and a rewritten Valmorka.cfg applies from the next command on. XLS exports are read back with
 * python3-xlrd and CSV exports with LibreOffice.
 */
#include "reports/report_file.h"
#include "store/date_time.h"

#include "office_readers.h"
#include "reports_fixture.h"
#include "support/cli_runner.h"
#include "support/peer_process.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

// Holds awkward data for the reports: one EAN sold at two prices, an item without a time, an empty
// receipt and a stock below zero.
struct CliShop : ReportData {
    TempDir home;
    CliShop() {
        // Points the per-user configuration at a temporary directory, so that settings of whoever
        // runs the tests do not change the results.
        setenv("XDG_CONFIG_HOME", home.path().c_str(), 1);
        writeBytes(t.file("Valmorka.cfg"), "[Global]\r\nCharsPerLine=30\r\n");
        Item noTime = item("DIRECT", "Přímé zadání", "10", "1");
        noTime.erase("DateTime");
        account({item("8594001", "Rohlík", "3,5", "3"), item("8594001", "Rohlík", "4", "2"), noTime});
        account({}); // storno
        card("8594001", "Rohlík", "3,5", "-4");
    }
    CliResult cli(std::vector<std::string> args) { return runCli(t.dir, std::move(args)); }
};

// The xls_cells.py lines of a report's grid, as read from its report file.
std::string gridCells(const fs::path& dataDir, Report report) {
    // Needs a generated report, since value() throws without one. Row 0 of the loop below is the
    // header, so data rows are shifted by one.
    const Table t = ReportFile(dataDir, report).readTable().value();
    std::string out;
    const size_t columns = t.columnCount();
    for (size_t r = 0; r <= t.rows.size(); ++r) {
        const auto& row = r == 0 ? t.header : t.rows[r - 1];
        out += "List1";
        // Short rows are filled up with empty cells to the width of the table. Header cells are
        // text in each column, and the "Celkem:" of a total line is text although it stands in a
        // date column.
        for (size_t c = 0; c < columns; ++c) {
            const std::string v = c < row.size() ? row[c] : "";
            if (v.empty())
                out += "\te:";
            else if (r > 0 && t.kind(c) == CellKind::Number)
                out += "\tn:" + v; // the values here are whole or short: %.15g spells them alike
            else if (r > 0 && t.kind(c) == CellKind::DateTime && v != "Celkem:")
                out += "\td:" + v;
            else
                out += "\tt:" + v;
        }
        out += "\n";
    }
    // Python prints numbers with a decimal point. The replacement runs over text cells too, so an
    // item name with a comma in the fixture would no longer match the sheet.
    for (size_t at; (at = out.find(',')) != std::string::npos;)
        out[at] = '.';
    return out;
}

} // namespace

// The figures follow from cutting the tax after four decimals for each sold line and then adding:
// 1,3695 + 1,0434 + 1,3043 = 3,7172, whereas 15/115 of the whole 28,5 would give 3,7173. The empty
// receipt is one of the two counted.
TEST(ReportCli, GenerateWritesTheReportsAndPrintsTheSummary) {
    CliShop s;
    const auto r = s.cli({"report", "generate"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Celková tržba: 28,5Kč\nÚčtenek: 2\nPoložek: 3\nDPH 15%: 3,7172Kč\nDPH 21%: 0Kč\n"
                     "DPH 0%: 0Kč\nDPH 0%: 0Kč\nDPH 0%: 0Kč\n");
    // Both sales of one EAN are merged under a single price: 3 + 2 = 5 pieces at 3,5 give 17,5,
    // though they were sold for 10,5 + 8 = 18,5. This report therefore adds up to 27,5 and not to
    // the 28,5 of the summary.
    EXPECT_EQ(s.text("Grid3.csv"),
              joinLinesCrLf({"Č.:;EAN:;Jméno zboží:;Kusů:;Cena ks:;Cena Celkem:;Sazba DPH:",
                             ";8594001;Rohlík;5;3,5;17,5;15%;", ";DIRECT;Přímé zadání;1;10;10;15%;"}));
    // An item without a time is listed at the start of 1970 instead of being dropped.
    EXPECT_NE(s.text("Grid2.csv").find(";DIRECT;Přímé zadání;01.01.1970 00:00:00;1;10;10;15%;"),
              std::string::npos);
    EXPECT_NE(s.text("Grid.csv").find(";8594001;Rohlík;-4;3,5;-14;"), std::string::npos);

    // An unusable rate: exit 1 with a Czech message, the report files as they were.
    const std::string before = readBytes(s.t.file("Grid2.csv"));
    // A tax rate has to be a whole number; 21,5 is refused and the report file stays as it was.
    writeBytes(s.t.file("Valmorka.cfg"), "[Global]\r\nDPHSazba1=21,5\r\n");
    const auto bad = s.cli({"report", "generate"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_EQ(bad.err, "Chyba: Neplatná hodnota: Sazba DPH 1 „21,5“ není celé číslo.\n");
    EXPECT_EQ(readBytes(s.t.file("Grid2.csv")), before);
}

TEST(ReportCli, ExportsAreTheGridsCellsAndCsvIsTheReportText) {
    CliShop s;
    // Nothing has been generated yet, so there is no report to export.
    EXPECT_EQ(s.cli({"report", "export", "movement", "xls", (s.t.dir / "x.xls").string()}).status, 1);
    ASSERT_EQ(s.cli({"report", "generate"}).status, 0);
    const struct {
        const char* name;
        Report report;
    } reports[] = {{"goods", Report::Goods}, {"movement", Report::Movement}, {"sales", Report::Sales}};
    for (const auto& r : reports) {
        const fs::path xls = s.t.dir / (std::string(r.name) + ".xls");
        ASSERT_EQ(s.cli({"report", "export", r.name, "xls", xls.string()}).status, 0);
        const ProcessResult cells = xlrdCells(xls);
        ASSERT_EQ(cells.exitCode, 0) << cells.errors;
        EXPECT_EQ(cells.output, gridCells(s.t.dir.path(), r.report)) << r.name;
        const fs::path csv = s.t.dir / (std::string(r.name) + "-kopie.csv");
        ASSERT_EQ(s.cli({"report", "export", r.name, "csv", csv.string()}).status, 0);
        EXPECT_EQ(readBytes(csv), readBytes(s.t.file(reportInfo(r.report).fileName)));
        ASSERT_EQ(s.cli({"report", "export", r.name, "rtf", (s.t.dir / "r.rtf").string()}).status, 0);
    }
    // An unknown format ends with 2, while a known report whose file does not exist ends with 1.
    EXPECT_EQ(s.cli({"report", "export", "movement", "pdf", "x.pdf"}).status, 2);
    EXPECT_EQ(s.cli({"report", "export", "stock", "csv", "x.csv"}).status, 1); // no stock report yet
}

// A name Windows-1250 lacks makes the report file UTF-8, as the grid reads it; its CSV export then
// starts with a BOM, so that a reader expecting the Czech ANSI code page takes it as UTF-8. A report
// that fits Windows-1250 is exported byte for byte. LibreOffice reads both with every letter right.
TEST(ReportCli, ACsvExportInUtf8StartsWithABom) {
    CliShop s;
    // Windows-1250 has no ñ. The card appears in the goods report but not among the sales, so the
    // sales report stays in the code page and serves as the counterpart.
    s.card("8594002", "Jalapeño papričky", "59,9", "12");
    ASSERT_EQ(s.cli({"report", "generate"}).status, 0);
    const std::string bom = "\xEF\xBB\xBF";
    const fs::path goods = s.t.dir / "zbozi.csv";
    const fs::path sales = s.t.dir / "trzby.csv";
    ASSERT_EQ(s.cli({"report", "export", "goods", "csv", goods.string()}).status, 0);
    ASSERT_EQ(s.cli({"report", "export", "sales", "csv", sales.string()}).status, 0);
    // The mark is added on export; the report file itself is UTF-8 without it.
    EXPECT_FALSE(readBytes(s.t.file("Grid.csv")).starts_with(bom));
    EXPECT_EQ(readBytes(goods), bom + readBytes(s.t.file("Grid.csv")));
    EXPECT_EQ(readBytes(sales), readBytes(s.t.file("Grid3.csv")));
    EXPECT_EQ(decodeFileText(readBytes(sales)).encoding, FileEncoding::Windows1250);

    if (!sofficeInstalled())
        GTEST_SKIP() << "LibreOffice (soffice) není nainstalován; scripts/deps jej instaluje.";
    TempDir work;
    std::string why;
    // The numbers are the field separator (59, a semicolon), the text delimiter (34, a double
    // quote) and the character set: 76 is UTF-8, and 33 in the second import below is
    // Windows-1250. Both results are written as UTF-8, so they can be compared with the literals
    // here.
    const std::string out = "csv:Text - txt - csv (StarCalc):59,34,76";
    const auto utf8 =
        sofficeConvert({goods}, out, "csv", work, why, "Text - txt - csv (StarCalc):59,34,76,1");
    ASSERT_TRUE(utf8) << why;
    EXPECT_TRUE((*utf8)[0].starts_with("Č.:;EAN:;Jméno zboží:;Kusů:")) << (*utf8)[0]; // no stray mark
    EXPECT_NE((*utf8)[0].find("Jalapeño papričky"), std::string::npos) << (*utf8)[0];
    TempDir work1250;
    const auto cp1250 =
        sofficeConvert({sales}, out, "csv", work1250, why, "Text - txt - csv (StarCalc):59,34,33,1");
    ASSERT_TRUE(cp1250) << why;
    EXPECT_NE((*cp1250)[0].find("Přímé zadání"), std::string::npos) << (*cp1250)[0];
}

// The category is found whatever the case of its first letter: pečivo opens Pečivo.dat. An EAN
// without a stock card stays in the report as a line with the path of the card file.
TEST(ReportCli, StockReportOfACategory) {
    CliShop s;
    writeBytes(s.t.file("Kategorie/Pečivo.dat"), "8594001\r\nsmazany\r\n");
    writeBytes(s.t.file("Kategorie/Prázdná.dat"), "");
    const auto r = s.cli({"report", "stock", "pečivo"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Č.:;EAN:;Jméno zboží:;Kusů:;Cena/ks:;Hodnota:\r\n;8594001;Rohlík;-4;3,5;-14;\r\n"
                     ";Smazaná položka: " +
                         s.t->dataDir.SystemDir() + "SkladoveKarty/smazany.dat;\r\n");
    // A category that does not exist is an error; an empty one gives a notice on the error output
    // and exit code 0.
    EXPECT_EQ(s.cli({"report", "stock", "Nic"}).status, 1);
    const auto empty = s.cli({"report", "stock", "Prázdná"});
    EXPECT_EQ(empty.status, 0);
    EXPECT_NE(empty.err.find("je prázdná"), std::string::npos);
}

TEST(ReportCli, ClosePeriodNeedsYesAndKeepsTheCopiesOfAnEarlierClosingOfTheSameSecond) {
    CliShop s;
    // Without --yes the command answers with the question and changes nothing: both receipts stay
    // in the journal.
    const auto refused = s.cli({"close-period"});
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find("Opravdu chcete provést uzávěrku?"), std::string::npos);
    EXPECT_EQ(readListFile(s.t.file("Reports/NextReport.dat")).value().size(), 2u);
    EXPECT_FALSE(fs::exists(s.t.file("Uzaverky.dat")));

    // Copies of a closing in each of the next seconds already exist: none may be overwritten.
    const std::time_t now = std::time(nullptr);
    std::vector<fs::path> earlier;
    // The command reads the real clock, so the second of its closing is not known beforehand; 30
    // prepared seconds leave it time to start and get there. The directory is made for each
    // second, as the span may run over midnight.
    for (int d = 0; d < 30; ++d) {
        const std::time_t at = now + d;
        std::tm tm{};
        localtime_r(&at, &tm);
        const LocalDateTime t{tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                              tm.tm_min,         tm.tm_sec,     0};
        // One file of a set is enough to mark the second as taken: all ten new copies get the
        // stamp with -2.
        const fs::path f = s.t.dir / "Reports" / formatDateTime("yyyy/mm/dd", t) /
                           (formatDateTime("hh-nn-ss", t) + "-MalyReportTisk.txt");
        fs::create_directories(f.parent_path());
        writeBytes(f, "dřívější uzávěrka");
        earlier.push_back(f);
    }

    const fs::path printed = s.t.dir / "tisk.txt";
    const auto r = s.cli({"close-period", "--yes", "--no-mail", "--print-to", printed.string()});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("E-mail se neposílá (--no-mail).\n"), std::string::npos);
    EXPECT_NE(r.out.find("Celková tržba: 28,5Kč\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("Uzávěrka provedena.\n"), std::string::npos);
    // At 30 characters the rule is an empty line and the whole rule.
    const auto lines = readListFile(printed).value();
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], "Malý report - UZÁVĚRKA");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], std::string(52, '_'));

    for (const auto& f : earlier)
        EXPECT_EQ(readBytes(f), "dřívější uzávěrka");
    size_t copies = 0;
    // The whole tree is searched because the closing may fall on either side of midnight. "-2-"
    // comes only from the added number, since hours, minutes and seconds have two digits: 14-02-05
    // contains "-02-" but not "-2-".
    for (const auto& e : fs::recursive_directory_iterator(s.t.dir / "Reports")) {
        const std::string name = e.path().filename().string();
        if (name.find("-2-") == std::string::npos) continue;
        ++copies;
        if (e.path().extension() == ".xls") {
            const ProcessResult cells = xlrdCells(e.path());
            EXPECT_EQ(cells.exitCode, 0) << name << cells.errors;
        }
    }
    EXPECT_EQ(copies, 10u);
    EXPECT_FALSE(fs::exists(s.t.file("Reports/NextReport.dat")));
    EXPECT_TRUE(fs::exists(s.t.file("Uzaverky.dat")));

    // After the closing the movement and sales reports are empty.
    const auto again = s.cli({"report", "generate"});
    EXPECT_NE(again.out.find("Účtenek: 0\n"), std::string::npos);
}

// `mail queue` lists the report mails that failed; `--resend` sends them and says how each went.
TEST(ReportCli, AReportMailThatFailedWaitsInTheQueueUntilItIsResent) {
    CliShop s;
    const auto config = [&](int port) {
        writeBytes(s.t.file("Valmorka.cfg"),
                   "[Global]\r\nSMTPServer=127.0.0.1\r\nSMTPUserName=\r\nSMTPPort=" + std::to_string(port) +
                       "\r\n");
    };
    config(unusedPort());
    ASSERT_EQ(s.cli({"report", "generate"}).status, 0);
    const auto failed = s.cli({"report", "mail", "sales", "ucetni@example.cz"});
    EXPECT_EQ(failed.status, 1);
    EXPECT_NE(failed.err.find("Zpráva je uložena a odešle se znovu"), std::string::npos) << failed.err;
    const std::string sent = readBytes(s.t.file("Grid3.csv"));
    ASSERT_EQ(s.cli({"report", "generate"}).status, 0); // the report file is written again

    const auto listed = s.cli({"mail", "queue"});
    EXPECT_EQ(listed.status, 0);
    EXPECT_TRUE(listed.out.starts_with("Čeká e-mailů: 1\n1. uloženo ")) << listed.out;
    EXPECT_NE(listed.out.find(", „Report - Valmorka - Report Tržeb“ pro ucetni@example.cz, "),
              std::string::npos)
        << listed.out;
    // A failed resend must leave the mail in the queue, where the next attempt finds it.
    EXPECT_EQ(s.cli({"mail", "queue", "--resend"}).status, 1); // the server is still away

    SmtpPeer peer;
    ASSERT_NE(peer.port(), 0);
    // The kept mail goes to the server configured at the time of resending, not to the one of the
    // first try.
    config(peer.port());
    const auto resent = s.cli({"mail", "queue", "--resend"});
    EXPECT_EQ(resent.status, 0) << resent.out << resent.err;
    EXPECT_EQ(resent.out,
              "Odesláno: „Report - Valmorka - Report Tržeb“ ucetni@example.cz\nČeká e-mailů: 0\n");
    EXPECT_NE(peer.summary().find("rcpt: ucetni@example.cz\n"), std::string::npos);
    EXPECT_EQ(peer.file("1.att1"), sent);
    EXPECT_EQ(s.cli({"mail", "queue"}).out, "Čeká e-mailů: 0\n");
}

// The address on the command line takes precedence over the configured EMail, and the count of one
// recipient shows that the configured address gets no copy.
TEST(ReportCli, MailOfAReportGoesToTheGivenAddress) {
    SmtpPeer peer;
    ASSERT_NE(peer.port(), 0);
    CliShop s;
    writeBytes(s.t.file("Valmorka.cfg"), "[Global]\r\nSMTPServer=127.0.0.1\r\nSMTPUserName=\r\nSMTPPort=" +
                                             std::to_string(peer.port()) +
                                             "\r\nEMail=majitel@example.cz\r\n");
    EXPECT_EQ(s.cli({"report", "mail", "sales"}).status, 1); // nothing generated yet
    ASSERT_EQ(s.cli({"report", "generate"}).status, 0);
    const auto r = s.cli({"report", "mail", "sales", "ucetni@example.cz"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.err.find("Zpráva v pořádku odeslána. \nStav: OK: Příjemců: 1 Příloh: 3"), std::string::npos)
        << r.err;
    const std::string summary = peer.summary();
    EXPECT_NE(summary.find("rcpt: ucetni@example.cz\n"), std::string::npos) << summary;
    EXPECT_NE(summary.find("subject: Report - Valmorka - Report Tržeb\n"), std::string::npos) << summary;
    EXPECT_EQ(peer.file("1.att1"), readBytes(s.t.file("Grid3.csv")));
}
