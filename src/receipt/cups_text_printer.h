#pragma once

#include "ports/text_printer.h"

#include <optional>
#include <string>
#include <vector>

namespace valmorka {

// Prints plain text through the CUPS command-line tools: the printers from `lpstat -e`, the default
// destination from `lpstat -d`, a job by `lp -d NAME` fed on standard input, a new default by
// `lpoptions -d NAME`. Each tool runs with an argument vector, never through a shell. The program's
// current printer is the default destination when first asked, and the printer last made the default.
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
    void beginJob() override;
    void printLine(const std::string& line) override;
    void endJob() override;

private:
    const std::string& currentPrinter();
    Tools m_tools;
    std::optional<std::string> m_current;
    std::optional<std::string> m_job; // the text of the open job
};

} // namespace valmorka
