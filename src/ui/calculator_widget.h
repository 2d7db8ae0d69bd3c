#pragma once

#include "till/calculator.h"

#include <QWidget>

class QLabel;

namespace valmorka {

// The on-screen calculator: a display and touch keys for digits, the decimal comma, + − × ÷, %, =,
// C and backspace; the keyboard's keys do the same.
class CalculatorWidget : public QWidget {
    Q_OBJECT
public:
    explicit CalculatorWidget(QWidget* parent = nullptr);

    const Calculator& calculator() const { return m_calculator; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void press(char key);
    void refreshDisplay();

    Calculator m_calculator;
    QLabel* m_pending;
    QLabel* m_display;
};

} // namespace valmorka
