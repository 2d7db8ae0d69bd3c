#pragma once

#include "ports/document.h"
#include "reports/closing_reports.h"
#include "reports/report_file.h"
#include "reports/report_ports.h"
#include "reports/table_export.h"
#include "store/changes.h"
#include "store/date_time.h"

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

// The small closing report: fourteen lines of the period's figures, seventeen where the till records
// payments (cash, card and the drawer's cash after the VAT lines).
std::vector<std::string> malyReport(const ClosingSummary& summary, const LocalDateTime& now,
                                    const LocalDateTime& previous, const std::string& creditText);

// The ten per-closing copies of one closing under Reports/<yyyy>/<mm>/<dd>/, in the order the closing
// mail attaches them: the small report, then movement, goods and sales, each as CSV, XLS and RTF.
struct ClosingCopies {
    std::filesystem::path dir;
    std::string stamp; // "hh-nn-ss", with "-2", "-3", … when that second has had a closing already
    std::vector<std::filesystem::path> files;
};
ClosingCopies closingCopiesFor(const std::filesystem::path& dataDir, const LocalDateTime& moment);

// The closing screen without its widgets: the summary panel, the three grids, the state of the
// fifteen report buttons and of the small report's text box, and every operation of the screen.
class Closing {
public:
    static constexpr std::array<Report, 3> kPages{Report::Goods, Report::Movement, Report::Sales};

    explicit Closing(ReportPorts ports);

    SummaryLabels labels;
    // The progress bar: journal lines read of all, while a generation runs.
    size_t progressDone = 0;
    size_t progressTotal = 0;
    // The fifteen report buttons: only between the end of a generation and the start of the next.
    bool reportButtonsEnabled = false;
    // The small report's text box, shown while a closing runs.
    std::vector<std::string> malyReportBox;
    const ClosingSummary& summary() const { return m_summary; }
    // What a page's grid shows; empty until a generation has loaded it.
    const Table& grid(Report page) const;

    // Told after every change of the state the screen shows, with the parts below.
    Changes changes;
    static constexpr Changes::Parts kLabels = 1, kGrids = 2, kButtons = 4, kProgress = 8, kBox = 16;

    // Clears the report texts and grids, deletes Reports/Datka.dat, disables the report buttons.
    void ResetButClick();
    // Rebuilds the reports from the sales journal and the stock cards and loads the grids.
    void VygenerovatButClick();

    // "Uzavřít": asks first, then closes the period as closePeriod does. The small report when the
    // closing ran; nothing when the operator said No.
    std::optional<std::vector<std::string>> UzavritButClick(bool mail = true);
    // The closing without the question: generate, compose the small report, print it, write the
    // per-closing copies, mail them (unless `mail` is off), then record the time and delete the journal,
    // and generate again. A print or copy failure ends it with the period still open; a mail failure is
    // shown and the closing goes on. Returns the small report.
    std::vector<std::string> closePeriod(bool mail);

    // The small report on the receipt printer, word-wrapped at CharsPerLine, with the waiting window.
    void TiskMalyReportButClick(const std::vector<std::string>& lines);
    // The closing mail: the small report and the nine copies to the address the operator confirms.
    // True when it was sent; the outcome is shown in a box either way.
    bool EMailMalyReportButClick(const ClosingCopies& copies);

    // The page buttons.
    void exportPage(Report page, ExportFormat format);
    Document pageDocument(Report page) const;
    void mailPage(Report page);

private:
    void changed(Changes::Parts parts);
    // The generation, over the cards again or, with `sameCards`, keeping the goods report it holds.
    void generate(GeneratedReports* sameCards);
    // The nine copies of the three grids into their staged files, one step of `progress` each.
    // The closing up to its commit: generation, small report printed, copies written and committed;
    // `copies` names the copies' places.
    std::vector<std::string> printAndCommit(ClosingCopies& copies);
    void writeCopies(const ClosingCopies& staged, const std::array<const Table*, 3>& tables,
                     Progress& progress, size_t steps);
    // The closing's one step that changes the data for good: the copies take their places, the time is
    // recorded and the journal deleted.
    void commitClosing(const ClosingCopies& copies, const std::filesystem::path& staging,
                       const LocalDateTime& now);

    ReportPorts m_ports;
    ClosingSummary m_summary;
    std::array<Table, 3> m_grids;
    std::string m_goodsBytes; // Grid.csv as the last generation wrote it
};

} // namespace valmorka
