#include "receipt/receipt_printing.h"

#include "ports/text_printer.h"
#include "receipt/receipt_composer.h"
#include "receipt/receipt_window.h"
#include "settings/settings.h"
#include "store/errors.h"
#include "store/text.h"

namespace valmorka {

std::vector<std::string> wrapLine(std::string_view line, int width) {
    const auto w = static_cast<size_t>(width < 0 ? 0 : width);
    std::vector<std::string> out;
    std::string L, W;
    size_t lengthL = 0, lengthW = 0; // in characters
    size_t pos = 0;
    while (pos < line.size()) {
        const size_t start = pos;
        const char32_t c = nextCodePoint(line, pos);
        if (c == U' ') {
            if (lengthL + lengthW > w) {
                out.push_back(std::move(L));
                L = W + ' ';
                lengthL = lengthW + 1;
            } else {
                L += W;
                L += ' ';
                lengthL += lengthW + 1;
            }
            W.clear();
            lengthW = 0;
        } else {
            W.append(line.substr(start, pos - start));
            ++lengthW;
        }
    }
    if (lengthL + lengthW > w) {
        out.push_back(std::move(L));
        out.push_back(std::move(W));
    } else {
        out.push_back(L + W);
    }
    return out;
}

std::vector<std::string> wrapLines(const std::vector<std::string>& lines, int width) {
    std::vector<std::string> out;
    for (const auto& line : lines) {
        for (auto& printed : wrapLine(line, width))
            out.push_back(std::move(printed));
    }
    return out;
}

void printWrapped(TextPrinter& printer, const std::vector<std::string>& lines, int width) {
    printer.beginJob();
    try {
        for (const auto& line : lines) {
            for (const auto& printed : wrapLine(line, width))
                printer.printLine(printed);
        }
    } catch (...) {
        // The device is released; the first error is the one that counts.
        try {
            printer.endJob();
        } catch (...) {
        }
        throw;
    }
    printer.endJob();
}

ReceiptPrinting::ReceiptPrinting(ReceiptWindow& window, TextPrinter& printer, const Settings& settings)
    : m_window(window), m_printer(printer), m_settings(settings) {}

void ReceiptPrinting::TiskButClick() {
    const std::vector<std::string>& text = m_window.Ucet();
    m_window.PosledniUctenka = text;
    printWrapped(m_printer, text, m_settings.values.CharsPerLine);
    m_window.hide();
}

std::vector<std::string> testPageLines(const std::string& separatorText, int separatorCount) {
    const std::string S = repeatText(separatorText, separatorCount + 1);
    return {
        S,
        "Test počtu znaků na řádek Vaší tiskárny.",
        S,
        "Jak na to?",
        "Zkontrolujte, o kolik přesahuje zalomení řádku na číselnici. Každá 0 v bloku znamená desítku znaků.",
        "Poslední číslice na zalomeném řádku znamená hodnotu, o kolik přesahuje tisk. Pokud používáte font "
        "Courier,",
        "nebo jiný, kde jsou všechny znaky stejně široké, pak Vám pomůže dolní řádek, který identifikuje "
        "desítky.",
        S,
        "1234567890123456789012345678901234567890123456789012345678901234567890",
        "---------1---------2---------3---------4---------5---------6---------7"};
}

void ReceiptPrinting::printTestPage() {
    const Config& c = m_settings.values;
    m_window.setText(testPageLines(c.OddelujiciZnak, c.OddZnaku));
    TiskButClick();
}

void ReceiptPrinting::makeSelectedDefault(int index) {
    const auto& printers = m_settings.printers;
    if (index < 0 || index >= static_cast<int>(printers.size()))
        throw ListIndexError("List index out of bounds (" + std::to_string(index) + ")");
    m_printer.makeSystemDefault(printers[static_cast<size_t>(index)]);
}

void ReceiptPrinting::NastavTiskarnuClick() {
    if (m_settings.printers.empty()) return;
    makeSelectedDefault(m_settings.values.Tiskarna);
}

void ReceiptPrinting::VratTiskarnuClick() {
    makeSelectedDefault(m_settings.values.VychoziTiskarna);
}

} // namespace valmorka
