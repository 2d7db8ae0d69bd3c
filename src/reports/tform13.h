#pragma once

#include "ui/small_screen.h"

namespace valmorka {

// The stock report screen.
class TForm13 : public SmallScreen {
    Q_OBJECT
public:
    explicit TForm13(ShowTill showTill);
};

} // namespace valmorka
