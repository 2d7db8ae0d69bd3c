#pragma once

#include <QString>

class QWidget;

namespace valmorka {

class TouchButton;

// A kiosk without a window manager has no frame, no close button and no Alt+F4: every window opened
// from the till closes by its own large button and by Esc.

// Esc closes `window` while it is active.
void closeOnEscape(QWidget& window);

// A large button that closes `window`: "Zavřít", or "Zrušit" where closing drops what was typed.
TouchButton* closeButton(QWidget& window, const QString& caption = QStringLiteral("Zavřít"));

} // namespace valmorka
