/*
 * Gives a window an Esc shortcut and a large button that both end in QWidget::close(), so its
 * closeEvent sees either. Both are children of the window and are deleted with it.
 */
#include "ui/window_close.h"

#include "ui/key_colours.h"
#include "ui/touch_button.h"

#include <QShortcut>
#include <QWidget>

namespace valmorka {

void closeOnEscape(QWidget& window) {
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), &window);
    escape->setObjectName(QStringLiteral("EscZavrit"));
    escape->setContext(Qt::WindowShortcut);
    QObject::connect(escape, &QShortcut::activated, &window, &QWidget::close);
}

// The button is not yet in a layout; the caller places it.
TouchButton* closeButton(QWidget& window, const QString& caption) {
    auto* b = new TouchButton(caption, &window);
    b->setObjectName(caption == QStringLiteral("Zrušit") ? QStringLiteral("ZrusitBut")
                                                         : QStringLiteral("ZavritBut"));
    b->setFaceColour(kCancelKeyFace);
    b->setTextColour(Qt::white);
    QFont f = b->font();
    f.setPixelSize(17);
    f.setBold(true);
    b->setFont(f);
    b->setMinimumSize(150, 56);
    // On a QDialog, close() ends in reject().
    QObject::connect(b, &QPushButton::clicked, &window, &QWidget::close);
    return b;
}

} // namespace valmorka
