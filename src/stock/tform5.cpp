#include "stock/tform5.h"

#include "app/qt_screens.h"
#include "app/system.h"

#include <QCloseEvent>

namespace valmorka {

TForm5::TForm5(System& system, Screens& screens) : m_system(system), m_screens(screens) {
    setObjectName(QStringLiteral("Form5"));
    setWindowTitle(QStringLiteral("Sklad"));
    resize(921, 686);
}

void TForm5::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    m_screens.showTillAgain();
}

} // namespace valmorka
