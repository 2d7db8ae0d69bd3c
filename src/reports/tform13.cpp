/*
 * Builds a screen with a bar of controls above one report page and ties both to a StockReport. The
 * chosen category and the clicks go into m_report; its change notices come back to showState,
 * which redraws the page, its buttons or the category list. The categories are loaded at each
 * showing, and the main parts are placed by hand in resizeEvent, not by a layout.
 */
#include "reports/tform13.h"

#include "ui/qt_guard.h"
#include "ui/qt_text.h"
#include "ui/report_page.h"
#include "ui/screen_area.h"
#include "ui/touch_button.h"

#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace valmorka {

namespace {
// The controls in the bar are centred by this height: the chooser is 64 - 16 = 48 high at y 8, the
// buttons 64 - 12 = 52 high at y 6.
constexpr int kTopHeight = 64;
constexpr int kRightInset = 25;
} // namespace

TForm13::TForm13(ReportPorts ports, ShowTill showTill)
    : SmallScreen("Form13", QStringLiteral("Report"), std::move(showTill)), m_report(ports),
      m_documentPrinter(ports.dialogs) {
    setWindowState(Qt::WindowMaximized);
    resize(1024, 768);

    m_top = new QFrame(this);
    m_top->setObjectName(QStringLiteral("HorniPanel"));
    auto* caption = new QLabel(QStringLiteral("Kategorie:"), m_top);
    QFont f = caption->font();
    f.setPointSize(f.pointSize() + 3);
    caption->setFont(f);
    // The label has no layout to size it, and its height and width are used just below to place it
    // and the chooser.
    caption->adjustSize();
    caption->move(10, (kTopHeight - caption->height()) / 2);
    m_kategorie = new QComboBox(m_top);
    m_kategorie->setObjectName(QStringLiteral("Kategorie"));
    m_kategorie->setFont(f);
    m_kategorie->setGeometry(caption->x() + caption->width() + 10, 8, 320, kTopHeight - 16);
    m_vygenerovat = new TouchButton(QStringLiteral("Vygenerovat"), m_top);
    m_vygenerovat->setObjectName(QStringLiteral("VygenerovatBut"));
    m_vygenerovat->setFaceColour(QColor(0x2E, 0x9E, 0x44));
    m_vygenerovat->setGeometry(m_kategorie->x() + m_kategorie->width() + 15, 6, 180, kTopHeight - 12);
    m_zrusit = new TouchButton(QStringLiteral("Zrušit"), m_top);
    m_zrusit->setObjectName(QStringLiteral("ZavritOknoBut"));
    m_zrusit->setFaceColour(QColor(0x1F, 0x5F, 0xD6));
    // Only the size is set here; the position depends on the window's width and comes from
    // resizeEvent.
    m_zrusit->resize(180, kTopHeight - 12);
    QFont strong = m_vygenerovat->font();
    strong.setPointSize(strong.pointSize() + 3);
    strong.setBold(true);
    m_vygenerovat->setFont(strong);
    m_zrusit->setFont(strong);

    m_page = new ReportPage(QStringLiteral("Report zboží:"),
                            {"ReportZboziPanel", "ReportZboziGrid", "ReportZboziWordExportBut",
                             "ZboziExportExcelBut", "ZboziExportCSVBut", "PrintReportZboziBut",
                             "OdeslatEmailemReportZboziBut"},
                            this);

    // Meant for the user's choice: showState blocks this signal while it sets the chooser itself.
    // The index is -1 when nothing is selected.
    connect(m_kategorie, &QComboBox::currentIndexChanged, this,
            guarded(m_kategorie, [this] { m_report.KategorieChange(m_kategorie->currentIndex()); }));
    connect(m_vygenerovat, &QPushButton::clicked, this,
            guarded(m_vygenerovat, [this] { VygenerovatButClick(); }));
    connect(m_zrusit, &QPushButton::clicked, this, guarded(m_zrusit, [this] { ZavritOknoButClick(); }));
    ReportPage* p = m_page;
    connect(p->wordExport(), &QPushButton::clicked, this,
            guarded(p->wordExport(), [this] { m_report.exportReport(ExportFormat::Rtf); }));
    connect(p->excelExport(), &QPushButton::clicked, this,
            guarded(p->excelExport(), [this] { m_report.exportReport(ExportFormat::Xls); }));
    connect(p->csvExport(), &QPushButton::clicked, this,
            guarded(p->csvExport(), [this] { m_report.exportReport(ExportFormat::Csv); }));
    connect(p->print(), &QPushButton::clicked, this,
            guarded(p->print(), [this] { m_documentPrinter.previewAndPrint(m_report.document()); }));
    connect(p->mail(), &QPushButton::clicked, this, guarded(p->mail(), [this] { m_report.mailReport(); }));

    // The widgets must all exist by now, as showState uses them unchecked; the call after it draws
    // the starting state.
    m_shown = m_report.changes.subscribe([this](Changes::Parts parts) { showState(parts); });
    showState(Changes::kAll);
}

TForm13::~TForm13() {
    // The page shows the report's grid and outlives it, being a child widget: it lets go of it first.
    m_page->showTable(nullptr);
}

void TForm13::VygenerovatButClick() {
    m_report.VygenerovatButClick();
}

void TForm13::ZavritOknoButClick() {
    close();
}

void TForm13::showState(Changes::Parts parts) {
    if (parts & StockReport::kGrid)
        m_page->showTable(m_report.grid.header.empty() ? nullptr : &m_report.grid);
    if (parts & StockReport::kButtons) m_page->setButtonsEnabled(m_report.reportButtonsEnabled);
    // The rest concerns only the category chooser, so other changes leave it untouched.
    if (!(parts & StockReport::kChooser)) return;
    QStringList names;
    for (const auto& n : m_report.Kategorie)
        names << qs(n);
    QStringList shown;
    for (int i = 0; i < m_kategorie->count(); ++i)
        shown << m_kategorie->itemText(i);
    {
        // Without the blocker, clearing and refilling the list would emit index changes, such as
        // -1 after clear(), and KategorieChange would overwrite the choice this code is about to
        // restore. Signals resume at the end of the block.
        const QSignalBlocker quiet(m_kategorie);
        // The list is rebuilt only when the names differ, but the index is set either way, as it
        // can change alone.
        if (shown != names) {
            m_kategorie->clear();
            m_kategorie->addItems(names);
        }
        m_kategorie->setCurrentIndex(m_report.KategorieIndex);
    }
}

void TForm13::showEvent(QShowEvent* event) {
    SmallScreen::showEvent(event);
    fillScreen(*this);
    // guarded returns a callable, run at once by the last pair of brackets. The report then
    // announces the categories it loaded through showState.
    guarded(this, [this] { m_report.NactiKategorieButClick(); })();
}

void TForm13::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_top->setGeometry(0, 0, width(), kTopHeight);
    // Keeps the button at the right edge: in a window 1024 wide it stands at 1024 - 25 - 180 =
    // 819. The page below takes the height left under the bar, 704 of 768.
    m_zrusit->move(width() - kRightInset - m_zrusit->width(), 6);
    m_page->setGeometry(0, kTopHeight, width(), height() - kTopHeight);
}

} // namespace valmorka
