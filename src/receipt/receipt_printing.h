#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace valmorka {

class BackgroundWork;
class ReceiptWindow;
class Settings;
class TextPrinter;
class WaitWindow;
struct Config;

// What a printed receipt is: a paid receipt opens the cash drawer, its copy and a reprint do not. Where
// the till asks how the customer pays, a card payment opens no drawer and a storno paid back in cash
// opens it.
enum class PrintedReceipt { Paid, Storno, Copy, Reprint, PaidByCard, StornoInCash };

// Breaks one receipt line at blanks into printed lines of at most `width` characters where the words
// allow: a break moves whole words to the next line, a word longer than the width is never split and
// gets a line of its own (after an empty line when it starts the receipt line), an empty line stays
// one. A printed line ends without blanks: a line of exactly `width` characters, or one that keeps the
// blank after its last word, would otherwise run into a printer's next line.
std::vector<std::string> wrapLine(std::string_view line, int width);
std::vector<std::string> wrapLines(const std::vector<std::string>& lines, int width);

// One job on the printer: every line word-wrapped to `width`, sent on `work` so that a printer that
// does not answer cannot freeze the till. A device error ends the job and is passed on.
void printWrapped(TextPrinter& printer, BackgroundWork& work, const std::vector<std::string>& lines,
                  int width, bool openDrawer = false);

// The lines of the character-width test page.
std::vector<std::string> testPageLines(const std::string& separatorText, int separatorCount);
// The lines of the printer test ("Zkušební tisk"): every Czech letter, how the printer is set, and a
// ruler as wide as a receipt line.
std::vector<std::string> printerTestLines(const Config& config);

// The receipt window's printing and the printer choice of the settings screen.
class ReceiptPrinting {
public:
    ReceiptPrinting(ReceiptWindow& window, TextPrinter& printer, const Settings& settings, WaitWindow& wait,
                    BackgroundWork& work);

    // Prints the receipt window's text ("tisk"): it becomes the last receipt in memory, is wrapped to
    // CharsPerLine and printed while the waiting window shows; then the window hides. A paid receipt
    // opens the cash drawer. A device error stops the print and leaves the window shown.
    void TiskButClick(PrintedReceipt what);
    // Puts the test page into the receipt window and prints it (the settings screen's "Test").
    void printTestPage();
    // "Zkušební tisk": the printer test, cut and cash drawer as set; the last receipt stays as it is.
    void ZkusebniTiskClick();
    // Make the selected receipt printer (Tiskarna), or the selected system default printer
    // (VychoziTiskarna), the system default. Nothing selected: ListIndexError.
    void NastavTiskarnuClick();
    void VratTiskarnuClick();

private:
    void makeSelectedDefault(int index);
    void print(const std::vector<std::string>& lines, bool openDrawer);

    ReceiptWindow& m_window;
    TextPrinter& m_printer;
    const Settings& m_settings;
    WaitWindow& m_wait;
    BackgroundWork& m_work;
};

} // namespace valmorka
