#pragma once

#include "ports/text_printer.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace valmorka {

// Prints into a file instead of a printer: the lines exactly as a printer gets them, UTF-8, each ended
// by LF. The first job replaces the file, later jobs of the same run follow it.
class FileTextPrinter : public TextPrinter {
public:
    explicit FileTextPrinter(std::filesystem::path file);

    std::vector<std::string> printerNames() override { return {m_file.string()}; }
    int currentPrinterIndex() override { return 0; }
    void makeSystemDefault(const std::string&) override {}
    void beginJob() override;
    void printLine(const std::string& line) override;
    void endJob() override;

private:
    std::filesystem::path m_file;
    bool m_started = false;
    std::optional<std::string> m_job;
};

} // namespace valmorka
