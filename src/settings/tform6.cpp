#include "settings/tform6.h"

#include "app/qt_screens.h"
#include "app/system.h"

#include <QCloseEvent>

namespace valmorka {

TForm6::TForm6(System& system, Screens& screens) : m_system(system), m_screens(screens) {
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(QStringLiteral("Nastavení systému"));
    setWindowFlags(Qt::Tool);
    setFixedSize(602, 549);
}

void TForm6::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    m_screens.showTillAgain();
}

} // namespace valmorka
