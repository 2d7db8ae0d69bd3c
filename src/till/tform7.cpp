/*
 * Shows the calculator in a small window of fixed size, with a close button under it.
 */
#include "till/tform7.h"

#include "ui/calculator_widget.h"
#include "ui/touch_button.h"
#include "ui/window_close.h"

#include <QVBoxLayout>

namespace valmorka {

TForm7::TForm7(ShowTill showTill) : SmallScreen("Form7", QStringLiteral("Kalkulátor"), std::move(showTill)) {
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    layout->setSpacing(6);
    m_calculator = new CalculatorWidget(this);
    m_calculator->setObjectName(QStringLiteral("Kalkulacka"));
    m_calculator->setFixedSize(301, 430);
    layout->addWidget(m_calculator);
    TouchButton* close = closeButton(*this);
    layout->addWidget(close, 0, Qt::AlignHCenter);
    // Calculator, spacing, button and bottom margin: a button at least 50 high gives 430 + 6 + 50
    // + 6 = 492.
    setFixedSize(301, 430 + 6 + close->minimumHeight() + 6);
}

// Brings the window forward and gives the calculator the focus, so that typing goes to it at once.
void TForm7::showEvent(QShowEvent* event) {
    SmallScreen::showEvent(event);
    raise();
    activateWindow();
    m_calculator->setFocus();
}

} // namespace valmorka
