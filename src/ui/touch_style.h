#pragma once

#include <QProxyStyle>

namespace valmorka {

// The application's style with fingertip-sized tick boxes, option buttons and spin box arrows, for the
// screens that are operated by touch. Set on the widgets that need it.
class TouchStyle : public QProxyStyle {
    Q_OBJECT
public:
    static constexpr int kIndicator = 24; // tick box and option button
    static constexpr int kArrowWidth = 32;
    static constexpr int kSpinHeight = 40; // two arrows of 20

    TouchStyle();

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    QSize sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                           const QWidget* widget = nullptr) const override;
    SubControl hitTestComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                     const QPoint& position, const QWidget* widget = nullptr) const override;
};

} // namespace valmorka
