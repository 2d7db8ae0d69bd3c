/*
 * Runs the CUPS tools as child processes and turns their output and exit codes into printer names,
 * yes/no answers or InOutError. Printing resolves a queue first, then decides between raw bytes
 * and UTF-8, and hands the finished text to submit, the one place that starts a job. The current
 * printer is looked up once and kept in m_current, which changes afterwards only through
 * makeSystemDefault.
 */
#include "receipt/cups_text_printer.h"

#include "ports/child_process.h"
#include "receipt/escpos.h"
#include "store/errors.h"
#include "store/list_file.h"
#include "store/text.h"

#include <algorithm>

namespace valmorka {

namespace {

// The tools' own texts are parsed, so they must not be translated.
const std::vector<std::string> kUntranslated{"LC_ALL=C", "LANG=C"};

// Gives empty text when the tool printed nothing, which callers use to leave the reason out of
// their message.
std::string firstLine(const std::string& text) {
    const auto lines = splitLines(text);
    return lines.empty() ? std::string() : std::string(trimBlanks(lines.front()));
}

} // namespace

CupsTextPrinter::CupsTextPrinter() = default;
CupsTextPrinter::CupsTextPrinter(Tools tools) : m_tools(std::move(tools)) {}

std::vector<std::string> CupsTextPrinter::printerNames() {
    std::vector<std::string> names;
    const ProcessResult r = runProcess({m_tools.lpstat, "-e"}, {}, kUntranslated);
    // A failed listing looks the same to the caller as a system without printers.
    if (r.exitCode != 0) return names;
    for (const auto& line : splitLines(r.output)) {
        const std::string_view name = trimBlanks(line);
        if (!name.empty()) names.emplace_back(name);
    }
    return names;
}

const std::string& CupsTextPrinter::currentPrinter() {
    // Filled before the tool runs, so a failed or empty answer is remembered too: m_current then
    // holds empty text, and lpstat is not asked again until makeSystemDefault sets a name.
    if (!m_current) {
        m_current.emplace();
        const ProcessResult r = runProcess({m_tools.lpstat, "-d"}, {}, kUntranslated);
        const std::string line = firstLine(r.output);
        constexpr std::string_view prefix = "system default destination:";
        if (r.exitCode == 0 && line.starts_with(prefix)) *m_current = trimBlanks(line.substr(prefix.size()));
    }
    return *m_current;
}

int CupsTextPrinter::currentPrinterIndex() {
    const std::string& current = currentPrinter();
    if (current.empty()) return -1;
    const auto names = printerNames();
    const auto it = std::find(names.begin(), names.end(), current);
    // The default destination may be absent from the list, which also gives -1.
    return it == names.end() ? -1 : static_cast<int>(it - names.begin());
}

void CupsTextPrinter::makeSystemDefault(const std::string& name) {
    const ProcessResult r = runProcess({m_tools.lpoptions, "-d", name}, {}, kUntranslated);
    if (r.exitCode != 0) {
        const std::string why = firstLine(r.errors);
        throw InOutError("Nelze nastavit výchozí tiskárnu " + name + (why.empty() ? "" : ": " + why));
    }
    // Reached only after lpoptions succeeded, so a refused change leaves the previous current
    // printer in use.
    m_current = name;
}

bool CupsTextPrinter::isRawQueue(const std::string& queue) {
    const ProcessResult r = runProcess({m_tools.lpoptions, "-p", queue}, {}, kUntranslated);
    // When the options cannot be read, the queue counts as one with a driver and print sends it
    // UTF-8.
    if (r.exitCode != 0) return false;
    // CUPS names the model of a queue without a driver "Local Raw Printer".
    constexpr std::string_view key = "printer-make-and-model=";
    const size_t at = r.output.find(key);
    if (at == std::string::npos) return false;
    // Looks at no more than 40 bytes after the key, so the words further on in the output do not
    // count; substr stops by itself at the end of a shorter output.
    const std::string_view model = std::string_view(r.output).substr(at + key.size(), 40);
    return model.find("Raw Printer") != std::string_view::npos;
}

void CupsTextPrinter::print(const PrintJob& job) {
    const std::string queue = currentPrinter();
    if (queue.empty()) throw InOutError("Není nainstalována žádná tiskárna.");
    const bool raw = isRawQueue(queue);
    std::string text;
    for (const auto& line : job.lines) {
        text += raw ? encodeForPrinter(line, job.codePage) : line;
        // Each line gets its own line feed, the last one included.
        text += '\n';
    }
    submit(queue, text, raw);
}

void CupsTextPrinter::printRaw(const std::string& queue, const std::string& bytes) {
    const std::string name = queue.empty() ? currentPrinter() : queue;
    if (name.empty()) throw InOutError("Není nainstalována žádná tiskárna.");
    submit(name, bytes, true);
}

void CupsTextPrinter::submit(const std::string& queue, const std::string& bytes, bool raw) {
    std::vector<std::string> argv{m_tools.lp, "-d", queue, "-t", "Valmorka"};
    if (raw) argv.insert(argv.end(), {"-o", "raw"});
    const ProcessResult r = runProcess(argv, bytes, kUntranslated);
    // A tool that did not start has no error output to quote, so this case is told apart before
    // the exit code is examined.
    if (!r.started) throw InOutError("Tisk se nezdařil: program " + m_tools.lp + " nelze spustit.");
    if (r.exitCode != 0) {
        const std::string why = firstLine(r.errors);
        throw InOutError("Tisk se nezdařil" + (why.empty() ? std::string(".") : ": " + why));
    }
}

} // namespace valmorka
