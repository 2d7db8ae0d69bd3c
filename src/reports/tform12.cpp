/*
 * Builds the closing screen's widgets and ties them to one Closing object, which holds the
 * figures, the grids and the state of the buttons. Clicks go through guarded handlers into
 * m_closing; what changes there comes back as a set of parts, and showState redraws the widgets
 * those parts name. The order matters at both ends of the screen's life: the widgets must exist
 * before the subscription, and the pages must let go of their tables before m_closing is
 * destroyed.
 */
#include "reports/tform12.h"

#include "ui/qt_guard.h"
#include "ui/qt_text.h"
#include "ui/report_page.h"
#include "ui/screen_area.h"
#include "ui/touch_button.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QTabWidget>
#include <QVBoxLayout>

namespace valmorka {

namespace {

const QColor kRed(0xD0, 0x24, 0x24);
const QColor kBlue(0x1F, 0x5F, 0xD6);
const QColor kGreen(0x2E, 0x9E, 0x44);

// The button is made without a parent. It gets one when the layout holding it is installed on the
// screen, and Qt deletes it with the screen.
TouchButton* sideButton(const char* name, const QString& text, const QColor& face) {
    auto* b = new TouchButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setFaceColour(face);
    b->setMinimumSize(190, 56);
    QFont f = b->font();
    f.setPointSize(f.pointSize() + 3);
    f.setBold(true);
    b->setFont(f);
    return b;
}

QLabel* label(const char* name, const QString& text) {
    auto* l = new QLabel(text);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

// Matched by index with kTabNames, the captions in the constructor and Closing::kPages. Reorder
// one and the others must follow, or a page shows one report under another's title.
const ReportPage::Names kPageNames[3] = {
    {"ReportZboziPanel", "ReportZboziGrid", "ReportZboziWordExportBut", "ZboziExportExcelBut",
     "ZboziExportCSVBut", "PrintReportZboziBut", "OdeslatEmailemReportZboziBut"},
    {"PohybZboziPanel", "PohybZboziGrid", "PohybZboziWordExportBut", "PohybZboziExportExcelBut",
     "PohybZboziExportCSVBut", "PrintPohybZboziBut", "OdeslatEmailemPohybZboziBut"},
    {"ReportTrzebPanel", "ReportTrzebGrid", "ReportTrzebWordExportBut", "TrzbyExportExcelBut",
     "TrzbyExportCSVBut", "PrintReportTrzebBut", "OdeslatEmailemReportTrzebBut"}};

const char16_t* const kTabNames[3] = {u"Report Zboží", u"Pohyb Zboží", u"Report Tržeb"};

} // namespace

TForm12::TForm12(ReportPorts ports, ShowTill showTill)
    : SmallScreen("Form12", QStringLiteral("Uzávěrka"), std::move(showTill)), m_closing(ports),
      m_documentPrinter(ports.dialogs) {
    setWindowState(Qt::WindowMaximized);
    resize(1024, 768);

    m_uzavrit = sideButton("UzavritBut", QStringLiteral("Uzavřít"), kRed);
    m_zrusit = sideButton("ZrusitUcet", QStringLiteral("Zrušit"), kBlue);
    m_vygenerovat = sideButton("VygenerovatBut", QStringLiteral("Vygenerovat"), kGreen);
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(m_uzavrit);
    buttons->addWidget(m_zrusit);
    buttons->addWidget(m_vygenerovat);
    // The stretch takes the spare height, so the three buttons stay together at the top.
    buttons->addStretch();

    auto* summary = new QFrame;
    summary->setObjectName(QStringLiteral("SouhrnPanel"));
    summary->setFrameShape(QFrame::StyledPanel);
    auto* heading = new QLabel(QStringLiteral("Celková tržba:"));
    QFont headingFont = heading->font();
    headingFont.setPointSize(headingFont.pointSize() + 2);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    m_celkovaCena = label("CelkovaCena", QStringLiteral("0Kč"));
    QFont big = m_celkovaCena->font();
    big.setPointSize(big.pointSize() + 14);
    big.setBold(true);
    m_celkovaCena->setFont(big);
    m_uctenky = label("Uctenky", QString());
    m_polozky = label("Polozky", QString());
    QFont mid = m_uctenky->font();
    mid.setPointSize(mid.pointSize() + 2);
    m_uctenky->setFont(mid);
    m_polozky->setFont(mid);
    // Column 0 holds the totals, column 1 the payments, column 2 the five DPH labels and column 3
    // the small report.
    auto* figures = new QGridLayout(summary);
    figures->addWidget(heading, 0, 0, 1, 2);
    figures->addWidget(m_celkovaCena, 1, 0, 1, 2);
    figures->addWidget(m_uctenky, 2, 0);
    figures->addWidget(m_polozky, 3, 0);
    // Makes DPH1Label to DPH5Label in rows 0 to 4. The temporary string behind c_str() lives until
    // the statement ends, and label() has copied the name by then.
    for (int i = 0; i < 5; ++i) {
        m_dph[static_cast<size_t>(i)] = label(("DPH" + std::to_string(i + 1) + "Label").c_str(), QString());
        m_dph[static_cast<size_t>(i)]->setFont(mid);
        figures->addWidget(m_dph[static_cast<size_t>(i)], i, 2);
    }
    // Where the till records payments: the cash and the card taken, and what the drawer should hold.
    const char* const paymentNames[3] = {"HotoveLabel", "KartouLabel", "HotovostVPokladneLabel"};
    // The heading and the total span columns 0 and 1 in rows 0 and 1, so the payments start at row
    // 2: index 0 goes to row 2, index 2 to row 4.
    for (size_t i = 0; i < 3; ++i) {
        m_payments[i] = label(paymentNames[i], QString());
        m_payments[i]->setFont(mid);
        m_payments[i]->hide();
        figures->addWidget(m_payments[i], static_cast<int>(i) + 2, 1);
    }
    figures->setHorizontalSpacing(24);
    figures->setColumnStretch(0, 2);
    figures->setColumnStretch(2, 1);
    m_malyReport = new QPlainTextEdit;
    m_malyReport->setObjectName(QStringLiteral("MalyReport"));
    m_malyReport->setReadOnly(true);
    m_malyReport->setFixedWidth(300);
    m_malyReport->setFont(QFont(QStringLiteral("Noto Sans Mono"), 8));
    m_malyReport->hide();
    // Spans rows 0 to 5, beside all the figures. While hidden it takes no room in the layout.
    figures->addWidget(m_malyReport, 0, 3, 6, 1);

    auto* top = new QHBoxLayout;
    top->addLayout(buttons);
    top->addWidget(summary, 1);

    m_pages = new QTabWidget;
    m_pages->setObjectName(QStringLiteral("Stranky"));
    const char16_t* const captions[3] = {u"Report zboží:", u"Pohyb Zboží:", u"Report tržeb:"};
    for (size_t i = 0; i < 3; ++i) {
        m_reportPages[i] = new ReportPage(QString::fromUtf16(captions[i]), kPageNames[i]);
        m_pages->addTab(m_reportPages[i], QString::fromUtf16(kTabNames[i]));
        // The report is bound to the page's buttons here, so a click acts on that page's own
        // report whichever tab is current.
        connectPage(m_reportPages[i], Closing::kPages[i]);
    }

    m_progress = new QProgressBar;
    m_progress->setObjectName(QStringLiteral("ProgressBar"));
    m_progress->setTextVisible(false);
    // A range of 0 to 0 would make Qt show a moving busy bar; 0 to 1 at value 0 shows an empty
    // one.
    m_progress->setRange(0, 1);
    m_progress->setValue(0);

    // Installing this layout makes the screen the parent of the widgets added through the nested
    // layouts.
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_pages, 1);
    layout->addWidget(m_progress);

    connect(m_uzavrit, &QPushButton::clicked, this, guarded(m_uzavrit, [this] { UzavritButClick(); }));
    connect(m_zrusit, &QPushButton::clicked, this, guarded(m_zrusit, [this] { ZrusitUcetClick(); }));
    connect(m_vygenerovat, &QPushButton::clicked, this,
            guarded(m_vygenerovat, [this] { VygenerovatButClick(); }));
    // Subscribed only now because showState uses the widget pointers without checking them.
    m_shown = m_closing.changes.subscribe([this](Changes::Parts parts) { showState(parts); });
    // Draws the state m_closing already holds, without waiting for a first change.
    showState(Changes::kAll);
}

// This body runs while m_closing still exists. The members are destroyed after it, and the child
// widgets last, in the QWidget destructor.
TForm12::~TForm12() {
    // The pages show the closing's grids and outlive it, being child widgets: they let go of them
    // first, or the header of a page hidden on the way out reads a grid already freed.
    for (ReportPage* p : m_reportPages)
        p->showTable(nullptr);
}

// Finds the page by the report's place in Closing::kPages; null when the report is not listed
// there.
ReportPage* TForm12::page(Report report) const {
    for (size_t i = 0; i < 3; ++i) {
        if (Closing::kPages[i] == report) return m_reportPages[i];
    }
    return nullptr;
}

void TForm12::connectPage(ReportPage* p, Report report) {
    connect(p->wordExport(), &QPushButton::clicked, this,
            guarded(p->wordExport(), [this, report] { m_closing.exportPage(report, ExportFormat::Rtf); }));
    connect(p->excelExport(), &QPushButton::clicked, this,
            guarded(p->excelExport(), [this, report] { m_closing.exportPage(report, ExportFormat::Xls); }));
    connect(p->csvExport(), &QPushButton::clicked, this,
            guarded(p->csvExport(), [this, report] { m_closing.exportPage(report, ExportFormat::Csv); }));
    // Printing goes through the screen's own printer: the document is asked of m_closing at the
    // click, so it is not one kept from an earlier run.
    connect(p->print(), &QPushButton::clicked, this, guarded(p->print(), [this, report] {
                m_documentPrinter.previewAndPrint(m_closing.pageDocument(report));
            }));
    connect(p->mail(), &QPushButton::clicked, this,
            guarded(p->mail(), [this, report] { m_closing.mailPage(report); }));
}

// Touches no widget itself: whatever the run changes reaches the screen through showState.
void TForm12::VygenerovatButClick() {
    m_closing.VygenerovatButClick();
}

void TForm12::UzavritButClick() {
    m_closing.UzavritButClick();
}

void TForm12::ZrusitUcetClick() {
    close();
}

// Each bit of parts is tested on its own, so one call may refresh several areas, and kAll
// refreshes them all.
void TForm12::showState(Changes::Parts parts) {
    if (parts & Closing::kLabels) {
        const SummaryLabels& l = m_closing.labels;
        m_celkovaCena->setText(qs(l.CelkovaCena));
        m_uctenky->setText(qs(l.Uctenky));
        m_polozky->setText(qs(l.Polozky));
        for (size_t i = 0; i < 5; ++i)
            m_dph[i]->setText(qs(l.DPH[i]));
        for (size_t i = 0; i < 3; ++i) {
            m_payments[i]->setText(qs(l.payments[i]));
            // An empty text hides its label, so a payment figure takes room only when there is one
            // to show.
            m_payments[i]->setVisible(!l.payments[i].empty());
        }
    }
    if (parts & Closing::kGrids) {
        for (size_t i = 0; i < 3; ++i) {
            const Table& t = m_closing.grid(Closing::kPages[i]);
            // A grid without a header counts as no table. Otherwise the page gets a pointer to the
            // grid inside m_closing, which must outlive that use.
            m_reportPages[i]->showTable(t.header.empty() ? nullptr : &t);
        }
    }
    if (parts & Closing::kButtons) {
        for (auto* p : m_reportPages)
            p->setButtonsEnabled(m_closing.reportButtonsEnabled);
    }
    if (parts & Closing::kProgress) {
        // The counts are size_t and the bar takes int, so the total is capped at the largest int.
        // The range is at least 0 to 1, and the value is held within it because Qt ignores a value
        // outside the range: total 200 with 250 done shows 200, and total 0 with 0 done shows an
        // empty bar.
        const int total = static_cast<int>(std::min<size_t>(m_closing.progressTotal, 0x7FFFFFFF));
        m_progress->setRange(0, std::max(total, 1));
        m_progress->setValue(static_cast<int>(
            std::min<size_t>(m_closing.progressDone, static_cast<size_t>(std::max(total, 1)))));
    }
    if (parts & Closing::kBox) {
        // With no lines the box is only hidden; its old text stays until new lines replace it.
        const bool box = !m_closing.malyReportBox.empty();
        if (box) {
            QString text;
            for (const auto& line : m_closing.malyReportBox)
                text += qs(line) + QLatin1Char('\n');
            // Setting the text again would send the cursor and the scroll position back to the
            // start, so the same text is left alone.
            if (m_malyReport->toPlainText() != text) m_malyReport->setPlainText(text);
        }
        m_malyReport->setVisible(box);
    }
}

void TForm12::showEvent(QShowEvent* event) {
    SmallScreen::showEvent(event);
    fillScreen(*this);
    // Each showing starts at the first report, whichever tab was left open.
    m_pages->setCurrentIndex(0);
}

} // namespace valmorka
