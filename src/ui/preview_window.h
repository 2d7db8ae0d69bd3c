#pragma once

#include "ports/document.h"

#include <QDialog>

#include <memory>

class QGridLayout;
class QLabel;
class QPrintPreviewWidget;
class QPrinter;
class QPushButton;

namespace valmorka {

class Dialogs;

// The print preview: the document's pages, "Předchozí" and "Další" to turn them (each only where there
// is a page to turn to), "−", "+" and "Na šířku" to zoom, a printer set-up, "TISK" to print on the
// chosen printer and "Zavřít". Shown maximised.
class PreviewWindow : public QDialog {
    Q_OBJECT
public:
    PreviewWindow(const Document& document, QPrinter& printer, Dialogs& dialogs, QWidget* parent = nullptr);
    ~PreviewWindow() override;

    QPrintPreviewWidget* preview() const { return m_preview; }
    int currentPage() const;
    int pageCount() const;
    double zoomFactor() const;
    static constexpr double kZoomStep = 1.25;
    // True once "TISK" has printed the document.
    bool printed() const { return m_printed; }

    void PredchoziClick();
    void DalsiClick();
    void TiskClick();
    void NastaveniTiskarnyClick();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showPageNumber();
    void arrangeButtons(int width);

    const Document& m_document;
    QPrinter& m_printer;
    Dialogs& m_dialogs;
    QPrintPreviewWidget* m_preview;
    QLabel* m_pageLabel;
    QPushButton* m_previous;
    QPushButton* m_next;
    QWidget* m_actions;
    QGridLayout* m_bar;
    bool m_twoRows = false;
    bool m_printed = false;
};

} // namespace valmorka
