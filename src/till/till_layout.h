#pragma once

#include <array>
#include <vector>

namespace valmorka {

struct LayoutRect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    friend bool operator==(const LayoutRect&, const LayoutRect&) = default;
};

// The sizes the till screen's layout starts from: the panels as the window's alignment gives them and
// the controls whose position or size the rules keep.
struct TillLayoutInput {
    int celkovaPanelWidth = 0;
    int celkovaCenaLeft = 0;
    int uctenkaPanelHeight = 0;
    int ucetButHeight = 0;
    LayoutRect list;       // UctenkaViditelna: left, top and width are kept
    int listReserve = 225; // what the account panel needs beside the list and the keypad
    bool keypadVisible = true;
    int keypadHeight = 0;
    int katPanelHeight = 0;
    LayoutRect kat1; // left, top, width kept
    int zboziPanelWidth = 0;
    int zboziPanelHeight = 0;
    int zbozi1Left = 0;
    int zbozi1Top = 0;
    int katLeftHeight = 0;
    int zboziRightWidth = 0;
    // The smallest target a finger hits surely, and the narrowest a goods button may be.
    int minButtonHeight = 44;
    int minGoodsWidth = 88;
};

struct TillLayout {
    int celkovaCenaWidth = 0;
    int accountRowTop = 0; // Ucet1But … Ucet3But, OdebratButListek
    int listHeight = 0;
    LayoutRect keypad;
    // As many category and goods buttons as the panels hold a fingertip high (and a goods button wide),
    // at most 10 and 50; the others are not shown.
    int categoriesShown = 10;
    int goodsShown = 50;
    std::array<LayoutRect, 10> categories{};
    std::array<LayoutRect, 50> goods{};
    int pagingTop = 0; // KatLEFT, KatRIGHT, ZboziLEFT, ZboziRIGHT
    int linkTop = 0;   // the maker's link line
    int zboziRightLeft = 0;
    int zboziLeftLeft = 0;
    int goodsFontPixels = 12;
};

// The till screen's resize rules as a function of the panel sizes.
TillLayout computeTillLayout(const TillLayoutInput& in);

// Widths for a row of buttons `total` pixels wide, shared by `weights`; none is narrower than its
// minimum (the caption's longest word) while the row has room: what a minimum takes beyond its share
// comes out of the others' shares. A row too narrow for all the minimums shares them out in proportion.
std::vector<int> shareWidths(int total, const std::vector<int>& weights, const std::vector<int>& minimums);

} // namespace valmorka
