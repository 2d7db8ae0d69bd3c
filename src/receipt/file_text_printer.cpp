#include "receipt/file_text_printer.h"

#include "store/atomic_file.h"
#include "store/errors.h"

namespace valmorka {

FileTextPrinter::FileTextPrinter(std::filesystem::path file) : m_file(std::move(file)) {}

void FileTextPrinter::beginJob() {
    m_job.emplace();
}

void FileTextPrinter::printLine(const std::string& line) {
    if (!m_job) throw InOutError("Printing not in progress");
    *m_job += line;
    *m_job += '\n';
}

void FileTextPrinter::endJob() {
    if (!m_job) return;
    const std::string text = std::move(*m_job);
    m_job.reset();
    if (!m_started) {
        replaceFileAtomically(m_file, text);
        m_started = true;
    } else if (!appendToFile(m_file, text)) {
        throw WriteError(m_file.string());
    }
}

} // namespace valmorka
