#include "reports/tform13.h"

#include "app/qt_screens.h"
#include "app/system.h"

#include <QCloseEvent>

namespace valmorka {

TForm13::TForm13(System& system, Screens& screens) : m_system(system), m_screens(screens) {
    setObjectName(QStringLiteral("Form13"));
    setWindowTitle(QStringLiteral("Report"));
}

void TForm13::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    m_screens.showTillAgain();
}

} // namespace valmorka
