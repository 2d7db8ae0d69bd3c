/*
 * Declares a screen that owns a stock report's state together with the widgets that show it and
 * pass the user's choices to it.
 */
#pragma once

#include "reports/stock_report.h"
#include "ui/qt_document.h"
#include "ui/small_screen.h"

class QComboBox;
class QFrame;

namespace valmorka {

class ReportPage;
class TouchButton;

// The stock report screen "Report": the stock value of one category's goods.
class TForm13 : public SmallScreen {
    Q_OBJECT
public:
    TForm13(ReportPorts ports, ShowTill showTill);
    ~TForm13() override;

    StockReport& report() { return m_report; }
    QtDocumentPrinter& documentPrinter() { return m_documentPrinter; }
    ReportPage* page() const { return m_page; }

    void VygenerovatButClick();
    void ZavritOknoButClick();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showState(Changes::Parts parts);

    // Its grid is shown by m_page through a pointer, and the page, a child widget, is destroyed
    // later.
    StockReport m_report;
    QtDocumentPrinter m_documentPrinter;

    QFrame* m_top;
    QComboBox* m_kategorie;
    TouchButton* m_vygenerovat;
    TouchButton* m_zrusit;
    ReportPage* m_page;
    // Declared after m_report, so it is destroyed first.
    Changes::Subscription m_shown;
};

} // namespace valmorka
