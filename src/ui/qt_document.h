#pragma once

#include "ports/document.h"
#include "ports/document_printer.h"

#include <QString>

#include <functional>

class QPrinter;

namespace valmorka {

class Dialogs;
class PreviewWindow;

// Lays a document out into pages on `printer` (a real printer, a PDF file, or the preview's pages):
// the title and the header row on every page, the columns sized to their text and narrowed to the page
// width where they must be, numbers right-aligned, a page number at the foot. False when the printer
// did not take the job (no printer, a PDF file that cannot be written, the print system down).
[[nodiscard]] bool paintDocument(QPrinter& printer, const Document& document);
// The page orientation that lets the table's columns keep their natural width where one does.
void orientFor(QPrinter& printer, const Document& document);

// Shows the preview window "Náhled" and prints from it. With an output PDF set (tests, a saved copy)
// the printer is that file.
class QtDocumentPrinter : public DocumentPrinter {
public:
    explicit QtDocumentPrinter(Dialogs& dialogs) : m_dialogs(dialogs) {}
    void setOutputPdf(const QString& file) { m_pdf = file; }
    // Set by tests: the preview is answered by this instead of waiting for the operator.
    std::function<void(PreviewWindow&)> onShown;

    bool previewAndPrint(const Document& document) override;

private:
    Dialogs& m_dialogs;
    QString m_pdf;
};

} // namespace valmorka
