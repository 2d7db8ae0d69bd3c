/*
 * Writes print jobs into a file; both kinds of job end in write(), which replaces the file once
 * and then appends.
 */
#include "receipt/file_text_printer.h"

#include "store/atomic_file.h"
#include "store/errors.h"

namespace valmorka {

FileTextPrinter::FileTextPrinter(std::filesystem::path file) : m_file(std::move(file)) {}

void FileTextPrinter::print(const PrintJob& job) {
    std::string text;
    for (const auto& line : job.lines) {
        text += line;
        text += '\n';
    }
    write(text);
}

void FileTextPrinter::printRaw(const std::string&, const std::string& bytes) {
    write(bytes);
}

void FileTextPrinter::write(const std::string& bytes) {
    if (!m_started) {
        replaceFileAtomically(m_file, bytes);
        // Set only after the replacement, so when that throws, the next job replaces the file
        // again.
        m_started = true;
    } else if (!appendToFile(m_file, bytes)) {
        throw WriteError(m_file.string());
    }
}

} // namespace valmorka
