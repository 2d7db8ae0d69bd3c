#pragma once

#include <QProxyStyle>

class QWidget;

namespace valmorka {

// The application's style for a screen operated by a finger: every control a cashier or the shop
// owner touches is at least kTarget high, a button with a caption at least kButtonWidth wide, a tick
// box's or option button's row a fingertip high, a spin box's arrows side by side, each a fingertip
// square. Set on the application, so that Qt's own dialogs (message boxes, file dialogs) follow it.
class TouchStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int kTarget = 44;      // the smallest target a finger hits surely
    static constexpr int kButtonWidth = 88; // a button with a word on it
    static constexpr int kIndicator = 32;   // tick box and option button
    static constexpr int kArrowWidth = kTarget;
    static constexpr int kSpinHeight = kTarget;
    static constexpr int kScrollBar = kTarget;

    TouchStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& position, const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;
};

// Widens and heightens what a window's code fixed smaller than a finger needs (a spin box too narrow
// for its two arrows, a button of 32 or 48 pixels): the style's sizes hold for what a layout sizes,
// this pass for what was given a fixed size.
void makeTouchFriendly(QWidget* root);

} // namespace valmorka
