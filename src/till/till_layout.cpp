#include "till/till_layout.h"

#include <cstddef>

namespace valmorka {

TillLayout computeTillLayout(const TillLayoutInput& in) {
    TillLayout out;
    out.celkovaCenaWidth = in.celkovaPanelWidth - in.celkovaCenaLeft - 15;
    out.accountRowTop = in.uctenkaPanelHeight - in.ucetButHeight - 13;
    out.listHeight = in.uctenkaPanelHeight - 225 - (in.keypadVisible ? in.keypadHeight : 0);
    out.keypad = {in.list.left + 2, in.list.top + out.listHeight + 5, in.list.width - 5, in.keypadHeight};

    const int h = (in.katPanelHeight - 75) / 10 - 3;
    int top = in.kat1.top;
    for (auto& r : out.categories) {
        r = {in.kat1.left, top, in.kat1.width, h};
        top += h + 3;
    }

    const int g = (in.zboziPanelHeight - 45) / 10 - 3;
    const int w = (in.zboziPanelWidth - 25) / 5;
    for (int k = 0; k < 50; ++k) {
        const int row = k / 5;
        const int column = k % 5;
        out.goods[static_cast<size_t>(k)] = {in.zbozi1Left + column * (w + 3), in.zbozi1Top + row * g, w, g};
    }

    out.pagingTop = in.katPanelHeight - in.katLeftHeight - 15;
    out.linkTop = out.pagingTop + 6;
    out.zboziRightLeft = in.zboziPanelWidth - in.zboziRightWidth - 15;
    out.zboziLeftLeft = out.zboziRightLeft - in.zboziRightWidth - 3;
    out.goodsFontPixels = w >= 220 ? 16 : 12;
    return out;
}

} // namespace valmorka
