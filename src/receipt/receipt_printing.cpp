/*
 * Wraps receipt lines to the printer's width and sends them as one job. The receipt and the width
 * test page pass through the receipt window and TiskButClick, while the printer test goes straight
 * to print, which shows the waiting window and calls printWrapped. The last functions make a
 * printer from the settings list the system default.
 */
#include "receipt/receipt_printing.h"

#include "ports/background_work.h"
#include "ports/text_printer.h"
#include "ports/wait_window.h"
#include "receipt/escpos.h"
#include "receipt/receipt_composer.h"
#include "receipt/receipt_window.h"
#include "settings/settings.h"
#include "store/errors.h"
#include "store/text.h"

#include <algorithm>

namespace valmorka {

// Collects a word in W and moves it to the current line L when a blank follows. With width 5, "ab
// cd ef" first makes L "ab cd " (length 6, as its last blank is counted); at the end 6 + 2 is over
// 5, so "ab cd " and "ef" are stored, and trimming leaves "ab cd" and "ef".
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
            // The blank itself is left out of the sum, so a word may end exactly at the width. In
            // a run of blanks W is empty, and a blank after an overfull L starts the next line.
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
            // All bytes of a character are copied but it counts as one, so accented letters do not
            // shorten the line.
            W.append(line.substr(start, pos - start));
            ++lengthW;
        }
    }
    // The last word has no blank after it and is placed here. An empty input also comes this way
    // and gives one empty line.
    if (lengthL + lengthW > w) {
        out.push_back(std::move(L));
        out.push_back(std::move(W));
    } else {
        out.push_back(L + W);
    }
    // Trimming waits until the breaks are settled, because the lengths above include the blanks. A
    // line of blanks only becomes empty.
    for (auto& printed : out) {
        const size_t end = printed.find_last_not_of(" \t");
        printed.erase(end == std::string::npos ? 0 : end + 1);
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

void printWrapped(TextPrinter& printer, BackgroundWork& work, const std::vector<std::string>& lines,
                  int width, bool openDrawer) {
    PrintJob job;
    job.lines = wrapLines(lines, width);
    job.openDrawer = openDrawer;
    // The task refers to the local job and printer, so run must not return before print has ended.
    work.run([&printer, &job](Progress&) { printer.print(job); });
}

ReceiptPrinting::ReceiptPrinting(ReceiptWindow& window, TextPrinter& printer, const Settings& settings,
                                 WaitWindow& wait, BackgroundWork& work)
    : m_window(window), m_printer(printer), m_settings(settings), m_wait(wait), m_work(work) {}

void ReceiptPrinting::print(const std::vector<std::string>& lines, bool openDrawer) {
    // A named local, so that it lasts through the whole job, also when an exception ends it.
    const WaitWindowShown shown(m_wait, "Probíhá tisk...");
    printWrapped(m_printer, m_work, lines, m_settings.values.CharsPerLine, openDrawer);
}

void ReceiptPrinting::TiskButClick(PrintedReceipt what) {
    const std::vector<std::string>& text = m_window.Ucet();
    // Copied before printing, so a device error still leaves this text as the last receipt.
    m_window.PosledniUctenka = text;
    print(text, what == PrintedReceipt::Paid || what == PrintedReceipt::StornoInCash);
    m_window.hide();
}

std::vector<std::string> testPageLines(const std::string& separatorText, int separatorCount) {
    // One copy more than the count: a count of 40 gives 41 copies of the separator. The two rulers
    // at the end are 70 characters long and contain no blank, so wrapLine never splits them and
    // the printer's own line break shows its width.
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
    TiskButClick(PrintedReceipt::Reprint); // printed as a receipt that opens no drawer
}

std::vector<std::string> printerTestLines(const Config& c) {
    const bool escPos = c.TiskUctenkyDruh == 1;
    const std::string codePage = c.EscPosKodovaStranka == kCodePage852    ? "CP852 (Latin 2)"
                                 : c.EscPosKodovaStranka == kCodePage1250 ? "Windows-1250"
                                                                          : "ASCII bez diakritiky";
    // The rule under the title stops at 48 characters, even when CharsPerLine is 80.
    std::vector<std::string> lines{"Zkušební tisk Valmorka", repeatText("=", std::min(c.CharsPerLine, 48))};
    if (escPos) {
        lines.push_back("Tiskárna: ESC/POS, " +
                        (c.EscPosCil.empty() ? std::string("výchozí tiskárna systému") : c.EscPosCil));
        lines.push_back("Kódová stránka: " + codePage);
        lines.push_back(std::string("Řez papíru: ") + (c.EscPosRez == 1   ? "celý"
                                                       : c.EscPosRez == 2 ? "částečný"
                                                                          : "bez řezu"));
        lines.push_back("Šuplík: " + (c.EscPosSuplik ? "pin " + std::to_string(c.EscPosSuplik) : "vypnutý"));
    } else {
        lines.push_back("Tiskárna: systémová (text)");
        lines.push_back("Kódová stránka fronty raw: " + codePage);
    }
    lines.push_back("");
    lines.push_back("Česká písmena:");
    lines.push_back("ěščřžýáíéúůďťňó");
    lines.push_back("ĚŠČŘŽÝÁÍÉÚŮĎŤŇÓ");
    lines.push_back("Když jsou všechna písmena se svými háčky a čárkami, je kódová stránka nastavena "
                    "správně.");
    lines.push_back("");
    lines.push_back("Znaků na řádek: " + std::to_string(c.CharsPerLine));
    std::string ruler;
    // The digits restart after each ten: a width of 12 gives "123456789012". Being exactly as long
    // as the width, the ruler passes wrapLine as one line.
    for (int i = 1; i <= c.CharsPerLine; ++i)
        ruler += static_cast<char>('0' + i % 10);
    lines.push_back(ruler);
    lines.push_back("Celé pravítko se má vejít na jeden řádek.");
    return lines;
}

void ReceiptPrinting::ZkusebniTiskClick() {
    print(printerTestLines(m_settings.values), true);
}

void ReceiptPrinting::makeSelectedDefault(int index) {
    const auto& printers = m_settings.printers;
    // Tested while the index is still signed, since a negative one cast to size_t would become a
    // huge position.
    if (index < 0 || index >= static_cast<int>(printers.size()))
        throw ListIndexError("List index out of bounds (" + std::to_string(index) + ")");
    m_printer.makeSystemDefault(printers[static_cast<size_t>(index)]);
}

void ReceiptPrinting::NastavTiskarnuClick() {
    // An empty printer list ends quietly here; with printers listed, an index outside the list
    // throws.
    if (m_settings.printers.empty()) return;
    makeSelectedDefault(m_settings.values.Tiskarna);
}

void ReceiptPrinting::VratTiskarnuClick() {
    makeSelectedDefault(m_settings.values.VychoziTiskarna);
}

} // namespace valmorka
