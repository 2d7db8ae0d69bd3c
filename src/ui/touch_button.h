#pragma once

#include <QColor>
#include <QPushButton>
#include <QRectF>

#include <vector>

namespace valmorka {

// A large touch button: flat face colour, text colour, word-wrapped caption and an optional badge
// (a small red label in the top right corner, e.g. the price).
class TouchButton : public QPushButton {
    Q_OBJECT
public:
    explicit TouchButton(QWidget* parent = nullptr);
    TouchButton(const QString& text, QWidget* parent = nullptr);

    void setFaceColour(const QColor& colour);
    void setTextColour(const QColor& colour);
    void setBadge(const QString& text);
    QColor faceColour() const { return m_face; }
    QColor textColour() const { return m_textColour; }
    QString badge() const { return m_badge; }
    QSize sizeHint() const override;
    // A fingertip: a caption wraps or is drawn a little smaller before the button is any wider, so a
    // row of buttons fits a small screen (each one's minimum size still holds).
    QSize minimumSizeHint() const override;

    // Where the caption's lines and the badge are drawn. Lines beside the badge are laid out in the
    // width it leaves, so the badge never covers the caption; a word is broken only where it must
    // be, never after a hyphen ("e-mailem" stays whole).
    struct Line {
        QString text;
        QRectF rect;
    };
    struct Layout {
        QRectF badge; // empty without a badge
        std::vector<Line> lines;
        QFont font; // the button's, or a little smaller for a long caption
    };
    Layout captionLayout() const;
    // The narrowest the button can be with every word of its caption whole at its font.
    int wholeWordsWidth() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QFont badgeFont() const;

    QColor m_face{0x00, 0x00, 0xFF};
    QColor m_textColour{Qt::white};
    QString m_badge;
};

} // namespace valmorka
