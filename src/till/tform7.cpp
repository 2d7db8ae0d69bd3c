#include "till/tform7.h"

#include "ui/calculator_widget.h"

#include <QVBoxLayout>

namespace valmorka {

TForm7::TForm7(ShowTill showTill) : SmallScreen("Form7", QStringLiteral("Kalkulátor"), std::move(showTill)) {
    setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint);
    setFixedSize(301, 430);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_calculator = new CalculatorWidget(this);
    m_calculator->setObjectName(QStringLiteral("Kalkulacka"));
    layout->addWidget(m_calculator);
}

void TForm7::showEvent(QShowEvent* event) {
    SmallScreen::showEvent(event);
    raise();
    activateWindow();
    m_calculator->setFocus();
}

} // namespace valmorka
