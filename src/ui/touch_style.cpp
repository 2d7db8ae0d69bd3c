#include "ui/touch_style.h"

#include <QApplication>
#include <QStyleFactory>
#include <QStyleOption>

namespace valmorka {

TouchStyle::TouchStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

int TouchStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_IndicatorWidth:
    case PM_IndicatorHeight:
    case PM_ExclusiveIndicatorWidth:
    case PM_ExclusiveIndicatorHeight:
        return kIndicator;
    case PM_CheckBoxLabelSpacing:
    case PM_RadioButtonLabelSpacing:
        return 8;
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect TouchStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                 const QWidget* widget) const {
    if (control != CC_SpinBox) return QProxyStyle::subControlRect(control, option, sub, widget);
    const QRect frame = option->rect;
    const int arrows = std::min(kArrowWidth, frame.width() / 2);
    const int half = frame.height() / 2;
    switch (sub) {
    case SC_SpinBoxUp:
        return QRect(frame.right() - arrows + 1, frame.top(), arrows, half);
    case SC_SpinBoxDown:
        return QRect(frame.right() - arrows + 1, frame.top() + half, arrows, frame.height() - half);
    case SC_SpinBoxEditField:
        return QRect(frame.left() + 3, frame.top() + 3, frame.width() - arrows - 6, frame.height() - 6);
    default:
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
}

QStyle::SubControl TouchStyle::hitTestComplexControl(ComplexControl control,
                                                     const QStyleOptionComplex* option,
                                                     const QPoint& position, const QWidget* widget) const {
    if (control == CC_SpinBox) {
        for (SubControl sub : {SC_SpinBoxUp, SC_SpinBoxDown, SC_SpinBoxEditField}) {
            if (subControlRect(control, option, sub, widget).contains(position)) return sub;
        }
        return SC_None;
    }
    return QProxyStyle::hitTestComplexControl(control, option, position, widget);
}

QSize TouchStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const {
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    if (type == CT_SpinBox) s = QSize(size.width() + kArrowWidth + 8, std::max(s.height(), kSpinHeight));
    return s;
}

} // namespace valmorka
