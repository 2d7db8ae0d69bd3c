#pragma once

#include "ports/text_printer.h"

#include <filesystem>
#include <string>
#include <vector>

namespace valmorka {

// Prints into a file instead of a printer: the lines exactly as a printer gets them, UTF-8, each ended
// by LF, or the bytes of a raw job unchanged. The first job replaces the file, later jobs of the same
// run follow it.
class FileTextPrinter : public TextPrinter {
public:
    explicit FileTextPrinter(std::filesystem::path file);

    std::vector<std::string> printerNames() override { return {m_file.string()}; }
    int currentPrinterIndex() override { return 0; }
    void makeSystemDefault(const std::string&) override {}
    void print(const PrintJob& job) override;
    void printRaw(const std::string& queue, const std::string& bytes) override;

private:
    void write(const std::string& bytes);
    std::filesystem::path m_file;
    bool m_started = false;
};

} // namespace valmorka
