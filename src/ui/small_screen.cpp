#include "ui/small_screen.h"

#include "ui/screen_area.h"

#include <QCloseEvent>
#include <QShowEvent>

namespace valmorka {

SmallScreen::SmallScreen(const char* objectName, const QString& title, ShowTill showTill)
    : m_showTill(std::move(showTill)) {
    setObjectName(QString::fromLatin1(objectName));
    setWindowTitle(title);
}

void SmallScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A window the system shows again (after minimising) stays where the operator left it.
    if (event->spontaneous() || isMaximized()) return;
    centreOnScreen(*this);
}

void SmallScreen::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    showTillAgain();
}

void SmallScreen::showTillAgain() const {
    if (m_showTill) m_showTill();
}

} // namespace valmorka
