#pragma once

#include <string>
#include <vector>

namespace valmorka {

// One job of a receipt printer: receipts, the test pages, the small closing report.
struct PrintJob {
    std::vector<std::string> lines; // as printed: wrapped to the width, without trailing blanks
    bool openDrawer = false;        // the cash drawer opens after it, where the printer has one
    int codePage = 852;             // for a printer that gets the text as bytes (EscPosKodovaStranka)
};

// The printers of the system and the way to them.
class TextPrinter {
public:
    virtual ~TextPrinter() = default;
    // Installed printers in the order the system reports them.
    virtual std::vector<std::string> printerNames() = 0;
    // Position of the program's current printer in printerNames(); -1 when there is none.
    virtual int currentPrinterIndex() = 0;
    // Makes `name` the system default printer.
    virtual void makeSystemDefault(const std::string& name) = 0;

    // One job of text lines on the current printer: UTF-8 for a queue with a driver, the job's code
    // page for a queue that passes bytes to the printer unchanged. May run off the interface thread.
    // Throws on a device error, with the reason in Czech.
    virtual void print(const PrintJob& job) = 0;
    // `bytes` unchanged to `queue` (empty: the current printer), past any driver.
    virtual void printRaw(const std::string& queue, const std::string& bytes) = 0;
};

} // namespace valmorka
