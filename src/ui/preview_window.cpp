#include "ui/preview_window.h"

#include "ports/dialogs.h"
#include "ui/qt_document.h"
#include "ui/screen_area.h"
#include "ui/touch_button.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QVBoxLayout>

namespace valmorka {

namespace {

TouchButton* button(const char* name, const QString& text, const QColor& face) {
    auto* b = new TouchButton(text);
    b->setObjectName(QString::fromLatin1(name));
    b->setFaceColour(face);
    b->setMinimumSize(150, 52);
    return b;
}

} // namespace

PreviewWindow::PreviewWindow(const Document& document, QPrinter& printer, Dialogs& dialogs, QWidget* parent)
    : QDialog(parent), m_document(document), m_printer(printer), m_dialogs(dialogs) {
    setObjectName(QStringLiteral("Nahled"));
    setWindowTitle(QStringLiteral("Náhled"));
    setWindowState(Qt::WindowMaximized);

    m_preview = new QPrintPreviewWidget(&m_printer, this);
    m_preview->setObjectName(QStringLiteral("Preview"));
    m_preview->setViewMode(QPrintPreviewWidget::SinglePageView);
    m_preview->setZoomMode(QPrintPreviewWidget::FitInView);
    connect(m_preview, &QPrintPreviewWidget::paintRequested, this,
            [this](QPrinter* p) { (void)paintDocument(*p, m_document); });
    connect(m_preview, &QPrintPreviewWidget::previewChanged, this, [this] { showPageNumber(); });

    auto* previous = button("PredchoziBut", QStringLiteral("Předchozí"), QColor(0x1F, 0x5F, 0xD6));
    auto* next = button("DalsiBut", QStringLiteral("Další"), QColor(0x1F, 0x5F, 0xD6));
    auto* setup = button("NastaveniTiskarnyBut", QStringLiteral("Tiskárna…"), QColor(0x60, 0x60, 0x60));
    auto* print = button("TiskBut", QStringLiteral("TISK"), QColor(0x2E, 0x9E, 0x44));
    auto* close = button("ZavritBut", QStringLiteral("Zavřít"), QColor(0xD0, 0x24, 0x24));
    m_pageLabel = new QLabel;
    m_pageLabel->setObjectName(QStringLiteral("StranaLabel"));
    connect(previous, &QPushButton::clicked, this, [this] { PredchoziClick(); });
    connect(next, &QPushButton::clicked, this, [this] { DalsiClick(); });
    connect(setup, &QPushButton::clicked, this, [this] { NastaveniTiskarnyClick(); });
    connect(print, &QPushButton::clicked, this, [this] { TiskClick(); });
    connect(close, &QPushButton::clicked, this, &QDialog::reject);

    auto* bar = new QHBoxLayout;
    bar->addWidget(previous);
    bar->addWidget(next);
    bar->addWidget(m_pageLabel);
    bar->addStretch();
    bar->addWidget(setup);
    bar->addWidget(print);
    bar->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(bar);
    layout->addWidget(m_preview, 1);
    m_preview->updatePreview();
}

PreviewWindow::~PreviewWindow() = default;

void PreviewWindow::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    fillScreen(*this);
}

int PreviewWindow::currentPage() const {
    return m_preview->currentPage();
}

int PreviewWindow::pageCount() const {
    return m_preview->pageCount();
}

void PreviewWindow::showPageNumber() {
    m_pageLabel->setText(QStringLiteral("Strana %1 z %2").arg(currentPage()).arg(pageCount()));
}

void PreviewWindow::PredchoziClick() {
    m_preview->setCurrentPage(currentPage() - 1);
    showPageNumber();
}

void PreviewWindow::DalsiClick() {
    m_preview->setCurrentPage(currentPage() + 1);
    showPageNumber();
}

void PreviewWindow::NastaveniTiskarnyClick() {
    QPrintDialog dialog(&m_printer, this);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    if (dialog.exec() == QDialog::Accepted) m_preview->updatePreview();
}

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
    m_printed = true;
    accept();
}

} // namespace valmorka
