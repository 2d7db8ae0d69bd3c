/*
 * Declares a screen that owns both the closing's state and the widgets showing it; the click
 * methods are public, so they can be called without a button.
 */
#pragma once

#include "reports/closing.h"
#include "ui/qt_document.h"
#include "ui/small_screen.h"

#include <array>

class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QTabWidget;

namespace valmorka {

class ReportPage;
class TouchButton;

// The closing screen "Uzávěrka": the period's summary, the three reports and the closing.
class TForm12 : public SmallScreen {
    Q_OBJECT
public:
    TForm12(ReportPorts ports, ShowTill showTill);
    ~TForm12() override;

    Closing& closing() { return m_closing; }
    QtDocumentPrinter& documentPrinter() { return m_documentPrinter; }
    ReportPage* page(Report report) const;

    void VygenerovatButClick();
    void UzavritButClick();
    void ZrusitUcetClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void showState(Changes::Parts parts);
    void connectPage(ReportPage* page, Report report);

    // Held by value and destroyed before the child widgets, which is why the destructor must first
    // clear the pages' tables.
    Closing m_closing;
    QtDocumentPrinter m_documentPrinter;

    TouchButton* m_uzavrit;
    TouchButton* m_zrusit;
    TouchButton* m_vygenerovat;
    QLabel* m_celkovaCena;
    QLabel* m_uctenky;
    QLabel* m_polozky;
    std::array<QLabel*, 5> m_dph{};
    std::array<QLabel*, 3> m_payments{};
    QPlainTextEdit* m_malyReport;
    QTabWidget* m_pages;
    std::array<ReportPage*, 3> m_reportPages{};
    QProgressBar* m_progress;
    // Declared after m_closing and so destroyed before it, while the object it subscribed to still
    // exists.
    Changes::Subscription m_shown;
};

} // namespace valmorka
