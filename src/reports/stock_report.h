#pragma once

#include "ports/document.h"
#include "reports/report_ports.h"
#include "reports/table_export.h"
#include "store/changes.h"
#include "store/data_dir.h"

#include <functional>
#include <string>
#include <vector>

namespace valmorka {

// Report.csv for the codes of one category, in their order, duplicates kept: the card's figures, or
// "Smazaná položka: " and the path of its card file when the card is gone.
void writeStockReport(const DataDir& dataDir, const std::vector<std::string>& codes);

// The stock report screen without its widgets.
class StockReport {
public:
    explicit StockReport(ReportPorts ports);

    std::vector<std::string> Kategorie; // the chooser: category names, sorted
    int KategorieIndex = -1;
    std::vector<std::string> codes; // of the chosen category
    Table grid;
    bool reportButtonsEnabled = false;

    // Told after every change of the state the screen shows, with the parts below.
    Changes changes;
    static constexpr Changes::Parts kChooser = 1, kGrid = 2, kButtons = 4;

    // Fills the chooser and chooses the first category.
    void NactiKategorieButClick();
    void KategorieChange(int index);
    // Clears the grid; with codes to list, writes Report.csv, loads it and enables the buttons.
    void VygenerovatButClick();

    void exportReport(ExportFormat format);
    Document document() const;
    void mailReport();

private:
    void changed(Changes::Parts parts);
    ReportPorts m_ports;
};

} // namespace valmorka
