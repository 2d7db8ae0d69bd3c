/*
 * Saves a generated report as RTF, XLS or CSV through a file dialog and sends reports by mail.
 * Shop enters one sale and one stock card and, when given a port, first writes and loads a mail
 * configuration. Generated then makes the reports, which exportPage and mailPage work from. Dialog
 * answers are queued before each call, and the recorded dialogs are read after it.
 */
#include "reports/closing.h"
#include "reports/stock_report.h"

#include "reports_fixture.h"
#include "support/peer_process.h"

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

// Port 0 leaves out the mail setup, which is enough for exports. With a port the configuration
// files are written first, then a System is made that loads them, and only then is the sale
// entered.
struct Shop : ReportData {
    explicit Shop(int port) {
        if (port) {
            writeBytes(t.file("Nasazeni.cfg"), "[Global]\r\nSupportMail=podpora@valmorka.example\r\n");
            RecordFile(t.file("Valmorka.cfg")).edit([port](RecordDocument& d) {
                d.writeText("Global", "SMTPServer", "127.0.0.1");
                d.writeText("Global", "SMTPPort", std::to_string(port));
                d.writeText("Global", "SMTPUserName", "");
                d.writeText("Global", "EMail", "majitel@example.cz");
            });
            t.make().settings.load(t.printer);
        }
        account({item("8594001", "Rohlík", "3,5", "3")});
        card("8594001", "Rohlík", "3,5", "97");
    }
};

// Generated on the System the configuration above was loaded into.
struct Generated : Shop {
    // closing is initialised after Shop and before this body runs, although it is declared below,
    // so the reports are generated from a shop that is fully set up.
    explicit Generated(int port = 0) : Shop(port) { closing.VygenerovatButClick(); }
    Closing closing{ports()};
};

} // namespace

TEST(ReportActions, SaveDialogsAndWhatEachExportWrites) {
    Generated g;
    const struct {
        ExportFormat format;
        const char* caption;
        const char* filter;
        const char* suffix;
    } cases[] = {{ExportFormat::Rtf, "Uložit jako soubor pro Word (RTF export)", "Word (*.rtf)", "rtf"},
                 {ExportFormat::Xls, "Uložit jako soubor pro Excel (XLS export)", "Excel (*.xls)", "xls"},
                 {ExportFormat::Csv, "Uložit jako CSV soubor", "CSV (*.csv)", "csv"}};
    for (const auto& c : cases) {
        const fs::path target = g.t.dir / (std::string("vystup.") + c.suffix);
        g.t.dialogs.fileNames.push_back(target.string());
        g.closing.exportPage(Report::Sales, c.format);
        ASSERT_FALSE(g.t.dialogs.fileAsked.empty());
        EXPECT_EQ(g.t.dialogs.fileAsked.back().caption, c.caption);
        EXPECT_EQ(g.t.dialogs.fileAsked.back().filter, c.filter);
        EXPECT_EQ(g.t.dialogs.fileAsked.back().defaultSuffix, c.suffix);
        // The report and the day are proposed as the name (the test clock stands on 1 March 2017).
        EXPECT_EQ(g.t.dialogs.fileAsked.back().initialName,
                  std::string("Report tržeb 2017-03-01.") + c.suffix);
        // CSV is a byte copy of the report file, while RTF and XLS are built from the grid and
        // must equal what exportBytes gives for that same grid.
        EXPECT_EQ(readBytes(target), c.format == ExportFormat::Csv
                                         ? readBytes(g.t.file("Grid3.csv")) // the report text itself
                                         : exportBytes(g.closing.grid(Report::Sales), c.format));
    }
    g.t.dialogs.fileNames.push_back(std::nullopt); // cancelled: nothing written, nothing asked
    g.closing.exportPage(Report::Goods, ExportFormat::Xls);
    EXPECT_TRUE(g.t.dialogs.shown.empty());
}

TEST(ReportActions, AReportMailCarriesTheReportFileAndItsExports) {
    SmtpPeer peer;
    ASSERT_NE(peer.port(), 0);
    Generated g(peer.port());
    g.t.dialogs.inputs.push_back(std::string("ucetni@example.cz"));
    g.closing.mailPage(Report::Goods);
    ASSERT_EQ(g.t.dialogs.asked.size(), 1u);
    EXPECT_EQ(g.t.dialogs.asked[0].caption, "Zadejte cílovou adresu:");
    EXPECT_EQ(g.t.dialogs.asked[0].prefilled, "majitel@example.cz");
    ASSERT_EQ(g.t.dialogs.shown.size(), 1u);
    EXPECT_EQ(g.t.dialogs.shown[0].text, "Zpráva v pořádku odeslána.\nStav: OK: Příjemců: 1 Příloh: 3");
    const std::string summary = peer.summary();
    EXPECT_NE(summary.find("subject: Report - Valmorka - ZBOŽÍ\n"), std::string::npos) << summary;
    // npos is the largest size_t, so a missing CSV or XLS breaks the chain of comparisons, and
    // only a missing RTF needs a check of its own. Together they prove the order CSV, XLS, RTF.
    const size_t csv = summary.find("attachment Grid.csv\n");
    const size_t xls = summary.find("attachment Grid.xls\n");
    const size_t rtf = summary.find("attachment Grid.rtf\n");
    EXPECT_TRUE(csv < xls && xls < rtf && rtf != std::string::npos) << summary;
    EXPECT_EQ(peer.file("1.plain"), "V příloze naleznete report zboží.");
    // The exports stay next to the report file after sending, and the attached XLS is that file
    // byte for byte.
    EXPECT_EQ(peer.file("1.att2"), readBytes(g.t.file("Grid.xls")));

    // The movement mail fails: its own texts, with the space before the line break.
    g.t.dialogs.inputs.push_back(std::nullopt);
    // The first mail has been read by now; from here on nothing answers on the configured port.
    peer.process.stop();
    g.closing.mailPage(Report::Movement);
    ASSERT_EQ(g.t.dialogs.shown.size(), 2u);
    EXPECT_EQ(g.t.dialogs.shown[1].kind, MessageKind::Error);
    EXPECT_TRUE(g.t.dialogs.shown[1].text.starts_with("Zpráva NEBYLA odeslána! \nChyba: "))
        << g.t.dialogs.shown[1].text;
    // The exports of the movement report are on disk although the mail failed.
    EXPECT_TRUE(fs::exists(g.t.file("Grid2.xls")));
    EXPECT_TRUE(fs::exists(g.t.file("Grid2.rtf")));
}
