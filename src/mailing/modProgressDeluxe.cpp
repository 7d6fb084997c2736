#include "mailing/modProgressDeluxe.h"

#include "mailing/PictureBox.h"

#include <QPainter>

namespace modProgressDeluxe {

void PaintProgressBar(PictureBox *box, short percent, const QColor &text, const QColor &bar, const QColor &back)
{
    box->setBackColor(back);
    box->setForeColor(text);
    box->image().fill(back);

    QPainter painter(&box->image());
    // The box's scale runs from 0 to 100 across and down.
    painter.setWindow(0, 0, 100, 100);
    painter.fillRect(QRectF(0, 0, percent, 100), bar);

    const QString label = QString::number(percent) + QStringLiteral(" %");
    painter.setViewTransformEnabled(false);
    const QFontMetrics metrics(box->font());
    painter.setFont(box->font());
    painter.setPen(text);
    const int x = (box->width() - metrics.horizontalAdvance(label)) / 2;
    const int y = (box->height() - metrics.height()) / 2;
    painter.drawText(QPoint(x, y + metrics.ascent()), label);
    painter.end();
    box->imageChanged();
}

} // namespace modProgressDeluxe
