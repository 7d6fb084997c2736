#include "ui/DetailsDelegate.h"

#include <QApplication>
#include <QListWidgetItem>
#include <QPainter>

DetailsDelegate::DetailsDelegate(QObject *parent) : QStyledItemDelegate(parent)
{}

QString DetailsDelegate::detailsText(const QListWidgetItem *item)
{
    return detailsText(item->data(DetailsRole).toStringList());
}

QString DetailsDelegate::detailsText(const QStringList &details)
{
    if (std::all_of(details.cbegin(), details.cend(), [](const QString &detail) { return detail.isEmpty(); }))
        return {};
    QStringList shown;
    shown.reserve(details.size());
    for (const QString &detail : details)
        shown.append(detail.isEmpty() ? QStringLiteral("–") : detail);
    return shown.join(QStringLiteral(" · "));
}

int DetailsDelegate::gap(const QFontMetrics &metrics)
{
    return metrics.horizontalAdvance(QStringLiteral("    "));
}

void DetailsDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QString details = detailsText(index.data(DetailsRole).toStringList());
    if (details.isEmpty())
        return;
    QStyleOptionViewItem item = option;
    initStyleOption(&item, index);
    const QStyle *style = item.widget ? item.widget->style() : QApplication::style();
    QRect area = style->subElementRect(QStyle::SE_ItemViewItemText, &item, item.widget);
    area.setLeft(area.left() + item.fontMetrics.horizontalAdvance(item.text) + gap(item.fontMetrics));
    if (area.width() <= 0)
        return;
    const bool selected = item.state & QStyle::State_Selected;
    QColor muted = item.palette.color(selected ? QPalette::HighlightedText : QPalette::Text);
    muted.setAlphaF(selected ? 0.8f : 0.55f);
    painter->save();
    painter->setFont(item.font);
    painter->setPen(muted);
    painter->drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      item.fontMetrics.elidedText(details, Qt::ElideRight, area.width()));
    painter->restore();
}

QSize DetailsDelegate::sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const QString details = detailsText(index.data(DetailsRole).toStringList());
    if (!details.isEmpty())
        size.rwidth() += gap(option.fontMetrics) + option.fontMetrics.horizontalAdvance(details);
    return size;
}
