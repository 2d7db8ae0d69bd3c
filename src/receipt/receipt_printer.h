#pragma once

#include "ports/text_printer.h"
#include "receipt/escpos.h"
#include "receipt/escpos_link.h"

#include <filesystem>
#include <memory>
#include <optional>

namespace valmorka {

class FileTextPrinter;
class Settings;

// The printer of the receipts, the test pages and the small closing report, as the settings in force
// say (TiskUctenkyDruh): the system printer as text, or an ESC/POS printer behind a CUPS raw queue, a
// device file or the network (EscPosCil) with its code page, cut and cash drawer. The printer lists and
// the default printer are the system's.
class ReceiptPrinter : public TextPrinter {
public:
    ReceiptPrinter(const Settings& settings, TextPrinter& system);
    ~ReceiptPrinter() override;

    // From now on jobs go into files instead of any printer: the plain lines into `text`, the bytes an
    // ESC/POS printer would get into `raw` (either or both; valmorka-cli's --print-to, --print-raw-to).
    void printIntoFiles(const std::optional<std::filesystem::path>& text,
                        const std::optional<std::filesystem::path>& raw);

    EscPosTimeouts timeouts;

    std::vector<std::string> printerNames() override;
    int currentPrinterIndex() override;
    void makeSystemDefault(const std::string& name) override;
    // Reads the printer settings when it starts; may run off the interface thread, which changes no
    // setting while a job runs.
    void print(const PrintJob& job) override;
    void printRaw(const std::string& queue, const std::string& bytes) override;

private:
    const Settings& m_settings;
    TextPrinter& m_system;
    std::unique_ptr<FileTextPrinter> m_textFile;
    std::unique_ptr<FileTextPrinter> m_rawFile;
};

// The ESC/POS options of the settings in force.
EscPosOptions escPosOptions(const Settings& settings);

} // namespace valmorka
