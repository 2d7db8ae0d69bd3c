#pragma once

#include <array>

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
    LayoutRect list; // UctenkaViditelna: left, top and width are kept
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
};

struct TillLayout {
    int celkovaCenaWidth = 0;
    int accountRowTop = 0; // Ucet1But … Ucet3But, OdebratButListek
    int listHeight = 0;
    LayoutRect keypad;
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

} // namespace valmorka
