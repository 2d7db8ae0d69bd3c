#pragma once

#include "ports/document.h"
#include "reports/report_ports.h"
#include "reports/table_export.h"
#include "store/data_dir.h"
#include "store/listeners.h"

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
    unsigned gridVersion = 0; // raised whenever the grid is replaced
    bool reportButtonsEnabled = false;

    int addListener(std::function<void()> listener);
    void removeListener(int id);

    // Fills the chooser and chooses the first category.
    void NactiKategorieButClick();
    void KategorieChange(int index);
    // Clears the grid; with codes to list, writes Report.csv, loads it and enables the buttons.
    void VygenerovatButClick();

    void exportReport(ExportFormat format);
    Document document() const;
    void mailReport();

private:
    void changed();
    ReportPorts m_ports;
    Listeners m_listeners;
};

} // namespace valmorka
