#include "reports/closing.h"

#include "mail/mail_sender.h"
#include "ports/clock.h"
#include "ports/dialogs.h"
#include "ports/text_printer.h"
#include "ports/wait_window.h"
#include "receipt/receipt_printing.h"
#include "reports/archive.h"
#include "reports/closing_record.h"
#include "reports/goods_aggregation.h"
#include "reports/report_actions.h"
#include "settings/central_settings.h"
#include "settings/settings.h"
#include "store/atomic_file.h"
#include "store/central_outbox.h"
#include "store/commit.h"
#include "store/errors.h"
#include "store/list_file.h"

#include <array>
#include <future>
#include <iterator>
#include <memory>
#include <thread>

namespace valmorka {

namespace fs = std::filesystem;

namespace {

const std::string kRule(52, '_');

constexpr const char* kSuffixes[] = {
    "-MalyReportTisk.txt", "-PohybZbozi.csv",  "-PohybZbozi.xls",  "-PohybZbozi.rtf",  "-ReportZbozi.csv",
    "-ReportZbozi.xls",    "-ReportZbozi.rtf", "-ReportTrzeb.csv", "-ReportTrzeb.xls", "-ReportTrzeb.rtf"};

// The grid copies in the order of kSuffixes after the small report.
constexpr Report kCopyReports[] = {Report::Movement, Report::Goods, Report::Sales};
constexpr ExportFormat kCopyFormats[] = {ExportFormat::Csv, ExportFormat::Xls, ExportFormat::Rtf};

fs::path stagingDir(const ClosingCopies& copies) {
    return stagingDirectoryFor(copies.dir, copies.stamp + "-uzaverka");
}

// The printer of the receipts becomes the default before the small report prints. Without a receipt
// printer chosen in the settings the report goes to the current printer.
void selectReceiptPrinter(TextPrinter& printer, const Settings& settings) {
    const auto& printers = settings.printers;
    const int i = settings.values.Tiskarna;
    if (i >= 0 && i < static_cast<int>(printers.size()))
        printer.makeSystemDefault(printers[static_cast<size_t>(i)]);
}

// Removes the staged copies of a closing that did not get to its end.
class StagedCopies {
public:
    explicit StagedCopies(fs::path dir) : m_dir(std::move(dir)) {}
    ~StagedCopies() { removeTree(m_dir); }
    StagedCopies(const StagedCopies&) = delete;
    StagedCopies& operator=(const StagedCopies&) = delete;

private:
    fs::path m_dir;
};

} // namespace

std::vector<std::string> malyReport(const ClosingSummary& summary, const LocalDateTime& now,
                                    const LocalDateTime& previous, const std::string& creditText) {
    const SummaryLabels l = summaryLabels(summary);
    std::vector<std::string> lines{"Malý report - UZÁVĚRKA",
                                   kRule,
                                   "Datum a čas: " + shortDateTime(now),
                                   "Předchozí uzávěrka: " + shortDateTime(previous),
                                   "Celková tržba: " + l.CelkovaCena,
                                   "Počet účtenek: " + std::to_string(summary.receipts) + "ks",
                                   "Počet Položek: " + std::to_string(summary.items) + "ks"};
    for (const auto& vat : l.DPH)
        lines.push_back(vat);
    for (const auto& figure : l.payments) {
        if (!figure.empty()) lines.push_back(figure);
    }
    lines.push_back(kRule);
    lines.push_back(creditText + formatDateTime("yyyy", now));
    return lines;
}

ClosingCopies closingCopiesFor(const fs::path& dataDir, const LocalDateTime& moment) {
    ClosingCopies copies;
    copies.dir = dataDir / "Reports" / formatDateTime("yyyy", moment) / formatDateTime("mm", moment) /
                 formatDateTime("dd", moment);
    const std::string base = formatDateTime("hh-nn-ss", moment);
    std::error_code ec;
    for (int n = 1;; ++n) {
        copies.stamp = n == 1 ? base : base + "-" + std::to_string(n);
        copies.files.clear();
        bool taken = fs::exists(stagingDir(copies), ec);
        for (const char* suffix : kSuffixes) {
            copies.files.push_back(copies.dir / (copies.stamp + suffix));
            taken = taken || fs::exists(copies.files.back(), ec);
        }
        if (!taken) return copies;
    }
}

Closing::Closing(ReportPorts ports) : m_ports(ports) {}

const Table& Closing::grid(Report page) const {
    switch (page) {
    case Report::Movement:
        return m_grids[1];
    case Report::Sales:
        return m_grids[2];
    case Report::Goods:
    case Report::Stock:
        break;
    }
    return m_grids[0];
}

void Closing::changed(Changes::Parts parts) {
    changes.notify(parts);
}

void Closing::ResetButClick() {
    // A year's grids hold millions of cells: freeing them here would stop the interface thread for
    // longer than a key may wait, so they are freed on a thread of their own.
    auto old = std::make_shared<std::array<Table, 3>>(std::move(m_grids));
    m_grids = {};
    m_goodsBytes.clear();
    m_goodsBytes.shrink_to_fit();
    m_ports.work.start([old] { *old = {}; }, {});
    reportButtonsEnabled = false;
    // Durably: the generation's commit that follows records the file as absent, and a start after a
    // power cut must find it so.
    removeFileDurably(GoodsAggregation::file(m_ports.dataDir.root()));
    changed(kGrids | kButtons);
}

void Closing::VygenerovatButClick() {
    generate(nullptr);
}

void Closing::generate(GeneratedReports* sameCards) {
    ResetButClick();
    const ClosingInputs inputs{m_ports.dataDir, m_ports.settings.values};
    ClosingSummary result;
    GeneratedReports made;
    try {
        m_ports.work.run(
            [&](Progress& progress) { generateClosingReports(inputs, result, &progress, &made, sameCards); },
            [this](size_t done, size_t total) {
                progressDone = done;
                progressTotal = total;
                changed(kProgress);
            });
    } catch (...) {
        labels.Uctenky = receiptsLabel(result.receipts);
        changed(kLabels);
        throw;
    }
    m_summary = result;
    m_grids = {std::move(made.goods), std::move(made.movement), std::move(made.sales)};
    m_goodsBytes = std::move(made.goodsBytes);
    labels = summaryLabels(result);
    reportButtonsEnabled = true;
    changed(kLabels | kGrids | kButtons);
}

std::optional<std::vector<std::string>> Closing::UzavritButClick(bool mail) {
    if (!m_ports.dialogs.confirm("Opravdu chcete provést uzávěrku?\nTento krok nelze vzít zpět.\n\n"
                                 "Nezapomeňte vytisknout, nebo odeslat reporty!"))
        return std::nullopt;
    return closePeriod(mail);
}

std::vector<std::string> Closing::closePeriod(bool mail) {
    struct HideBox {
        Closing& c;
        ~HideBox() {
            c.malyReportBox.clear();
            c.changed(kBox);
        }
    } hideBox{*this};
    ClosingCopies copies;
    std::vector<std::string> lines;
    try {
        lines = printAndCommit(copies);
    } catch (const std::exception& e) {
        // Besides the error log: a closing that stops without a word (no printer, a full disk) looks
        // to the shop like one that was done.
        m_ports.dialogs.showError(
            "Uzávěrka nebyla provedena: " + czechDescription(e) +
            "\nObdobí zůstává otevřené; po odstranění příčiny proveďte uzávěrku znovu.");
        throw;
    }
    if (mail) EMailMalyReportButClick(copies);
    malyReportBox.clear();
    changed(kBox);
    // A closing changes no card, and none can change while it runs: the data directory is this
    // process's alone, and the closing's steps shut out the operator's input. The goods report of
    // the first generation stands, and 100,000 cards are not read again for it.
    GeneratedReports cards;
    cards.goods = std::move(m_grids[0]);
    cards.goodsBytes = std::move(m_goodsBytes);
    generate(&cards);
    return lines;
}

std::vector<std::string> Closing::printAndCommit(ClosingCopies& copies) {
    VygenerovatButClick();
    const LocalDateTime now = m_ports.clock.now();
    const LocalDateTime previous = ClosingRecord(m_ports.dataDir).previous(now);
    std::vector<std::string> lines =
        malyReport(m_summary, now, previous, m_ports.settings.deployment().creditText);
    malyReportBox = lines;
    changed(kBox);

    TiskMalyReportButClick(lines);

    // The copies are written aside first and take their places only with the rest of the closing's
    // changes, so that a closing that fails leaves no copies of a period still open.
    copies = closingCopiesFor(m_ports.dataDir.root(), now);
    const fs::path staging = stagingDir(copies);
    if (!VytvoritAdresar(staging)) throw InOutError("Nelze vytvořit adresář " + staging.string());
    StagedCopies cleanup(staging);
    ClosingCopies staged = copies;
    for (auto& f : staged.files)
        f = staging / f.filename();

    // A year's copies take seconds to write and commit: off the interface thread, behind the waiting
    // window, one step of the progress bar per copy and one for the commit. Saved before it is mailed:
    // a closing that fails to save (a full disk) must not reach the accountant, who would then get the
    // same sales again with the next one. The mail's failure never stops a closing.
    {
        const std::array<const Table*, 3> tables{&grid(kCopyReports[0]), &grid(kCopyReports[1]),
                                                 &grid(kCopyReports[2])};
        const size_t steps = staged.files.size() + 1;
        WaitWindowShown wait(m_ports.wait, "Probíhá uzávěrka...");
        m_ports.work.run(
            [&](Progress& progress) {
                // The copies left aside (a year's are hundreds of megabytes) go here too: removing
                // them takes the interface thread longer than a key may wait.
                const StagedCopies removed(staging);
                writeListFile(staged.files[0], lines);
                progress.report(1, steps);
                writeCopies(staged, tables, progress, steps);
                commitClosing(copies, staging, now);
                progress.report(steps, steps);
            },
            [this](size_t done, size_t total) {
                progressDone = done;
                progressTotal = total;
                changed(kProgress);
            });
    }
    return lines;
}

void Closing::writeCopies(const ClosingCopies& staged, const std::array<const Table*, 3>& tables,
                          Progress& progress, size_t steps) {
    // A writer for each format, so that the year's three movement copies, most of the bytes, are
    // made at once; each copy is told done in the order of the files, and the first one that fails
    // in that order ends the closing, as it would one copy after another. The XLS copies, whose shared
    // strings take tens of megabytes, are made on this thread, in the memory the generation freed; the
    // CSV and RTF writers hold a chunk each.
    constexpr size_t kCopies = std::size(kCopyReports) * std::size(kCopyFormats);
    std::array<std::promise<void>, kCopies> written;
    std::vector<std::future<void>> done;
    for (auto& w : written)
        done.push_back(w.get_future());
    const auto writeFormat = [&](size_t f) {
        for (size_t t = 0; t < tables.size(); ++t) {
            const size_t i = t * std::size(kCopyFormats) + f;
            try {
                writeExport(staged.files[1 + i], *tables[t], kCopyFormats[f]);
                written[i].set_value();
            } catch (...) {
                written[i].set_exception(std::current_exception());
                return;
            }
        }
    };
    struct Writers {
        std::vector<std::thread> threads;
        ~Writers() {
            for (auto& t : threads)
                t.join();
        }
    } writers;
    size_t here = 0;
    for (size_t f = 0; f < std::size(kCopyFormats); ++f) {
        if (kCopyFormats[f] == ExportFormat::Xls)
            here = f;
        else
            writers.threads.emplace_back(writeFormat, f);
    }
    writeFormat(here);
    for (size_t i = 0; i < kCopies; ++i) {
        done[i].get();
        progress.report(2 + i, steps);
    }
}

void Closing::commitClosing(const ClosingCopies& copies, const fs::path& staging, const LocalDateTime& now) {
    // The copies, the time of this closing and the end of the journal are one commit: a crash never
    // leaves a period closed without its copies, nor copies of a period still open.
    FileCommit commit(m_ports.dataDir, "uzávěrka");
    // The copies are this closing's own, written and flushed beside their places: they are renamed
    // into them, neither read nor written again (a year's copies are hundreds of megabytes).
    for (const fs::path& file : copies.files)
        commit.moveIn(file, staging / file.filename());
    const ClosingRecord record(m_ports.dataDir);
    if (const auto centre = centralOutbox(m_ports.settings.values, m_ports.dataDir)) {
        CentralClosing closing;
        closing.moment = now;
        LocalDateTime none;
        none.year = 0;
        if (const LocalDateTime previous = record.previous(none); previous.year != 0)
            closing.previous = previous;
        closing.receipts = m_summary.receipts;
        closing.items = m_summary.items;
        closing.total = m_summary.total;
        closing.vatRates = m_summary.rates;
        closing.vat = m_summary.vat;
        centre->addClosing(closing, commit);
    }
    record.record(now, &commit);
    commit.remove(SalesJournal(m_ports.dataDir).path());
    commit.apply();
}

void Closing::TiskMalyReportButClick(const std::vector<std::string>& lines) {
    WaitWindowShown wait(m_ports.wait, "Probíhá tisk...");
    selectReceiptPrinter(m_ports.printer, m_ports.settings);
    printWrapped(m_ports.printer, m_ports.work, lines, m_ports.settings.values.CharsPerLine);
}

bool Closing::EMailMalyReportButClick(const ClosingCopies& copies) {
    MailSender& mail = m_ports.mail;
    mail.clearLists();
    mail.Prijemci.push_back(askRecipient(m_ports));
    mail.JmenaPrijemcu.push_back(kMailSenderName);
    bool sent = false;
    {
        WaitWindowShown wait(m_ports.wait, "Probíhá odesílání e-mailu...");
        for (const fs::path& f : copies.files) {
            std::error_code ec;
            if (fs::exists(f, ec)) mail.Prilohy.push_back(f.string());
        }
        sent = mail.OdeslatEmail(
            reportMailTransport(m_ports), kMailSenderName, m_ports.settings.deployment().supportMail,
            "Report - Valmorka - UZÁVĚRKA", "V příloze naleznete VŠECHNY reporty po UZÁVĚRCE.",
            "<b>V příloze naleznete VŠECHNY reporty po UZÁVĚRCE.</b>", &m_ports.work, true);
    }
    if (sent)
        m_ports.dialogs.showInformation("Zpráva v pořádku odeslána. \nStav: " + mail.StavEmailu);
    else
        m_ports.dialogs.showError("Zpráva NEBYLA odeslána! \nChyba: " + mail.StavEmailu);
    return sent;
}

void Closing::exportPage(Report page, ExportFormat format) {
    exportReport(m_ports, page, format, grid(page));
}

Document Closing::pageDocument(Report page) const {
    return reportDocument(page, grid(page));
}

void Closing::mailPage(Report page) {
    mailReport(m_ports, page, grid(page));
}

} // namespace valmorka
