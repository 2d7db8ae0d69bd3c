#include "till/tform3.h"

#include "app/qt_screens.h"
#include "app/system.h"

#include <QCloseEvent>

namespace valmorka {

TForm3::TForm3(System& system, Screens& screens) : m_system(system), m_screens(screens) {
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Rychlé volby"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

void TForm3::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    m_screens.showTillAgain();
}

} // namespace valmorka
