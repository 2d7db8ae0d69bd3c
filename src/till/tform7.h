#pragma once

#include <QWidget>

namespace valmorka {

class CalculatorWidget;
class Screens;
class System;

// "Kalkulátor": a small tool window above the till, which stays visible behind it.
class TForm7 : public QWidget {
    Q_OBJECT
public:
    TForm7(System& system, Screens& screens);

    CalculatorWidget* calculator() const { return m_calculator; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CalculatorWidget* m_calculator;
};

} // namespace valmorka
