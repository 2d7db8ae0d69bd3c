#include "till/tform4.h"

#include "app/qt_screens.h"
#include "app/system.h"

#include <QCloseEvent>

namespace valmorka {

TForm4::TForm4(System& system, Screens& screens) : m_system(system), m_screens(screens) {
    setObjectName(QStringLiteral("Form4"));
    setWindowTitle(QStringLiteral("Přímé zadání prodeje"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
}

void TForm4::closeEvent(QCloseEvent* event) {
    QWidget::closeEvent(event);
    m_screens.showTillAgain();
}

} // namespace valmorka
