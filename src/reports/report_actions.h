#pragma once

#include "mail/mail_sender.h"
#include "ports/document.h"
#include "ports/wait_window.h"
#include "reports/report_file.h"
#include "reports/report_ports.h"
#include "reports/table_export.h"
#include "store/date_time.h"

#include <filesystem>
#include <string>

namespace valmorka {

// The five buttons of a report page, the same on the closing and the stock report screens. `grid` is
// what the page's grid shows.

// "Word Export", "Excel Export": the grid to the file the save dialog names; nothing when cancelled.
// "CSV Export": the report file's text, exactly as it stands, to the chosen file.
void exportReport(ReportPorts& ports, Report report, ExportFormat format, const Table& grid);

// What the save dialog proposes: the report and the day, "Report zboží 2026-12-20.xls".
std::string proposedExportName(Report report, const LocalDateTime& day, const std::string& suffix);

// "Tisk": what the print preview shows.
Document reportDocument(Report report, const Table& grid);

// "E-Mailem": the grid exported as XLS and RTF beside the report file (Grid.xls, Grid.rtf, …), the
// report file and both exports mailed to the address the operator confirms; the outcome in a box.
// True when the mail was sent.
bool mailReport(ReportPorts& ports, Report report, const Table& grid);

// The mail sender's connection as it stands now.
MailTransport reportMailTransport(const ReportPorts& ports);

inline constexpr const char* kMailSenderName = "Valmorka";

// The mail's recipient: the operator's answer to the address box, or the configured address when the box
// is cancelled.
std::string askRecipient(ReportPorts& ports);

} // namespace valmorka
