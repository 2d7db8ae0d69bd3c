#include "ui/markup_delegate.h"

#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QPainter>
#include <QTextDocument>

namespace valmorka {

namespace {

void prepare(QTextDocument& doc, const QStyleOptionViewItem& option, const QModelIndex& index) {
    doc.setDefaultFont(option.font);
    doc.setDocumentMargin(2);
    doc.setHtml(QStringLiteral("<div align=\"right\">") + index.data(Qt::DisplayRole).toString() +
                QStringLiteral("</div>"));
    doc.setTextWidth(option.rect.width());
}

} // namespace

void MarkupDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                           const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QTextDocument doc;
    prepare(doc, opt, index);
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
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    QTextDocument doc;
    prepare(doc, opt, index);
    return {static_cast<int>(doc.idealWidth()), static_cast<int>(doc.size().height())};
}

} // namespace valmorka
