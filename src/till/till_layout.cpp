/*
 * Turns panel sizes into pixel rectangles by integer arithmetic alone, touching no widget and
 * keeping no state between calls. computeTillLayout places the paging row early, because the
 * category and goods buttons both fill the space from their first button down to it. shareWidths
 * is independent of that and divides a single row of buttons by weight.
 */
#include "till/till_layout.h"

#include <algorithm>
#include <cstddef>
#include <numeric>

namespace valmorka {

namespace {
constexpr int kGap = 3;
}

TillLayout computeTillLayout(const TillLayoutInput& in) {
    TillLayout out;
    out.celkovaCenaWidth = in.celkovaPanelWidth - in.celkovaCenaLeft - 15;
    out.accountRowTop = in.uctenkaPanelHeight - in.ucetButHeight - 13;
    out.listHeight = in.uctenkaPanelHeight - in.listReserve - (in.keypadVisible ? in.keypadHeight : 0);
    out.keypad = {in.list.left + 2, in.list.top + out.listHeight + 5, in.list.width - 5, in.keypadHeight};

    out.pagingTop = in.katPanelHeight - in.katLeftHeight - 15;
    // At least 1, because the goods room is divided by it below.
    const int minimum = std::max(1, in.minButtonHeight);

    // Category buttons: rows of a fingertip or more, a gap between them, down to the paging row.
    const int katRoom = out.pagingTop - in.kat1.top;
    // The upper bound is the size of out.categories; the lower one keeps the next line from
    // dividing by zero. With 500 pixels of room and a minimum of 44, 500 / 47 gives 10 rows, each
    // 500 / 10 - 3 = 47 high.
    const int katRows = std::clamp(katRoom / (minimum + kGap), 1, 10);
    const int h = katRoom / katRows - kGap;
    out.categoriesShown = katRows;
    for (int k = 0; k < katRows; ++k)
        out.categories[static_cast<size_t>(k)] = {in.kat1.left, in.kat1.top + k * (h + kGap), in.kat1.width,
                                                  h};

    // Goods buttons: at most five columns and ten rows, each button wide and high enough to hit.
    const int goodsRoom = out.pagingTop - kGap - in.zbozi1Top;
    int columns = 5;
    // For a 400-pixel panel and a minimum of 88, 375 / 5 = 75 is too narrow and 375 / 4 = 93 fits,
    // so four columns remain.
    while (columns > 1 && (in.zboziPanelWidth - 25) / columns < in.minGoodsWidth)
        --columns;
    const int rows = std::clamp(goodsRoom / minimum, 1, 10);
    const int w = (in.zboziPanelWidth - 25) / columns;
    // Rows get no gap: this height is also the step from one row to the next.
    const int g = goodsRoom / rows;
    out.goodsShown = columns * rows;
    for (int k = 0; k < out.goodsShown; ++k) {
        const int row = k / columns;
        const int column = k % columns;
        out.goods[static_cast<size_t>(k)] = {in.zbozi1Left + column * (w + kGap), in.zbozi1Top + row * g, w,
                                             g};
    }

    out.linkTop = out.pagingTop + (in.katLeftHeight - 20) / 2;
    out.zboziRightLeft = in.zboziPanelWidth - in.zboziRightWidth - 15;
    out.zboziLeftLeft = out.zboziRightLeft - in.zboziRightWidth - kGap;
    out.goodsFontPixels = w >= 220 ? 16 : 12;
    return out;
}

std::vector<int> shareWidths(int total, const std::vector<int>& weights, const std::vector<int>& minimums) {
    const size_t n = weights.size();
    std::vector<int> out(n, 0);
    std::vector<bool> pinned(n, false);
    const int needed = std::accumulate(minimums.begin(), minimums.end(), 0);
    if (needed >= total && needed > 0) {
        int given = 0;
        for (size_t i = 0; i < n; ++i) {
            out[i] = static_cast<int>(static_cast<long long>(minimums[i]) * total / needed);
            given += out[i];
        }
        // Rounding down leaves pixels over, and the last button takes them: minimums of 50 and 100
        // in 100 pixels give 33 and 66, then 67.
        if (n > 0) out[n - 1] += total - given;
        return out;
    }
    // Pin every button whose share falls below its minimum, then share the rest again, until none does.
    for (bool changed = true; changed;) {
        changed = false;
        int room = total;
        int weight = 0;
        for (size_t i = 0; i < n; ++i) {
            if (pinned[i])
                room -= minimums[i];
            else
                weight += weights[i];
        }
        for (size_t i = 0; i < n; ++i) {
            if (pinned[i]) {
                out[i] = minimums[i];
                continue;
            }
            out[i] = weight > 0 ? room * weights[i] / weight : 0;
            if (out[i] < minimums[i]) {
                // A pin is never undone, so the loop ends. The next pass replaces the narrow
                // width: 300 pixels with equal weights and minimums 150, 50, 50 go from 100 each
                // to 150, 75, 75.
                pinned[i] = true;
                changed = true;
            }
        }
    }
    return out;
}

} // namespace valmorka
