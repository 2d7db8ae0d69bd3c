#pragma once

class QScrollArea;
class QWidget;

namespace valmorka {

// Moves a window so that its frame is centred on the available area of its screen.
void centreOnScreen(QWidget& window);

// Gives a window the available area of its screen, frame included, as maximising does: the windows that
// fill the screen do so also where no window manager maximises them (a kiosk without one).
void fillScreen(QWidget& window);

// Makes a window no larger than the available area of its screen (down to its minimum size), frame
// included, and centres it: from 800 × 600 up no title, tab or button lies off the screen. Before a
// window manager has framed the window, room for a title bar is kept.
void fitOnScreen(QWidget& window);

// fitOnScreen whenever the program shows `window`, and once more when the window manager has framed it
// (only then is its frame known; a frame larger than the room kept for it would leave an edge off the
// screen).
void keepOnScreen(QWidget& window);

// `content` in a frameless area that scrolls, by a finger too, where the window is smaller than what
// it holds.
QScrollArea* scrollable(QWidget* content);
// The same inside `page` itself: what its layout holds moves into such an area on the page, so that
// the page stays the widget its screen knows (a tab page, say).
void scrollInside(QWidget* page);

} // namespace valmorka
