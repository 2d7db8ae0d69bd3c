#pragma once

#include <QColor>
#include <QSize>
#include <QString>

#include <functional>

class QLineEdit;
class QWidget;

namespace valmorka {

class TouchButton;

// The numeric keypad of the touch boxes: 7 8 9 ←, 4 5 6 C, 1 2 3 ",", a wide 0, laid out on `pad`.
// `makeKey` makes each key in the box's own style (at least `keySize`); "←" and "C" edit `field`, every
// other key is handed to `type`.
void buildNumericKeypad(QWidget* pad, QLineEdit* field, QSize keySize,
                        const std::function<TouchButton*(const QString& label, const QColor& face)>& makeKey,
                        const std::function<void(const QString& key)>& type);

} // namespace valmorka
