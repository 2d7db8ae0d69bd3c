#pragma once

#include "ports/text_printer.h"

#include <optional>
#include <string>
#include <vector>

namespace valmorka {

// Prints through the CUPS command-line tools: the printers from `lpstat -e`, the default destination
// from `lpstat -d`, a job by `lp -d NAME` fed on standard input, a new default by `lpoptions -d NAME`,
// and whether a queue passes its bytes to the printer unchanged (a raw queue, no driver) from
// `lpoptions -p NAME`. A raw queue gets the text in the printer's code page, any other UTF-8. Each tool
// runs with an argument vector, never through a shell. The program's current printer is the default
// destination when first asked, and the printer last made the default.
class CupsTextPrinter : public TextPrinter {
public:
    struct Tools {
        std::string lp = "lp";
        std::string lpstat = "lpstat";
        std::string lpoptions = "lpoptions";
    };
    CupsTextPrinter();
    explicit CupsTextPrinter(Tools tools);

    std::vector<std::string> printerNames() override;
    int currentPrinterIndex() override;
    void makeSystemDefault(const std::string& name) override;
    void print(const PrintJob& job) override;
    void printRaw(const std::string& queue, const std::string& bytes) override;

    bool isRawQueue(const std::string& queue);

private:
    const std::string& currentPrinter();
    void submit(const std::string& queue, const std::string& bytes, bool raw);
    Tools m_tools;
    std::optional<std::string> m_current;
};

} // namespace valmorka
