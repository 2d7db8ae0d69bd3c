#pragma once

#include <QFont>
#include <QHash>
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
    // Laying out an entry's markup is most of a list's cost: each text's height at the width and font
    // it was measured for, forgotten when either changes.
    mutable QHash<QString, int> m_heights;
    mutable qreal m_heightsWidth = -1;
    mutable QFont m_heightsFont;
};

} // namespace valmorka
