#pragma once

#include "ui/small_screen.h"

namespace valmorka {

// The calculator screen; it has no link to the till's data.
class TForm7 : public SmallScreen {
    Q_OBJECT
public:
    explicit TForm7(ShowTill showTill);
};

} // namespace valmorka
