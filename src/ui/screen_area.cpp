#include "ui/screen_area.h"

#include <QScreen>
#include <QWidget>

namespace valmorka {

void centreOnScreen(QWidget& window) {
    if (const QScreen* s = window.screen()) {
        QRect frame = window.frameGeometry();
        frame.moveCenter(s->availableGeometry().center());
        window.move(frame.topLeft());
    }
}

void fillScreen(QWidget& window) {
    if (const QScreen* s = window.screen()) {
        window.resize(s->availableGeometry().size() - (window.frameGeometry().size() - window.size()));
        centreOnScreen(window);
    }
}

} // namespace valmorka
