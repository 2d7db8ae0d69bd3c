#include "ui/small_screen.h"

#include "ui/screen_area.h"
#include "ui/window_close.h"

#include <QCloseEvent>
#include <QShowEvent>

namespace valmorka {

SmallScreen::SmallScreen(const char* objectName, const QString& title, ShowTill showTill)
    : m_showTill(std::move(showTill)) {
    setObjectName(QString::fromLatin1(objectName));
    setWindowTitle(title);
    closeOnEscape(*this);
    keepOnScreen(*this);
}

void SmallScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window the system shows again (after minimising) stays where the operator left it.
    if (event->spontaneous()) return;
    // It takes the till's place, and the keyboard with it: without a window manager nobody else would
    // give it the keyboard, and Esc would not reach it.
    raise();
    activateWindow();
}

void SmallScreen::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    showTillAgain();
}

void SmallScreen::showTillAgain() const {
    if (m_showTill) m_showTill();
}

} // namespace valmorka
