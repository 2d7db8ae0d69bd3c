#pragma once

#include <QStyledItemDelegate>

class QAbstractItemView;

namespace valmorka {

// Draws a list entry's text as simple formatting markup (bold, italics, font colour), right-aligned.
class MarkupDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit MarkupDelegate(QAbstractItemView* view);
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QAbstractItemView* m_view;
};

} // namespace valmorka
