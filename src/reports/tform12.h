#pragma once

#include "ui/small_screen.h"

namespace valmorka {

// The closing screen.
class TForm12 : public SmallScreen {
    Q_OBJECT
public:
    explicit TForm12(ShowTill showTill);
};

} // namespace valmorka
