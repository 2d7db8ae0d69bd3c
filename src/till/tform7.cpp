#include "till/tform7.h"

#include "app/qt_screens.h"
#include "app/system.h"

#include <QCloseEvent>

namespace valmorka {

TForm7::TForm7(System& system, Screens& screens) : m_system(system), m_screens(screens) {
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Kalkulátor"));
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setFixedSize(301, 430);
}

} // namespace valmorka
