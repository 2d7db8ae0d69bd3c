#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace valmorka {

class ReceiptWindow;
class Settings;
class TextPrinter;

// Breaks one receipt line at blanks into printed lines of at most `width` characters where the words
// allow: a blank stays with the word before it, a word longer than the width is never split and gets a
// line of its own (after an empty line when it starts the receipt line), an empty line stays one.
std::vector<std::string> wrapLine(std::string_view line, int width);
std::vector<std::string> wrapLines(const std::vector<std::string>& lines, int width);

// One job on the printer: every line word-wrapped to `width`. A device error ends the job and is
// passed on.
void printWrapped(TextPrinter& printer, const std::vector<std::string>& lines, int width);

// The lines of the character-width test page.
std::vector<std::string> testPageLines(const std::string& separatorText, int separatorCount);

// The receipt window's printing and the printer choice of the settings screen.
class ReceiptPrinting {
public:
    ReceiptPrinting(ReceiptWindow& window, TextPrinter& printer, const Settings& settings);

    // Prints the receipt window's text ("tisk"): it becomes the last receipt in memory, is wrapped to
    // CharsPerLine and printed on the current printer; then the window hides. A device error stops the
    // print and leaves the window shown.
    void TiskButClick();
    // Puts the test page into the receipt window and prints it (the settings screen's "Test").
    void printTestPage();
    // Make the selected receipt printer (Tiskarna), or the selected system default printer
    // (VychoziTiskarna), the system default. Nothing selected: ListIndexError.
    void NastavTiskarnuClick();
    void VratTiskarnuClick();

private:
    void makeSelectedDefault(int index);

    ReceiptWindow& m_window;
    TextPrinter& m_printer;
    const Settings& m_settings;
};

} // namespace valmorka
