#include "receipt/tform9.h"

#include "app/qt_screens.h"
#include "app/system.h"

#include <QCloseEvent>

namespace valmorka {

TForm9::TForm9(System& system, Screens& screens) : m_system(system), m_screens(screens) {
    setObjectName(QStringLiteral("Form9"));
    setWindowTitle(QStringLiteral("Účtenka"));
    
}

} // namespace valmorka
