/*
 * Shows and repaints the window on construction and closes it on destruction, keeping both paired.
 */
#include "ports/wait_window.h"

namespace valmorka {

WaitWindowShown::WaitWindowShown(WaitWindow& window, const std::string& text) : m_window(window) {
    m_window.show(text);
    m_window.repaint();
}

WaitWindowShown::~WaitWindowShown() {
    m_window.close();
}

} // namespace valmorka
