/*
 * Keeps the receipt text and the shown flag, storing each change before notifying, so that
 * listeners read the new state.
 */
#include "receipt/receipt_window.h"

namespace valmorka {

void ReceiptWindow::setText(std::vector<std::string> lines) {
    m_lines = std::move(lines);
    notify();
}

void ReceiptWindow::show() {
    m_visible = true;
    notify();
}

void ReceiptWindow::hide() {
    m_visible = false;
    notify();
}

void ReceiptWindow::notify() {
    changes.notify();
}

} // namespace valmorka
