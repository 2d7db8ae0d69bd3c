/*
 * Carries out what a user can do with a finished report: export it to a chosen file, turn it into
 * a document or send it by mail. Dialogs, clock, settings and the mail sender all come in through
 * ReportPorts. The XLS and RTF forms are made from the grid passed in, while the CSV form comes
 * from the report file in the data directory, so that file has to be up to date before an export
 * or a mail. mailReport reuses one MailSender and must clear its lists before filling them.
 */
#include "reports/report_actions.h"

#include "mail/mail_sender.h"
#include "ports/clock.h"
#include "ports/dialogs.h"
#include "ports/wait_window.h"
#include "settings/settings.h"
#include "store/atomic_file.h"
#include "store/errors.h"

#include <cstdio>

namespace valmorka {

namespace {

// The pointers refer to string literals, which live as long as the program, so the struct can be
// returned by value.
struct MailTexts {
    const char* subject;
    const char* html;
    const char* plain;
    const char* success;
    const char* failure;
};

MailTexts mailTexts(Report report) {
    switch (report) {
    case Report::Movement:
        return {"Report - Valmorka - Pohyb zboží", "<b>V příloze naleznete report pohybu zboží.</b>",
                "V příloze naleznete report pohybu zboží.",
                "Zpráva v pořádku odeslána. \nStav: ", "Zpráva NEBYLA odeslána! \nChyba: "};
    case Report::Sales:
        return {"Report - Valmorka - Report Tržeb", "<b>V příloze naleznete report tržeb.</b>",
                "V příloze naleznete report tržeb.",
                "Zpráva v pořádku odeslána. \nStav: ", "Zpráva NEBYLA odeslána! \nChyba: "};
    // Goods and Stock share the texts after the switch. With no default branch, the compiler can
    // warn about a Report value that has no case.
    case Report::Goods:
    case Report::Stock:
        break;
    }
    return {"Report - Valmorka - ZBOŽÍ", "<b>V příloze naleznete report ZBOŽÍ.</b>",
            "V příloze naleznete report zboží.",
            "Zpráva v pořádku odeslána.\nStav: ", "Zpráva NEBYLA odeslána!\nChyba: "};
}

} // namespace

std::string proposedExportName(Report report, const LocalDateTime& day, const std::string& suffix) {
    const char* name = report == Report::Movement ? "Pohyb zboží"
                       : report == Report::Sales  ? "Report tržeb"
                       : report == Report::Stock  ? "Report skladu"
                                                  : "Report zboží";
    char date[16];
    // Gives names such as "Pohyb zboží 2017-03-01.csv", which sort by day and contain no character
    // that file systems reject. The ten characters and the terminator fit the buffer, and snprintf
    // would cut a longer text instead of overrunning it.
    std::snprintf(date, sizeof date, "%04d-%02d-%02d", day.year, day.month, day.day);
    return std::string(name) + " " + date + "." + suffix;
}

MailTransport reportMailTransport(const ReportPorts& ports) {
    return MailTransport{ports.settings.mail, ports.dataDir.root(), ports.settings.deployment().extraCaFile};
}

std::string askRecipient(ReportPorts& ports) {
    return ports.dialogs.inputBox("Zadejte cílovou adresu:", "E-Mail", ports.settings.values.EMail);
}

void exportReport(ReportPorts& ports, Report report, ExportFormat format, const Table& grid) {
    struct Dialog {
        const char* title;
        const char* filter;
        const char* suffix;
    };
    const Dialog d = format == ExportFormat::Xls
                         ? Dialog{"Uložit jako soubor pro Excel (XLS export)", "Excel (*.xls)", "xls"}
                     : format == ExportFormat::Rtf
                         ? Dialog{"Uložit jako soubor pro Word (RTF export)", "Word (*.rtf)", "rtf"}
                         : Dialog{"Uložit jako CSV soubor", "CSV (*.csv)", "csv"};
    const auto file = ports.dialogs.saveFileName(d.title, d.filter, d.suffix,
                                                 proposedExportName(report, ports.clock.now(), d.suffix));
    // No file name or an empty one ends the export without writing anything.
    if (!file || file->empty()) return;
    // The CSV export ignores `grid` and takes its text from the report file.
    if (format == ExportFormat::Csv) {
        // A cleared report (a stock report of an empty category) has an empty text.
        replaceFileAtomically(*file, ReportFile(ports.dataDir.root(), report).csvExport().value_or(""));
        return;
    }
    writeExport(*file, grid, format);
}

Document reportDocument(Report report, const Table& grid) {
    std::string title = reportInfo(report).title;
    // Drops one trailing colon from a copy, so the title held by reportInfo stays as it is.
    if (title.ends_with(':')) title.pop_back();
    return Document{title, grid, {}};
}

bool mailReport(ReportPorts& ports, Report report, const Table& grid) {
    const ReportInfo& info = reportInfo(report);
    const std::filesystem::path base = ports.dataDir.root() / info.baseName;
    const auto withSuffix = [&base](const char* suffix) { return base.string() + suffix; };
    // XLS and RTF are written anew from `grid` for every mail, replacing earlier ones of the same
    // name. The CSV is not rebuilt; it is attached as it lies on disk.
    writeExport(withSuffix(".xls"), grid, ExportFormat::Xls);
    writeExport(withSuffix(".rtf"), grid, ExportFormat::Rtf);
    MailSender& mail = ports.mail;
    // The sender keeps its lists between calls; without this, recipients and attachments of an
    // earlier mail would be sent along again.
    mail.clearLists();
    mail.Prijemci.push_back(askRecipient(ports));
    // One name for the one address, so both lists stay the same length.
    mail.JmenaPrijemcu.push_back(kMailSenderName);
    for (const char* suffix : {".csv", ".xls", ".rtf"}) {
        std::error_code ec;
        // With the error_code form a failed check counts as "not there", so the file is left out
        // of the mail instead of the check throwing.
        if (std::filesystem::exists(withSuffix(suffix), ec)) mail.Prilohy.push_back(withSuffix(suffix));
    }
    const MailTexts t = mailTexts(report);
    bool sent = false;
    {
        // The inner block ends the wait window's life before one of the result dialogs opens.
        WaitWindowShown wait(ports.wait, "Probíhá odesílání e-mailu...");
        sent = mail.OdeslatEmail(reportMailTransport(ports), kMailSenderName,
                                 ports.settings.deployment().supportMail, t.subject, t.plain, t.html,
                                 &ports.work, true);
    }
    // StavEmailu is read after the sending, when it belongs to this mail, and completes both the
    // success and the failure text.
    if (sent)
        ports.dialogs.showInformation(t.success + mail.StavEmailu);
    else
        ports.dialogs.showError(t.failure + mail.StavEmailu);
    return sent;
}

} // namespace valmorka
