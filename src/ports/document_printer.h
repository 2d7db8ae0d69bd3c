#pragma once

#include "ports/document.h"

namespace valmorka {

// Paginated printing beside the receipts' line printer: the screens show a preview of the document and
// print it on the printer the operator confirms there.
class DocumentPrinter {
public:
    virtual ~DocumentPrinter() = default;
    // Shows the preview; true when the operator printed the document from it.
    virtual bool previewAndPrint(const Document& document) = 0;
};

} // namespace valmorka
