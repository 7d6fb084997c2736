#include "ui/Module1.h"

#include "ui/DetailsDelegate.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollBar>
#include <cmath>

namespace Module1 {

namespace {

void setBase(QWidget *textField, const QColor &colour)
{
    QPalette palette = textField->palette();
    palette.setColor(QPalette::Base, colour);
    textField->setPalette(palette);
}

bool isTextField(const QWidget *widget)
{
    return qobject_cast<const QLineEdit *>(widget) || qobject_cast<const QPlainTextEdit *>(widget);
}

} // namespace

void SelectAllText(QWidget *textField)
{
    if (auto *line = qobject_cast<QLineEdit *>(textField))
        line->selectAll();
    else if (auto *plain = qobject_cast<QPlainTextEdit *>(textField))
        plain->selectAll();
}

void SetFocusColor(QWidget *textField)
{
    if (!isTextField(textField))
        return;
    setBase(textField, QColor(kFocusRed, kFocusGreen, kFocusBlue));
    SelectAllText(textField);
}

void ResetFocusColor(QWidget *textField)
{
    if (isTextField(textField))
        setBase(textField, Qt::white);
}

void CenterForm(QWidget *window, QWidget *owner)
{
    const QRect area = owner ? owner->frameGeometry() : QRect(QPoint(0, 0), window->screen()->size());
    const QSize size = window->frameGeometry().size();
    window->move(area.left() + (area.width() - size.width()) / 2, area.top() + (area.height() - size.height()) / 2);
}

void MakeFlatBorder(QWidget *control)
{
    if (auto *frame = qobject_cast<QFrame *>(control)) {
        frame->setFrameStyle(QFrame::Box | QFrame::Plain);
        frame->setLineWidth(1);
        frame->setPalette([&] {
            QPalette palette = frame->palette();
            palette.setColor(QPalette::WindowText, palette.color(QPalette::Dark));
            return palette;
        }());
    } else if (qobject_cast<QLineEdit *>(control)) {
        // A line edit has no frame of its own to restyle; the edge is drawn by the style sheet.
        const QString flat = QStringLiteral("QLineEdit { border: 1px solid palette(dark); padding: 1px; }");
        if (!control->styleSheet().contains(flat))
            control->setStyleSheet(control->styleSheet() + flat);
    }
    control->update();
}

void ShowListItemTip(QListWidget *list, int y, const QString &defaultText)
{
    // Rows may be taller than the bare font line in this style; the pointer must hit the row it is over.
    const int lineHeight = qMax(1, list->count() > 0 ? list->sizeHintForRow(0) : list->fontMetrics().height());
    const int row = y / lineHeight;
    const QModelIndex top = list->indexAt(QPoint(0, 0));
    const int firstVisible = top.isValid() ? top.row() : 0;
    const int index = firstVisible + row;
    list->setToolTip(index < list->count() ? list->item(index)->text() : defaultText);
}

int GetMaxItemWidth(const QListWidget *list)
{
    const QFontMetricsF metrics(list->font());
    const int gap = DetailsDelegate::gap(list->fontMetrics());
    qreal widest = 0;
    for (int i = 0; i < list->count(); ++i) {
        const QListWidgetItem *item = list->item(i);
        qreal width = metrics.horizontalAdvance(item->text());
        if (const QString details = DetailsDelegate::detailsText(item); !details.isEmpty())
            width += gap + metrics.horizontalAdvance(details);
        widest = qMax(widest, width);
    }
    return int(std::lround(widest)) + 5;
}

void UpdateHorizontalExtent(QListWidget *list)
{
    const bool fits = list->width() >= GetMaxItemWidth(list);
    list->setHorizontalScrollBarPolicy(fits ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
}

} // namespace Module1
