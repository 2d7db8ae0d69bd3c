/*
 * Lists the stock cards of one category as a report, and holds the state of the screen that shows
 * it. Choosing a category only loads its codes; generating writes them to the report file and
 * reads the grid back from it. Export, print and mail then pass that grid to the functions shared
 * with the other report screens. Each step announces the parts of the state it changed.
 */
#include "reports/stock_report.h"

#include "reports/closing_reports.h"
#include "reports/report_actions.h"
#include "reports/report_file.h"
#include "reports/report_sources.h"
#include "stock/card_files.h"
#include "stock/category_file.h"

namespace valmorka {

void writeStockReport(const DataDir& dataDir, const std::vector<std::string>& codes) {
    const CardIndex cards = CardIndex::scan(dataDir);
    std::vector<std::string> lines;
    lines.reserve(codes.size());
    for (const auto& code : codes) {
        if (const auto file = cards.find(code)) {
            const CardFigures c = readCardFigures(code, *file);
            // The first field stays empty because the row number is added when the file is read.
            lines.push_back(reportLine({"", c.code, c.name, formatAmount(c.stock), formatAmount(c.price),
                                        exactProductText(c.stock, c.price)}));
        } else {
            // A deleted card gives a line of two fields instead of six, so its row is shorter than
            // the header.
            lines.push_back(reportLine({"", "Smazaná položka: " + dataDir.SystemDir() + "SkladoveKarty" +
                                                std::string(1, std::filesystem::path::preferred_separator) +
                                                code + ".dat"}));
        }
    }
    ReportFile(dataDir.root(), Report::Stock).write(lines);
}

StockReport::StockReport(ReportPorts ports) : m_ports(ports) {}

void StockReport::changed(Changes::Parts parts) {
    changes.notify(parts);
}

void StockReport::NactiKategorieButClick() {
    Kategorie.clear();
    KategorieIndex = -1;
    codes.clear();
    for (const auto& c : listCategories(m_ports.dataDir))
        Kategorie.push_back(c.name);
    // Without categories the change is announced here; otherwise KategorieChange announces it once
    // for both.
    if (Kategorie.empty()) {
        changed(kChooser);
        return;
    }
    KategorieChange(0);
}

void StockReport::KategorieChange(int index) {
    KategorieIndex = index;
    codes.clear();
    // An index outside the list, such as -1 for no choice, leaves the codes empty. The grid and
    // the report file stay as they were until the next generation.
    if (index >= 0 && index < static_cast<int>(Kategorie.size())) {
        if (const auto file = findCategoryFile(m_ports.dataDir, Kategorie[static_cast<size_t>(index)]))
            codes = readCategoryCodes(*file);
    }
    changed(kChooser);
}

void StockReport::VygenerovatButClick() {
    grid = Table{};
    // Announced before the removal, which can throw: the screen then shows the empty grid even so.
    changed(kGrid);
    // The buttons keep their state, so the text of an earlier category must not stay behind for them
    // to export or mail as this one's.
    ReportFile(m_ports.dataDir.root(), Report::Stock).remove();
    if (codes.empty()) return;
    writeStockReport(m_ports.dataDir, codes);
    // Read back from the file rather than built from the codes, which gives the grid its header
    // and row numbers.
    grid = ReportFile(m_ports.dataDir.root(), Report::Stock).readTable().value_or(Table{});
    reportButtonsEnabled = true;
    changed(kGrid | kButtons);
}

void StockReport::exportReport(ExportFormat format) {
    // The qualification is needed: inside the class the plain name finds this method, not the
    // shared function.
    valmorka::exportReport(m_ports, Report::Stock, format, grid);
}

Document StockReport::document() const {
    return reportDocument(Report::Stock, grid);
}

void StockReport::mailReport() {
    valmorka::mailReport(m_ports, Report::Stock, grid);
}

} // namespace valmorka
