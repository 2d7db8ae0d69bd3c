#pragma once

#include <string>
#include <vector>

namespace valmorka {

// Plain-text printing, one line per printed line, on the program's current printer.
class TextPrinter {
public:
    virtual ~TextPrinter() = default;
    // Installed printers in the order the system reports them.
    virtual std::vector<std::string> printerNames() = 0;
    // Position of the program's current printer in printerNames(); -1 when there is none.
    virtual int currentPrinterIndex() = 0;
    // Makes `name` the system default printer.
    virtual void makeSystemDefault(const std::string& name) = 0;

    // A job on the current printer. Each throws on a device error.
    virtual void beginJob() = 0;
    virtual void printLine(const std::string& line) = 0;
    virtual void endJob() = 0;
};

} // namespace valmorka
