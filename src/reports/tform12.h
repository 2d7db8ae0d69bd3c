#pragma once

#include "reports/closing.h"
#include "ui/qt_document.h"

#include <QWidget>

#include <array>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTabWidget;

namespace valmorka {

class ReportPage;
class Screens;
class System;
class TouchButton;

// The closing screen "Uzávěrka": the period's summary, the three reports and the closing.
class TForm12 : public QWidget {
    Q_OBJECT
public:
    TForm12(System& system, Screens& screens);
    ~TForm12() override;

    Closing& closing() { return m_closing; }
    QtDocumentPrinter& documentPrinter() { return m_documentPrinter; }
    ReportPage* page(Report report) const;

    void VygenerovatButClick();
    void UzavritButClick();
    void ZrusitUcetClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void showState();
    void connectPage(ReportPage* page, Report report);

    System& m_system;
    Screens& m_screens;
    Closing m_closing;
    QtDocumentPrinter m_documentPrinter;
    int m_listener = 0;
    unsigned m_shownGrids = ~0u;

    TouchButton* m_uzavrit;
    TouchButton* m_zrusit;
    TouchButton* m_vygenerovat;
    QLabel* m_celkovaCena;
    QLabel* m_uctenky;
    QLabel* m_polozky;
    std::array<QLabel*, 5> m_dph{};
    QPlainTextEdit* m_malyReport;
    QTabWidget* m_pages;
    std::array<ReportPage*, 3> m_reportPages{};
    QProgressBar* m_progress;
};

} // namespace valmorka
