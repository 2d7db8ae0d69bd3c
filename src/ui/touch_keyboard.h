#pragma once

#include <QWidget>

namespace valmorka {

// An on-screen numeric keypad. Its keys take no focus and type into whichever field has it.
class TouchKeyboard : public QWidget {
    Q_OBJECT
public:
    explicit TouchKeyboard(QWidget* parent = nullptr);
};

} // namespace valmorka
