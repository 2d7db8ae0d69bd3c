#include "receipt/tform10.h"

#include "app/qt_screens.h"
#include "app/system.h"

#include <QCloseEvent>

namespace valmorka {

TForm10::TForm10(System& system, Screens& screens) : m_system(system), m_screens(screens) {
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("Čekáme na EET..."));
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setFixedSize(484, 95);
}

} // namespace valmorka
