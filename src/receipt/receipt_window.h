#pragma once

#include "store/changes.h"

#include <string>
#include <vector>

namespace valmorka {

// The receipt window ("Účtenka"): the text of the receipt being composed or printed and whether the
// window is shown. The composer, the printing and the archive work on it; the window shows it.
class ReceiptWindow {
public:
    const std::vector<std::string>& Ucet() const { return m_lines; }
    bool visible() const { return m_visible; }

    // The till's hidden copy of the last receipt composed or printed: what is mailed, printed again and
    // saved at shutdown.
    std::vector<std::string> PosledniUctenka;

    void setText(std::vector<std::string> lines);
    void show();
    void hide();

    // Told after every change of the text or of whether the window shows.
    Changes changes;

private:
    void notify();
    std::vector<std::string> m_lines;
    bool m_visible = false;
};

} // namespace valmorka
