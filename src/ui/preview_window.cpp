/*
 * Shows a document page by page before printing and prints it on request. The preview widget asks
 * for its pages through paintRequested, and paintDocument, which also does the printing, draws
 * them, so a change of the printer's settings shows in both. The preview's changes and the paging
 * buttons lead to showPageNumber, which keeps the label and those buttons in step with the current
 * page. The dialog is accepted only after a print that paintDocument reported as done; the close
 * button rejects it.
 */
#include "ui/preview_window.h"

#include "ports/dialogs.h"
#include "ui/qt_document.h"
#include "ui/screen_area.h"
#include "ui/touch_button.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QScreen>
#include <QVBoxLayout>

namespace valmorka {

namespace {

// The caption decides the size of the letters: a single character such as "+" gets 26 pixels, a
// longer text 15. The button is made without a parent and gets one from the layout it is put into.
TouchButton* button(const char* name, const QString& text, const QColor& face, int width = 104) {
    auto* b = new TouchButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setFaceColour(face);
    b->setMinimumSize(width, 52);
    QFont f = b->font();
    f.setPixelSize(text.size() == 1 ? 26 : 15);
    f.setBold(true);
    b->setFont(f);
    return b;
}

constexpr int kTwoRows = 1000; // narrower than this, the print buttons take a row of their own

} // namespace

PreviewWindow::PreviewWindow(const Document& document, QPrinter& printer, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_document(document), m_printer(printer), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("Nahled"));
    setWindowTitle(QStringLiteral("Náhled"));
    setWindowState(Qt::WindowMaximized);

    // The widget uses the printer without owning it, so the printer has to outlive this window.
    m_preview = new QPrintPreviewWidget(&m_printer, this);
    m_preview->setObjectName(QStringLiteral("Preview"));
    m_preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    m_preview->setZoomMode(QPrintPreviewWidget::FitInView);
    // The result is dropped here because only a real print reports failure to the user, in
    // TiskClick.
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* p) { (void)paintDocument(*p, m_document); });
    // The number of pages is known only once the preview has been generated, so the label is
    // filled from this signal.
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, [this] { showPageNumber(); });

    m_previous = button("PredchoziBut", QStringLiteral("Předchozí"), QColor(0x1F, 0x5F, 0xD6));
    m_next = button("DalsiBut", QStringLiteral("Další"), QColor(0x1F, 0x5F, 0xD6));
    auto* smaller = button("ZmensitBut", QStringLiteral("−"), QColor(0x40, 0x50, 0x70), 52);
    smaller->setToolTip(QStringLiteral("Zmenšit"));
    auto* larger = button("ZvetsitBut", QStringLiteral("+"), QColor(0x40, 0x50, 0x70), 52);
    larger->setToolTip(QStringLiteral("Zvětšit"));
    auto* fitWidth = button("NaSirkuBut", QStringLiteral("Na šířku"), QColor(0x40, 0x50, 0x70));
    auto* setup = button("NastaveniTiskarnyBut", QStringLiteral("Tiskárna…"), QColor(0x60, 0x60, 0x60));
    auto* print = button("TiskBut", QStringLiteral("TISK"), QColor(0x2E, 0x9E, 0x44));
    auto* close = button("ZavritBut", QStringLiteral("Zavřít"), QColor(0xD0, 0x24, 0x24));
    m_pageLabel = new QLabel;
    m_pageLabel->setObjectName(QStringLiteral("StranaLabel"));
    connect(m_previous, &QPushButton::clicked, this, [this] { PredchoziClick(); });
    connect(m_next, &QPushButton::clicked, this, [this] { DalsiClick(); });
    // zoomOut divides by the step that zoomIn multiplies by, so one click on each returns to the
    // same size.
    connect(smaller, &QPushButton::clicked, this, [this] { m_preview->zoomOut(kZoomStep); });
    connect(larger, &QPushButton::clicked, this, [this] { m_preview->zoomIn(kZoomStep); });
    connect(fitWidth, &QPushButton::clicked, this, [this] { m_preview->fitToWidth(); });
    connect(setup, &QPushButton::clicked, this, [this] { NastaveniTiskarnyClick(); });
    connect(print, &QPushButton::clicked, this, [this] { TiskClick(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* pages = new QHBoxLayout;
    pages->addWidget(m_previous);
    pages->addWidget(m_next);
    pages->addWidget(m_pageLabel);
    auto* zoom = new QHBoxLayout;
    zoom->addWidget(smaller);
    zoom->addWidget(larger);
    zoom->addWidget(fitWidth);
    // The print buttons share one widget so that arrangeButtons can move them in a single step.
    m_actions = new QWidget;
    auto* actions = new QHBoxLayout(m_actions);
    actions->setContentsMargins(0, 0, 0, 0);
    actions->addWidget(setup);
    actions->addWidget(print);
    actions->addWidget(close);
    m_bar = new QGridLayout;
    m_bar->addLayout(pages, 0, 0);
    m_bar->addLayout(zoom, 0, 1);
    // Column 2 holds nothing and takes the spare width, which pushes the print buttons to the
    // right edge.
    m_bar->setColumnStretch(2, 1);
    m_bar->addWidget(m_actions, 0, 3);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(m_bar);
    layout->addWidget(m_preview, 1);
    // Generates the pages through paintRequested, so it has to come after that connection.
    m_preview->updatePreview();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Arranged for the screen before the window takes it: one row too wide for it would keep the window
    // wider than the screen.
    if (const QScreen* s = screen()) arrangeButtons(s->availableGeometry().width());
    layout()->activate(); // the window's minimum is the arrangement's, not the one before it
    fillScreen(*this);
}

void PreviewWindow::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    // Covers size changes after the first showing, when the window's own width counts and not the
    // screen's.
    arrangeButtons(width());
}

// On a narrow screen the print buttons go under the others rather than out of the window.
void PreviewWindow::arrangeButtons(int width) {
    // A width of 1000 still gives one row, 999 gives two.
    const bool twoRows = width < kTwoRows;
    // Only crossing the limit moves anything. A resize caused by the move itself therefore ends
    // here unless it crosses the limit again.
    if (twoRows == m_twoRows) return;
    m_twoRows = twoRows;
    // removeWidget takes the widget out of the grid without deleting it or changing its parent, so
    // it can be added again at once: under the others across all four columns, or back at the end
    // of the first row.
    m_bar->removeWidget(m_actions);
    if (twoRows)
        m_bar->addWidget(m_actions, 1, 0, 1, 4, Qt::AlignRight);
    else
        m_bar->addWidget(m_actions, 0, 3);
}

double PreviewWindow::zoomFactor() const {
    return m_preview->zoomFactor();
}

int PreviewWindow::currentPage() const {
    return m_preview->currentPage();
}

int PreviewWindow::pageCount() const {
    return m_preview->pageCount();
}

// Pages count from 1, so a document of a single page leaves both paging buttons disabled.
void PreviewWindow::showPageNumber() {
    m_pageLabel->setText(QStringLiteral("Strana %1 z %2").arg(currentPage()).arg(pageCount()));
    // Nowhere to turn to: on the first page no "Předchozí", on the last no "Další".
    m_previous->setEnabled(currentPage() > 1);
    m_next->setEnabled(currentPage() < pageCount());
}

// There is no range check here: showPageNumber disables the button on page 1, so a click cannot
// ask for page 0. DalsiClick relies on the same rule at the last page.
void PreviewWindow::PredchoziClick() {
    m_preview->setCurrentPage(currentPage() - 1);
    showPageNumber();
}

void PreviewWindow::DalsiClick() {
    m_preview->setCurrentPage(currentPage() + 1);
    showPageNumber();
}

// The dialog works on m_printer itself, so what is chosen applies to the preview and to the next
// print alike. Accepting it prints nothing; the pages are only drawn again, as the paper or its
// orientation may have changed. Cancelling skips the redraw.
void PreviewWindow::NastaveniTiskarnyClick() {
    QPrintDialog dialog(&m_printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (dialog.exec() == QDialog::Accepted) m_preview->updatePreview();
}

// Prints the document and closes the window if that succeeds. On failure the reason is derived
// from the printer's state, and the order matters: an output file name means printing to a file,
// whatever printer is set; without one, an empty printer name means that none is chosen; otherwise
// the named printer is reported as refusing the job.
void PreviewWindow::TiskClick() {
    if (!paintDocument(m_printer, m_document)) {
        // The preview stays open, so that another printer can be chosen and the print tried again.
        const QString reason =
            !m_printer.outputFileName().isEmpty()
                ? QStringLiteral("do souboru „%1“ nelze zapisovat").arg(m_printer.outputFileName())
            : m_printer.printerName().isEmpty()
                ? QStringLiteral("není vybrána žádná tiskárna")
                : QStringLiteral("tiskárna „%1“ úlohu nepřijala").arg(m_printer.printerName());
        m_dialogs.showError(QStringLiteral("Tisk se nepodařilo provést: %1.\nZkontrolujte tiskárnu (tlačítko "
                                           "„Tiskárna…“) a zkuste to znovu.")
                                .arg(reason)
                                .toStdString());
        return;
    }
    // Reached only after a successful print, and set before accept so that it already holds when
    // the dialog ends.
    m_printed = true;
    accept();
}

} // namespace valmorka
