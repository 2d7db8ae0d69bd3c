#pragma once

#include "ui/small_screen.h"

namespace valmorka {

class CalculatorWidget;

// The calculator screen, a tool window above the till (which stays visible behind it); it has no link
// to the till's data.
class TForm7 : public SmallScreen {
    Q_OBJECT
public:
    explicit TForm7(ShowTill showTill);

    CalculatorWidget* calculator() const { return m_calculator; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CalculatorWidget* m_calculator;
};

} // namespace valmorka
