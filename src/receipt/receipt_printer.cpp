/*
 * Sends each print job to one of several outlets. print first looks for files set by
 * printIntoFiles; without them TiskUctenkyDruh decides: 1 turns the lines into ESC/POS bytes for a
 * queue or for sendEscPos, another value hands the text job to the system printer. The settings
 * are read anew for each job, so a changed one counts from the next job on.
 */
#include "receipt/receipt_printer.h"

#include "receipt/file_text_printer.h"
#include "settings/settings.h"

namespace valmorka {

EscPosOptions escPosOptions(const Settings& settings) {
    const Config& c = settings.values;
    return EscPosOptions{c.EscPosKodovaStranka, c.EscPosRez, c.EscPosSuplik};
}

ReceiptPrinter::ReceiptPrinter(const Settings& settings, TextPrinter& system)
    : m_settings(settings), m_system(system) {}

// Defined here because the header only declares FileTextPrinter, and unique_ptr needs the complete
// type to delete it.
ReceiptPrinter::~ReceiptPrinter() = default;

void ReceiptPrinter::printIntoFiles(const std::optional<std::filesystem::path>& text,
                                    const std::optional<std::filesystem::path>& raw) {
    // An absent path drops the file set by an earlier call.
    m_textFile = text ? std::make_unique<FileTextPrinter>(*text) : nullptr;
    m_rawFile = raw ? std::make_unique<FileTextPrinter>(*raw) : nullptr;
}

std::vector<std::string> ReceiptPrinter::printerNames() {
    return m_system.printerNames();
}

int ReceiptPrinter::currentPrinterIndex() {
    return m_system.currentPrinterIndex();
}

void ReceiptPrinter::makeSystemDefault(const std::string& name) {
    m_system.makeSystemDefault(name);
}

void ReceiptPrinter::print(const PrintJob& job) {
    const Config& c = m_settings.values;
    // The job is const, so the code page goes into a copy.
    PrintJob text = job;
    text.codePage = c.EscPosKodovaStranka;
    const EscPosOptions options = escPosOptions(m_settings);
    if (m_textFile || m_rawFile) {
        if (m_textFile) m_textFile->print(text);
        if (m_rawFile) m_rawFile->printRaw({}, escPosJob(job.lines, options, job.openDrawer));
        return;
    }
    if (c.TiskUctenkyDruh != 1) {
        m_system.print(text);
        return;
    }
    const EscPosTarget target = parseEscPosTarget(c.EscPosCil);
    const std::string bytes = escPosJob(job.lines, options, job.openDrawer);
    if (target.kind == EscPosTarget::Kind::Queue)
        m_system.printRaw(target.name, bytes);
    else
        sendEscPos(target, bytes, timeouts);
}

void ReceiptPrinter::printRaw(const std::string& queue, const std::string& bytes) {
    if (m_rawFile)
        m_rawFile->printRaw(queue, bytes);
    else
        m_system.printRaw(queue, bytes);
}

} // namespace valmorka
