#pragma once

#include <QStyledItemDelegate>

namespace valmorka {

// Draws a list entry's text as simple formatting markup (bold, italics, font colour), right-aligned.
class MarkupDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace valmorka
