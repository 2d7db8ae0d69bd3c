#include "ui/touch_button.h"

#include <QPainter>
#include <QPainterPath>

namespace valmorka {

TouchButton::TouchButton(QWidget* parent) : QPushButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(48, 40);
}

TouchButton::TouchButton(const QString& text, QWidget* parent) : TouchButton(parent) {
    setText(text);
}

void TouchButton::setFaceColour(const QColor& colour) {
    m_face = colour;
    update();
}

void TouchButton::setTextColour(const QColor& colour) {
    m_textColour = colour;
    update();
}

void TouchButton::setBadge(const QString& text) {
    m_badge = text;
    update();
}

QSize TouchButton::sizeHint() const {
    const QSize base = QPushButton::sizeHint();
    return {std::max(base.width() + 16, 96), std::max(base.height() + 12, 48)};
}

void TouchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor face = isEnabled() ? m_face : QColor(0xB0, 0xB0, 0xB0);
    if (isDown()) face = face.darker(130);
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, face.lighter(118));
    gradient.setColorAt(1, face);
    p.setPen(QPen(face.darker(150), 1));
    p.setBrush(gradient);
    p.drawRoundedRect(r, 6, 6);

    p.setPen(isEnabled() ? m_textColour : QColor(0x60, 0x60, 0x60));
    p.setFont(font());
    const int badgeHeight = m_badge.isEmpty() ? 0 : std::max(14, fontMetrics().height() * 3 / 4);
    p.drawText(r.adjusted(4, badgeHeight / 2, -4, -2), Qt::AlignCenter | Qt::TextWordWrap, text());

    if (!m_badge.isEmpty()) {
        QFont small = font();
        small.setPixelSize(std::max(10, badgeHeight - 3));
        small.setBold(true);
        const QFontMetrics fm(small);
        const int w = fm.horizontalAdvance(m_badge) + 10;
        const QRectF badgeRect(r.right() - w - 2, r.top() + 2, w, badgeHeight);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD0, 0x10, 0x10));
        p.drawRoundedRect(badgeRect, badgeHeight / 2.0, badgeHeight / 2.0);
        p.setPen(Qt::white);
        p.setFont(small);
        p.drawText(badgeRect, Qt::AlignCenter, m_badge);
    }
}

} // namespace valmorka
