#include "ui/touch_button.h"

#include <QPainter>
#include <QPainterPath>
#include <QTextLayout>

#include <cmath>
#include <optional>

namespace valmorka {

TouchButton::TouchButton(QWidget* parent) : QPushButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setMinimumSize(44, 44); // a fingertip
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

QSize TouchButton::minimumSizeHint() const {
    return {44, 44};
}

QFont TouchButton::badgeFont() const {
    QFont small = font();
    small.setPixelSize(std::max(10, std::max(14, fontMetrics().height() * 3 / 4) - 3));
    small.setBold(true);
    return small;
}

namespace {

const QChar kJoiner(0x2060);

struct Placement {
    std::vector<TouchButton::Line> lines;
    bool complete = true; // every character shown
    int brokenWords = 0;  // lines that end inside a word
    QFont font;
};

// The caption's lines in `area`, centred both ways; lines that stand beside `badge` get the width it
// leaves. Which lines those are depends on where the block starts, so the start is found again once
// the block's height is known.
Placement place(const QString& text, const QFont& font, const QRectF& area, const QRectF& badge) {
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    const qreal lineHeight = QFontMetricsF(font).height();
    qreal top = area.top();
    for (int pass = 0; pass < 3; ++pass) {
        layout.beginLayout();
        qreal y = top;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            const bool besideBadge =
                !badge.isEmpty() && y < badge.bottom() + 1 && y + lineHeight > badge.top();
            const qreal width = besideBadge ? badge.left() - 3 - area.left() : area.width();
            line.setLineWidth(std::max<qreal>(1, width));
            line.setPosition(QPointF(0, y - top));
            y += line.height();
        }
        layout.endLayout();
        const qreal centred = area.top() + std::max<qreal>(0, (area.height() - (y - top)) / 2);
        if (std::abs(centred - top) < 0.5) break;
        top = centred;
    }

    Placement out;
    for (int i = 0; i < layout.lineCount(); ++i) {
        const QTextLine line = layout.lineAt(i);
        const qreal y = top + line.y();
        if (i > 0 && y + line.height() > area.bottom() + 0.5) {
            // No room for the rest: the last line shown says that more follows.
            TouchButton::Line& last = out.lines.back();
            last.text = QFontMetrics(font).elidedText(last.text + QStringLiteral("…"), Qt::ElideRight,
                                                      static_cast<int>(last.rect.width()));
            out.complete = false;
            break;
        }
        const int end = line.textStart() + line.textLength();
        if (i + 1 < layout.lineCount() && end > 0 && !text.at(end - 1).isSpace()) ++out.brokenWords;
        QString part = text.mid(line.textStart(), line.textLength()).trimmed();
        part.remove(kJoiner);
        const qreal available = line.width();
        const qreal natural = std::min(available, line.naturalTextWidth());
        out.lines.push_back(
            {part, QRectF(area.left() + (available - natural) / 2, y, natural, line.height())});
    }
    return out;
}

} // namespace

TouchButton::Layout TouchButton::captionLayout() const {
    Layout out;
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QRectF area = r.adjusted(4, 2, -4, -2);
    // A hyphen is not a place to break a caption.
    QString text = this->text();
    text.replace(QLatin1Char('-'), QStringLiteral("-") + kJoiner);
    out.font = font();
    const int pixels = QFontInfo(font()).pixelSize();
    const auto better = [](const Placement& a, const Placement& b) {
        if (a.complete != b.complete) return a.complete;
        return a.brokenWords < b.brokenWords;
    };
    if (m_badge.isEmpty()) {
        // A caption that does not fit whole is drawn a little smaller rather than cut or broken in a word.
        std::optional<Placement> chosen;
        for (int size = pixels; size >= std::max(9, pixels - 3); --size) {
            QFont f = font();
            f.setPixelSize(size);
            Placement p = place(text, f, area, QRectF());
            p.font = f;
            if (!chosen || better(p, *chosen)) chosen = std::move(p);
            if (chosen->complete && chosen->brokenWords == 0) break;
        }
        out.lines = std::move(chosen->lines);
        out.font = chosen->font;
        return out;
    }
    const int height = std::max(14, fontMetrics().height() * 3 / 4);
    const int width = QFontMetrics(badgeFont()).horizontalAdvance(m_badge) + 10;
    out.badge = QRectF(r.right() - width - 2, r.top() + 2, width, height);
    // Beside the badge when the words fit there, otherwise below it; a caption too long for either
    // is drawn a little smaller rather than cut, and rather than broken inside a word.
    const QRectF belowBadge = area.adjusted(0, out.badge.bottom() + 1 - area.top(), 0, 0);
    std::optional<Placement> chosen;
    for (int size = pixels; size >= std::max(9, pixels - 3); --size) {
        QFont f = font();
        f.setPixelSize(size);
        for (const QRectF& where : {area, belowBadge}) {
            Placement p = place(text, f, where, where == area ? out.badge : QRectF());
            p.font = f;
            if (!chosen || better(p, *chosen)) chosen = std::move(p);
        }
        if (chosen->complete && chosen->brokenWords == 0) break;
    }
    out.lines = std::move(chosen->lines);
    out.font = chosen->font;
    return out;
}

int TouchButton::wholeWordsWidth() const {
    const QFontMetrics metrics(font());
    int widest = 0;
    for (const QString& word : text().split(QLatin1Char(' '), Qt::SkipEmptyParts))
        widest = std::max(widest, metrics.horizontalAdvance(word));
    // The frame, the caption's margins and the room its lines are drawn in (see captionLayout).
    return widest + 2 + 8 + 4;
}

void TouchButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    QColor face = isEnabled() ? m_face : QColor(0xB0, 0xB0, 0xB0);
    if (isDown() || isChecked()) face = face.darker(130);
    QLinearGradient gradient(r.topLeft(), r.bottomLeft());
    gradient.setColorAt(0, face.lighter(118));
    gradient.setColorAt(1, face);
    p.setPen(QPen(face.darker(150), 1));
    p.setBrush(gradient);
    p.drawRoundedRect(r, 6, 6);

    const Layout layout = captionLayout();
    p.setPen(isEnabled() ? m_textColour : QColor(0x60, 0x60, 0x60));
    p.setFont(layout.font);
    for (const Line& line : layout.lines)
        p.drawText(line.rect.adjusted(-2, 0, 2, 0), Qt::AlignCenter | Qt::TextSingleLine, line.text);

    if (!layout.badge.isEmpty()) {
        const QRectF& badgeRect = layout.badge;
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xD0, 0x10, 0x10));
        p.drawRoundedRect(badgeRect, badgeRect.height() / 2.0, badgeRect.height() / 2.0);
        p.setPen(Qt::white);
        p.setFont(badgeFont());
        p.drawText(badgeRect, Qt::AlignCenter, m_badge);
    }
}

} // namespace valmorka
