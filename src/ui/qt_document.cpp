/*
 * Measures a document on the printer, divides it into pages and paints them, and runs the preview
 * from which it is printed. A document with a table header is laid out as columns, one without as
 * plain lines in a fixed-width font. `previewAndPrint` settles the output first, then lets
 * `orientFor` turn the page, then opens the window. `paintDocument` reads the page size from the
 * printer, so the orientation must be set before it starts; both measure columns with
 * `naturalWidths` in the same font.
 */
#include "ui/qt_document.h"

#include "store/text.h"
#include "ui/preview_window.h"
#include "ui/qt_text.h"

#include <QApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>
#include <numeric>

namespace valmorka {

namespace {

constexpr double kPadding = 0.8; // of a character's width, on both sides of a cell's text
constexpr int kPointSize = 9;

QFont documentFont(bool fixed) {
    QFont font(fixed ? QStringLiteral("Noto Sans Mono") : QStringLiteral("DejaVu Sans"));
    // Steers Qt to another fixed-width face where the named font is not installed, so text aligned
    // with spaces keeps its columns.
    if (fixed) font.setStyleHint(QFont::Monospace);
    font.setPointSize(kPointSize);
    return font;
}

// The natural column widths of a table in `font`, measured on the device: the longest text of each
// column. A long report is measured on a sample of its rows, which is as good for choosing widths.
std::vector<double> naturalWidths(const Table& table, const QFont& font, QPaintDevice* device) {
    // Widths come out in the device's own pixels, the unit of the page rectangle they are compared
    // with.
    const QFontMetricsF m(font, device);
    const size_t columns = table.columnCount();
    std::vector<double> widths(columns, 0);
    QFont bold = font;
    bold.setBold(true);
    const QFontMetricsF mb(bold, device);
    for (size_t c = 0; c < table.header.size(); ++c)
        widths[c] = mb.horizontalAdvance(qs(table.header[c]));
    // 12,000 rows give a step of 2, so 6,000 are measured; below 10,000 the step is 1 and none is
    // skipped. A longer text in a skipped row is shortened with an ellipsis when painted.
    const size_t step = std::max<size_t>(1, table.rows.size() / 5000);
    for (size_t r = 0; r < table.rows.size(); r += step) {
        const auto& row = table.rows[r];
        for (size_t c = 0; c < row.size(); ++c)
            widths[c] = std::max(widths[c], m.horizontalAdvance(qs(row[c])));
    }
    // Both paddings, and a little slack so that measuring and painting never disagree by a pixel.
    const double pad = (2 * kPadding + 0.3) * m.averageCharWidth();
    for (double& w : widths)
        w += pad;
    return widths;
}

// Narrows the widest columns first until the table fits `room`.
std::vector<double> fitWidths(std::vector<double> widths, double room) {
    double total = std::accumulate(widths.begin(), widths.end(), 0.0);
    if (total <= room || widths.empty()) return widths;
    std::vector<double> sorted = widths;
    std::sort(sorted.begin(), sorted.end(), std::greater<>());
    // The cap c with sum(min(w, c)) = room.
    double cap = sorted.front();
    // Takes in one more of the widest columns per turn and shares among them what the rest leave
    // over. Widths 50, 30 and 10 in a room of 60: the first alone would get 20, less than the next
    // column's 30, so go on; the first two get (60 - 10) / 2 = 25, which is at least 10, so the
    // cap is 25 and the result 25, 25, 10.
    double above = 0;
    for (size_t i = 0; i < sorted.size(); ++i) {
        above += sorted[i];
        const double next = i + 1 < sorted.size() ? sorted[i + 1] : 0;
        const double rest = total - above;
        const double candidate = (room - rest) / static_cast<double>(i + 1);
        if (candidate >= next) {
            cap = candidate;
            break;
        }
    }
    for (double& w : widths)
        w = std::min(w, std::max(cap, 1.0));
    return widths;
}

} // namespace

void orientFor(QPrinter& printer, const Document& document) {
    if (document.table.header.empty()) return;
    // Portrait comes first because the width read next must be the portrait one, whatever the
    // printer was set to. A table too wide even for landscape is narrowed later by fitWidths.
    printer.setPageOrientation(QPageLayout::Portrait);
    const double width = printer.pageLayout().paintRectPixels(printer.resolution()).width();
    const auto widths = naturalWidths(document.table, documentFont(false), &printer);
    if (std::accumulate(widths.begin(), widths.end(), 0.0) > width)
        printer.setPageOrientation(QPageLayout::Landscape);
}

bool paintDocument(QPrinter& printer, const Document& document) {
    QPainter p;
    if (!p.begin(&printer)) return false;
    // The painter's origin is the corner of the printable area, so the rectangle is moved to start
    // at 0, 0.
    const QRectF area =
        QRectF(printer.pageLayout().paintRectPixels(printer.resolution()))
            .translated(-printer.pageLayout().paintRectPixels(printer.resolution()).topLeft());
    const bool table = !document.table.header.empty();
    const QFont font = documentFont(!table);
    QFont bold = font;
    bold.setBold(true);
    QFont titleFont = font;
    titleFont.setPointSize(kPointSize + 4);
    titleFont.setBold(true);
    const QFontMetricsF m(font, &printer);
    const double line = m.height() * 1.25;
    const double titleHeight = QFontMetricsF(titleFont, &printer).height() * 1.6;
    const double footHeight = line * 1.5;
    const double bodyTop = titleHeight + (table ? line : 0);
    const double body = area.height() - bodyTop - footHeight;
    // The page count rounds up: with 33 rows to a page, 70 rows give (70 + 32) / 33 = 3 pages. An
    // empty document still gets one page, with its title and foot.
    const size_t perPage = std::max<size_t>(1, static_cast<size_t>(body / line));
    const size_t count = table ? document.table.rows.size() : document.lines.size();
    const size_t pages = std::max<size_t>(1, (count + perPage - 1) / perPage);

    std::vector<double> widths;
    std::vector<double> lefts;
    if (table) {
        widths = fitWidths(naturalWidths(document.table, font, &printer), area.width());
        double x = 0;
        for (double w : widths) {
            lefts.push_back(x);
            x += w;
        }
    }
    const double pad = kPadding * m.averageCharWidth();
    auto cellText = [&](const QString& text, const QFontMetricsF& metrics, double width) {
        return metrics.elidedText(text, Qt::ElideRight, std::max(0.0, width - 2 * pad));
    };
    // Goes by the columns, not the cells, so a short row leaves its last columns blank. Headers
    // stay left-aligned even over numbers.
    auto paintRow = [&](const std::vector<std::string>& cells, double y, bool header) {
        const QFontMetricsF metrics(header ? bold : font, &printer);
        p.setFont(header ? bold : font);
        for (size_t c = 0; c < widths.size(); ++c) {
            const QRectF cell(lefts[c], y, widths[c], line);
            if (c < cells.size() && !cells[c].empty()) {
                const bool right = !header && document.table.kind(c) == CellKind::Number;
                p.drawText(cell.adjusted(pad, 0, -pad, 0),
                           Qt::AlignVCenter | (right ? Qt::AlignRight : Qt::AlignLeft),
                           cellText(qs(cells[c]), metrics, widths[c]));
            }
        }
    };

    for (size_t page = 0; page < pages; ++page) {
        // begin() has already opened the first page.
        if (page > 0) printer.newPage();
        p.setFont(titleFont);
        p.drawText(QRectF(0, 0, area.width(), titleHeight), Qt::AlignLeft | Qt::AlignTop, qs(document.title));
        const size_t first = page * perPage;
        const size_t last = std::min(count, first + perPage);
        if (table) {
            paintRow(document.table.header, titleHeight, true);
            p.setPen(QPen(Qt::black, 0));
            p.drawLine(QPointF(0, bodyTop), QPointF(lefts.back() + widths.back(), bodyTop));
            for (size_t r = first; r < last; ++r)
                paintRow(document.table.rows[r], bodyTop + static_cast<double>(r - first) * line, false);
        } else {
            p.setFont(font);
            // Drawing at a point sets the baseline there, so the ascent is added to bring the text
            // below the line's top.
            for (size_t r = first; r < last; ++r)
                p.drawText(QPointF(0, bodyTop + static_cast<double>(r - first) * line + m.ascent()),
                           qs(document.lines[r]));
        }
        // The table's header row leaves the bold font set when no rows follow it.
        p.setFont(font);
        p.drawText(QRectF(0, area.height() - footHeight, area.width(), footHeight),
                   Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("Strana %1 / %2").arg(page + 1).arg(pages));
    }
    // end() runs first, so the printer's state is read after the job has been closed.
    return p.end() && printer.printerState() != QPrinter::Error;
}

bool QtDocumentPrinter::previewAndPrint(const Document& document) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(qs(document.title));
    if (!m_pdf.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(m_pdf);
    } else if (!QPrinterInfo::defaultPrinterName().isEmpty()) {
        printer.setPrinterName(QPrinterInfo::defaultPrinterName());
    }
    // Comes after the output is chosen, since resolution and printable area depend on it.
    orientFor(printer, document);
    // The window keeps references to the document and the printer; declared after the printer, it
    // is destroyed before it.
    PreviewWindow window(document, printer, m_dialogs, QApplication::activeWindow());
    // show() returns at once, so the callback has to finish its work with the window before it
    // returns; the window ends with this method.
    if (onShown) {
        window.show();
        onShown(window);
    } else {
        window.exec();
    }
    return window.printed();
}

} // namespace valmorka
