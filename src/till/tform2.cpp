#include "till/tform2.h"

#include "app/qt_screens.h"
#include "app/system.h"

#include <QCloseEvent>

namespace valmorka {

TForm2::TForm2(System& system, Screens& screens) : m_system(system), m_screens(screens) {
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Bralix - Valmorka - EET"));
    resize(1195, 655);
}

// The accounts and the goods panel fill these in.
void TForm2::Ucet1ButClick() {}
void TForm2::Kat1Click() {}
void TForm2::NacistUcet() {}
void TForm2::NacistKategorii() {}

void TForm2::closeEvent(QCloseEvent* event) {
    m_system.lifecycle.requestEnd();
    event->accept();
}

} // namespace valmorka
