/*
 * Wraps the application's current style and enlarges what a finger has to hit. Sizes come from
 * pixelMetric and sizeFromContents, which mostly raise the base style's answer to a minimum. Spin
 * boxes are laid out anew: subControlRect places their parts, and both hit testing and drawing ask
 * it, so the three must stay in step. makeTouchFriendly is a separate pass over existing widgets,
 * for size limits set on the widgets themselves, which a style does not change.
 */
#include "ui/touch_style.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOption>
#include <QToolButton>

namespace valmorka {

// The base is a new instance made by name, because QProxyStyle takes ownership of the style it is
// given and the application already owns the current one. The QApplication must exist by now.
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
        return 10;
    case PM_ScrollBarExtent:
        return kScrollBar;
    case PM_ScrollBarSliderMin:
        return kTarget;
    case PM_ToolBarIconSize:
    case PM_SmallIconSize:
        // A floor, not a set size: a base style with larger icons keeps them.
        return std::max(24, QProxyStyle::pixelMetric(metric, option, widget));
    default:
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

// The arrows stand side by side at the right, down then up, each a fingertip square: stacked they
// would be half as high as the field.
QRect TouchStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                 const QWidget* widget) const {
    if (control != CC_SpinBox) return QProxyStyle::subControlRect(control, option, sub, widget);
    const QRect frame = option->rect;
    // A narrow box shares its width in thirds: at 90 pixels each arrow gets 30 instead of 44, and
    // the edit field keeps 90 - 60 - 6 = 24.
    const int arrow = std::min(kArrowWidth, frame.width() / 3);
    switch (sub) {
    case SC_SpinBoxUp:
        // QRect::right() is the last pixel inside, hence the + 1. In a box 200 wide that starts at
        // 0, up covers 156 to 199, down 112 to 155 and the edit field 3 to 108.
        return QRect(frame.right() - arrow + 1, frame.top(), arrow, frame.height());
    case SC_SpinBoxDown:
        return QRect(frame.right() - 2 * arrow + 1, frame.top(), arrow, frame.height());
    case SC_SpinBoxEditField:
        return QRect(frame.left() + 3, frame.top() + 3, std::max(0, frame.width() - 2 * arrow - 6),
                     std::max(0, frame.height() - 6));
    case SC_SpinBoxFrame:
        return frame;
    default:
        return QProxyStyle::subControlRect(control, option, sub, widget);
    }
}

// Tests the same rectangles that are drawn, so a tap acts on the arrow seen under the finger. The
// frame is not among them: a point on the border outside all three yields SC_None.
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

void TouchStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                    QPainter* painter, const QWidget* widget) const {
    // The cast gives null when the option is not one of a spin box; the base style then draws the
    // control.
    const auto* spin = qstyleoption_cast<const QStyleOptionSpinBox*>(option);
    if (control != CC_SpinBox || !spin)
        return QProxyStyle::drawComplexControl(control, option, painter, widget);
    // The frame and field as the base style draws them, the two arrows as keys of their own.
    QStyleOptionSpinBox frame = *spin;
    // Leaving the arrows out of the request keeps the base style from painting its own beneath
    // these.
    frame.subControls = SC_SpinBoxFrame | SC_SpinBoxEditField;
    QProxyStyle::drawComplexControl(control, &frame, painter, widget);
    // Each arrow carries its own enabled flag: at the maximum of a box that does not wrap, plus is
    // greyed while minus stays usable.
    for (const auto& [sub, step, enabled] :
         {std::tuple{SC_SpinBoxDown, QStringLiteral("−"),
                     bool(spin->stepEnabled & QAbstractSpinBox::StepDownEnabled)},
          std::tuple{SC_SpinBoxUp, QStringLiteral("+"),
                     bool(spin->stepEnabled & QAbstractSpinBox::StepUpEnabled)}}) {
        // One pixel off each side leaves a gap of two between the neighbouring keys.
        const QRect r = subControlRect(control, option, sub, widget).adjusted(1, 1, -1, -1);
        // Both conditions are needed: an arrow is also active while the mouse merely hovers over
        // it, and the sunken state alone does not say which arrow is held.
        const bool pressed = (spin->activeSubControls & sub) && (spin->state & State_Sunken);
        QColor face = option->palette.color(QPalette::Button);
        if (pressed) face = face.darker(120);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(option->palette.color(QPalette::Mid));
        painter->setBrush(face);
        // Half a pixel inwards puts the thin outline on pixel centres, so antialiasing does not
        // blur it.
        painter->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        QFont f = painter->font();
        f.setPixelSize(22);
        f.setBold(true);
        painter->setFont(f);
        // Greyed either when this step is not possible or when the whole box is disabled.
        painter->setPen(option->palette.color(enabled && (spin->state & State_Enabled) ? QPalette::Active
                                                                                       : QPalette::Disabled,
                                              QPalette::ButtonText));
        painter->drawText(r, Qt::AlignCenter, step);
        painter->restore();
    }
}

QSize TouchStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                   const QWidget* widget) const {
    QSize s = QProxyStyle::sizeFromContents(type, option, size, widget);
    switch (type) {
    case CT_SpinBox:
        // The width starts from the bare contents, not from the base style's result, which allows
        // for its own arrows: contents of 60 give 60 + 88 + 10 = 158. Six of the last ten are the
        // margins subControlRect takes off the edit field.
        return QSize(size.width() + 2 * kArrowWidth + 10, std::max(s.height(), kSpinHeight));
    case CT_PushButton: {
        const auto* button = qstyleoption_cast<const QStyleOptionButton*>(option);
        // A single character such as "+" needs only a square of 44; "OK" already counts as a word
        // and gets 88.
        const bool word = button && button->text.size() > 1;
        return QSize(std::max(s.width(), word ? kButtonWidth : kTarget), std::max(s.height(), kTarget));
    }
    case CT_ToolButton:
        return s.expandedTo(QSize(kTarget, kTarget));
    case CT_CheckBox:
    case CT_RadioButton:
        return s.expandedTo(QSize(kTarget, kTarget));
    case CT_LineEdit:
    case CT_ComboBox:
    case CT_ItemViewItem:
    case CT_MenuItem:
    case CT_MenuBarItem:
        // Only the height is raised; the width still follows the contents.
        return QSize(s.width(), std::max(s.height(), kTarget));
    case CT_TabBarTab:
        return QSize(std::max(s.width(), kButtonWidth), std::max(s.height(), kTarget));
    default:
        return s;
    }
}

// Reaches the descendants of root that exist at the call, not root itself nor widgets added later,
// so it belongs after the window has been built.
void makeTouchFriendly(QWidget* root) {
    const auto widen = [](QWidget* w, int width, int height) {
        if (w->minimumWidth() >= width && w->minimumHeight() >= height) return;
        // A fixed size sets minimum and maximum alike, so a maximum below the new minimum is
        // lifted first. A word button fixed at 120 by 32 keeps its maximum width of 120, but its
        // height becomes at least 44 with no upper limit.
        if (w->maximumWidth() < width) w->setMaximumWidth(QWIDGETSIZE_MAX);
        if (w->maximumHeight() < height) w->setMaximumHeight(QWIDGETSIZE_MAX);
        w->setMinimumSize(std::max(w->minimumWidth(), width), std::max(w->minimumHeight(), height));
    };
    for (auto* spin : root->findChildren<QAbstractSpinBox*>()) {
        // Room for five digits beside both arrows.
        const int digits = spin->fontMetrics().horizontalAdvance(QStringLiteral("00000"));
        widen(spin, digits + 2 * TouchStyle::kArrowWidth + 16, TouchStyle::kTarget);
    }
    for (auto* button : root->findChildren<QPushButton*>()) {
        const bool word = button->text().size() > 1;
        widen(button, word ? TouchStyle::kButtonWidth : TouchStyle::kTarget, TouchStyle::kTarget);
    }
    for (auto* button : root->findChildren<QToolButton*>())
        widen(button, TouchStyle::kTarget, TouchStyle::kTarget);
    for (auto* edit : root->findChildren<QLineEdit*>()) {
        // The field inside a spin box or a combo box is sized by its box.
        if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) ||
            qobject_cast<QComboBox*>(edit->parentWidget()))
            continue;
        // A width of 0 asks for nothing, so a width the window has set stays as it is.
        widen(edit, 0, TouchStyle::kTarget);
    }
    for (auto* combo : root->findChildren<QComboBox*>())
        widen(combo, 0, TouchStyle::kTarget);
}

} // namespace valmorka
