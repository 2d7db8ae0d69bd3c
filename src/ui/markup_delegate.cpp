#include "ui/markup_delegate.h"

#include <QAbstractItemView>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QResizeEvent>
#include <QTextDocument>

#include <cmath>

namespace valmorka {

namespace {

// The width an entry has: the view's visible width (what the vertical scroll bar leaves), so an entry
// wraps instead of running off to the right.
qreal entryWidth(const QStyleOptionViewItem& option) {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

void prepare(QTextDocument& doc, const QStyleOptionViewItem& option, const QModelIndex& index, qreal width) {
    doc.setDefaultFont(option.font);
    doc.setDocumentMargin(2);
    doc.setHtml(QStringLiteral("<div align=\"right\">") + index.data(Qt::DisplayRole).toString() +
                QStringLiteral("</div>"));
    doc.setTextWidth(width);
}

} // namespace

MarkupDelegate::MarkupDelegate(QAbstractItemView* view) : QStyledItemDelegate(view), m_view(view) {
    view->viewport()->installEventFilter(this);
}

bool MarkupDelegate::eventFilter(QObject* watched, QEvent* event) {
    // The entries' heights depend on the width: when the scroll bar comes or goes, they are measured
    // again (the view itself keeps the sizes of its first layout).
    if (watched == m_view->viewport() && event->type() == QEvent::Resize) {
        const auto* resize = static_cast<QResizeEvent*>(event);
        if (resize->size().width() != resize->oldSize().width())
            QMetaObject::invokeMethod(m_view, &QAbstractItemView::doItemsLayout, Qt::QueuedConnection);
    }
    return QStyledItemDelegate::eventFilter(watched, event);
}

void MarkupDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QTextDocument doc;
    prepare(doc, opt, index, std::min<qreal>(opt.rect.width(), entryWidth(opt)));
    opt.text.clear();
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    painter->save();
    painter->translate(opt.rect.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    if (opt.state & QStyle::State_Selected)
        context.palette.setColor(QPalette::Text, opt.palette.color(QPalette::HighlightedText));
    doc.documentLayout()->draw(painter, context);
    painter->restore();
}

QSize MarkupDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const qreal width = entryWidth(option);
    const QString text = index.data(Qt::DisplayRole).toString();
    QFont font = option.font;
    if (const QVariant f = index.data(Qt::FontRole); f.isValid())
        font = qvariant_cast<QFont>(f).resolve(font);
    // A day of accounts stays far below this; a list of other texts must not grow it without end.
    constexpr qsizetype kMaxHeights = 100000;
    if (width != m_heightsWidth || font != m_heightsFont || m_heights.size() > kMaxHeights) {
        m_heights.clear();
        m_heightsWidth = width;
        m_heightsFont = font;
    }
    if (const auto it = m_heights.constFind(text); it != m_heights.constEnd())
        return {static_cast<int>(width), *it};
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QTextDocument doc;
    prepare(doc, opt, index, width);
    const int height = static_cast<int>(std::ceil(doc.size().height()));
    m_heights.insert(text, height);
    return {static_cast<int>(width), height};
}

} // namespace valmorka
