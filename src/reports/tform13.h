#pragma once

#include "reports/stock_report.h"
#include "ui/qt_document.h"

#include <QWidget>

class QComboBox;
class QFrame;

namespace valmorka {

class ReportPage;
class Screens;
class System;
class TouchButton;

// The stock report screen "Report": the stock value of one category's goods.
class TForm13 : public QWidget {
    Q_OBJECT
public:
    TForm13(System& system, Screens& screens);
    ~TForm13() override;

    StockReport& report() { return m_report; }
    QtDocumentPrinter& documentPrinter() { return m_documentPrinter; }
    ReportPage* page() const { return m_page; }

    void VygenerovatButClick();
    void ZavritOknoButClick();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showState();

    System& m_system;
    Screens& m_screens;
    StockReport m_report;
    QtDocumentPrinter m_documentPrinter;
    int m_listener = 0;
    unsigned m_shownGrid = ~0u;

    QFrame* m_top;
    QComboBox* m_kategorie;
    TouchButton* m_vygenerovat;
    TouchButton* m_zrusit;
    ReportPage* m_page;
};

} // namespace valmorka
