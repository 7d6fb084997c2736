#pragma once

#include <QStyledItemDelegate>

class QListWidgetItem;

// Entries of a list box that carry details (a QStringList under DetailsRole) show them after
// their own text in a muted colour. The text stays what the list's commands work on.
class DetailsDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int DetailsRole = Qt::UserRole + 1;

    // What is shown after the entry's text: its details joined by " · ", an empty one as
    // "–"; nothing when every detail is empty.
    static QString detailsText(const QListWidgetItem *item);
    static QString detailsText(const QStringList &details);

    explicit DetailsDelegate(QObject *parent);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    // The gap between an entry's text and its details, in pixels.
    static int gap(const QFontMetrics &metrics);
};
