#pragma once

#include "ui/small_screen.h"

namespace valmorka {

// The quick choices screen.
class TForm3 : public SmallScreen {
    Q_OBJECT
public:
    explicit TForm3(ShowTill showTill);
};

} // namespace valmorka
