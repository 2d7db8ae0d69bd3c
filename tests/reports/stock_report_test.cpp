/*
 * Runs the stock report against a temporary data directory and compares what it leaves behind: the
 * report file, the grid, the button flag and an exported file. A run goes in a fixed order: cards
 * and category files are written, the category list is loaded, an index into that list is chosen,
 * and the report is generated for it. The second half reuses the same report object, so it shows
 * what an empty category does to the results of the one before.
 */
#include "reports/stock_report.h"

#include "reports_fixture.h"
#include "stock/category_file.h"

#include <gtest/gtest.h>

using namespace valmorka;
using namespace valmorka::test;
namespace fs = std::filesystem;

namespace {

struct Shop : ReportData {
    // The base class is constructed before this member, so the test system is already made when
    // ports() reads from it.
    StockReport report{ports()};
    void category(const std::string& name, const std::vector<std::string>& codes) {
        writeCategoryCodes(t.dir / "Kategorie" / (name + ".dat"), codes);
    }
};

} // namespace

TEST(StockReport, ListsTheCategoryInItsOrderWithDuplicatesDeletedCardsAndNegativeStock) {
    Shop s;
    s.card("8594001", "Rohlík", "3,5", "97");
    s.card("SYR", "Sýr", "12,5", "-2,5");
    s.card("nula", "", "0,3333", "0,5");
    s.category("Pečivo", {"8594001", "smazany", "syr", "8594001", "nula"});
    s.category("Alkohol", {});
    s.category("mléčné", {"SYR"});

    s.report.NactiKategorieButClick();
    // The order ignores case: by plain byte order "mléčné" would come after "Pečivo".
    EXPECT_EQ(s.report.Kategorie, (std::vector<std::string>{"Alkohol", "mléčné", "Pečivo"}));
    EXPECT_EQ(s.report.KategorieIndex, 0);
    EXPECT_TRUE(s.report.codes.empty());

    s.report.KategorieChange(2);
    s.report.VygenerovatButClick();
    const std::string sep(1, fs::path::preferred_separator);
    // The value is stock times price: 97 × 3,5 = 339,5, -2,5 × 12,5 = -31,25 and 0,5 × 0,3333 =
    // 0,16665, unrounded. The code "syr" finds the card SYR but is printed as the category spells
    // it. The number column stays blank in the file, while the grid fills it in.
    EXPECT_EQ(s.text("Report.csv"),
              joinLinesCrLf(
                  {"Č.:;EAN:;Jméno zboží:;Kusů:;Cena/ks:;Hodnota:", ";8594001;Rohlík;97;3,5;339,5;",
                   ";Smazaná položka: " + s.t->dataDir.SystemDir() + "SkladoveKarty" + sep + "smazany.dat;",
                   ";syr;Sýr;-2,5;12,5;-31,25;", ";8594001;Rohlík;97;3,5;339,5;",
                   ";nula;beze jména;0,5;0,3333;0,16665;"}));
    EXPECT_TRUE(s.report.reportButtonsEnabled);
    ASSERT_EQ(s.report.grid.rows.size(), 5u);
    EXPECT_EQ(s.report.grid.rows[1],
              (std::vector<std::string>{"2", "Smazaná položka: " + s.t->dataDir.SystemDir() +
                                                 "SkladoveKarty" + sep + "smazany.dat"}));

    // An empty category clears the grid and the report text; the buttons keep their state, and what
    // they export or mail is not the earlier category's report.
    s.report.KategorieChange(0);
    s.report.VygenerovatButClick();
    EXPECT_TRUE(s.report.grid.rows.empty());
    EXPECT_TRUE(s.report.reportButtonsEnabled);
    EXPECT_FALSE(fs::exists(s.t.file("Report.csv")));
    writeBytes(s.t.dir / "export.csv", "stará data");
    s.t.dialogs.fileNames.push_back((s.t.dir / "export.csv").string());
    s.report.exportReport(ExportFormat::Csv);
    // The export still runs and replaces the old content with nothing.
    EXPECT_EQ(readBytes(s.t.dir / "export.csv"), "");
}

TEST(StockReport, WithoutCategoriesTheChooserIsEmptyAndNothingIsGenerated) {
    Shop s;
    s.report.NactiKategorieButClick();
    EXPECT_TRUE(s.report.Kategorie.empty());
    EXPECT_EQ(s.report.KategorieIndex, -1);
    s.report.VygenerovatButClick();
    EXPECT_FALSE(fs::exists(s.t.file("Report.csv")));
    EXPECT_FALSE(s.report.reportButtonsEnabled);
}
