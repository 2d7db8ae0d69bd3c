#pragma once

class QWidget;

namespace valmorka {

// Moves a window so that its frame is centred on the available area of its screen.
void centreOnScreen(QWidget& window);

// Gives a window the available area of its screen, frame included, as maximising does: the windows that
// fill the screen do so also where no window manager maximises them (a kiosk without one).
void fillScreen(QWidget& window);

} // namespace valmorka
