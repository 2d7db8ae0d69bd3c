/*
 * Generates, exports and mails reports and closes the period by driving the same report classes as
 * the screen. Generating commands build a report object from reportPorts, trigger its button
 * method and print the outcome. Export and mail generate nothing: they read the ReportFile that an
 * earlier run left in the data directory and fail with 1 when there is none. The report name typed
 * by the user is turned into a Report value by reportNamed.
 */
#include "cli_context.h"

#include "reports/closing.h"
#include "reports/report_actions.h"
#include "reports/report_file.h"
#include "reports/stock_report.h"
#include "reports/table_export.h"
#include "stock/card_files.h"
#include "stock/category_file.h"
#include "store/atomic_file.h"
#include "store/encoding.h"

namespace valmorka::cli {

namespace {

// Loads the settings before bundling the ports, so whatever is built from the result works with
// the stored configuration. Callers need no load of their own.
ReportPorts reportPorts(Context& ctx) {
    System& s = ctx.system;
    s.settings.load(s.ports.printer);
    return ReportPorts{s.dataDir,     s.settings,   s.ports.dialogs, s.printer,
                       s.ports.clock, s.ports.wait, s.mail,          s.ports.work};
}

void printSummary(Context& ctx, const SummaryLabels& l) {
    ctx.out << "Celková tržba: " << l.CelkovaCena << "\n" << l.Uctenky << "\n" << l.Polozky << "\n";
    // VAT lines are printed even when empty, unlike the payment figures below, where an empty one
    // is left out.
    for (const auto& vat : l.DPH)
        ctx.out << vat << "\n";
    for (const auto& figure : l.payments) {
        if (!figure.empty()) ctx.out << figure << "\n";
    }
}

int generateCommand(Context& ctx, Args) {
    Closing closing(reportPorts(ctx));
    // The labels are read only after this call, which fills them.
    closing.VygenerovatButClick();
    printSummary(ctx, closing.labels);
    return 0;
}

int stockCommand(Context& ctx, Args a) {
    StockReport report(reportPorts(ctx));
    const auto file = findCategoryFile(ctx.system.dataDir, a[0]);
    if (!file) {
        ctx.err << "Kategorie neexistuje: " << a[0] << "\n";
        return 1;
    }
    // The codes must be set before the report is generated, because they choose the goods it
    // covers.
    report.codes = readCategoryCodes(*file);
    report.VygenerovatButClick(); // an empty category clears the last report, as on the screen
    // An empty category is reported on the error stream but still ends with 0; only an unknown
    // category gives 1.
    if (report.codes.empty()) {
        ctx.err << "Kategorie " << a[0] << " je prázdná, report se nevytvořil.\n";
        return 0;
    }
    // Prints the file just written, decoded from its stored encoding; if it can't be read, the
    // output is empty.
    ctx.out << decodeFileText(ReportFile(ctx.system.dataDir.root(), Report::Stock).bytes().value_or("")).text;
    return 0;
}

const std::pair<const char*, Report> kReports[] = {{"goods", Report::Goods},
                                                   {"movement", Report::Movement},
                                                   {"sales", Report::Sales},
                                                   {"stock", Report::Stock}};

// Compares the whole name with case, so "Sales" is not found. The pointer leads into the static
// table and stays valid; nullptr means an unknown name, which callers turn into a usage error.
const Report* reportNamed(const std::string& name) {
    for (const auto& [n, r] : kReports) {
        if (name == n) return &r;
    }
    return nullptr;
}

// "E-Mailem" of a report page: what the last generation wrote, to ADDRESS or the configured address.
int mailCommand(Context& ctx, Args a) {
    const Report* report = reportNamed(a[0]);
    if (!report) throw UsageError{"Použití: valmorka-cli report mail goods|movement|sales|stock [ADRESA]"};
    const ReportFile source(ctx.system.dataDir.root(), *report);
    const auto bytes = source.bytes();
    if (!bytes) {
        ctx.err << "Report ještě nebyl vytvořen (chybí " << source.path().string() << ").\n";
        return 1;
    }
    // Queued before mailReport runs, so that its question for the address finds this answer. With
    // no address given nothing is queued and the pre-filled text applies.
    if (a.size() > 1) ctx.dialogs.inputAnswers.push_back(a[1]);
    ReportPorts ports = reportPorts(ctx);
    return mailReport(ports, *report, parseReportTable(*bytes, *report)) ? 0 : 1;
}

int exportCommand(Context& ctx, Args a) {
    static const std::pair<const char*, ExportFormat> formats[] = {
        {"csv", ExportFormat::Csv}, {"xls", ExportFormat::Xls}, {"rtf", ExportFormat::Rtf}};
    const Report* report = reportNamed(a[0]);
    const ExportFormat* format = nullptr;
    // Leaves format null when no name matches, which the check below refuses together with an
    // unknown report. Nothing has been read or written by then.
    for (const auto& [name, f] : formats) {
        if (a[1] == name) format = &f;
    }
    if (!report || !format)
        throw UsageError{"Použití: valmorka-cli report export goods|movement|sales|stock csv|xls|rtf SOUBOR"};
    if (a[2].empty()) throw UsageError{"Chybí jméno souboru."};
    const ReportFile source(ctx.system.dataDir.root(), *report);
    const auto bytes = source.bytes();
    if (!bytes) {
        ctx.err << "Report ještě nebyl vytvořen (chybí " << source.path().string() << ").\n";
        return 1;
    }
    // The file is the operator's own choice, as in the save dialog; CSV is the report text itself.
    const std::filesystem::path target(a[2]);
    // CSV needs no parsing and falls back to the raw report bytes when csvExport gives nothing.
    // The other formats are built from the parsed table.
    if (*format == ExportFormat::Csv)
        replaceFileAtomically(target, source.csvExport().value_or(*bytes));
    else
        writeExport(target, parseReportTable(*bytes, *report), *format);
    return 0;
}

int closePeriodCommand(Context& ctx, Args a) {
    bool yes = false;
    bool mail = true;
    // Goes through all arguments before the closing is created, so a mistyped switch stops the
    // command before anything is closed. The two switches may come in either order.
    for (const auto& arg : a) {
        if (arg == "--yes")
            yes = true;
        else if (arg == "--no-mail")
            mail = false;
        else
            throw UsageError{"Použití: valmorka-cli close-period --yes [--no-mail] [--print-to SOUBOR]"};
    }
    Closing closing(reportPorts(ctx));
    // Without --yes the confirmation is answered No, as a cashier would who had second thoughts.
    if (yes) ctx.dialogs.questionAnswers.push_back(ButtonYes);
    if (!mail) ctx.out << "E-mail se neposílá (--no-mail).\n";
    const auto report = closing.UzavritButClick(mail);
    // No report means the period was not closed, so the command ends with 1 and prints no receipt
    // lines.
    if (!report) {
        ctx.err << "Uzávěrka neprovedena (potvrďte ji přepínačem --yes).\n";
        return 1;
    }
    for (const auto& line : *report)
        ctx.out << line << "\n";
    ctx.out << "Uzávěrka provedena.\n";
    return 0;
}

} // namespace

std::vector<Command> reportCommands() {
    return {
        {"report", "generate", "", 0, 0, generateCommand},
        {"report", "stock", "KATEGORIE", 1, 1, stockCommand},
        {"report", "export", "goods|movement|sales|stock csv|xls|rtf SOUBOR", 3, 3, exportCommand, false},
        {"report", "mail", "goods|movement|sales|stock [ADRESA]", 1, 2, mailCommand},
        {"close-period", "", "--yes [--no-mail] [--print-to SOUBOR]", 0, 2, closePeriodCommand},
    };
}

} // namespace valmorka::cli
