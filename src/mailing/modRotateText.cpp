#include "mailing/modRotateText.h"

#include "mailing/PictureBox.h"
#include "mailing/Twips.h"

#include <QPainter>
#include <cmath>

namespace modRotateText {

void DrawBannerText(PictureBox *box, const QString &text)
{
    QFont font(box->font().family());
    // Character height of the box's point size, as a pixel height.
    font.setPixelSize(int(std::lround(box->font().pointSizeF() * 20 / kTwipsPerPixel)));
    font.setWeight(QFont::Normal);

    QPainter painter(&box->image());
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font);
    painter.setPen(box->foreColor());
    painter.translate(0, box->height() - twipsToPixels(100));
    painter.rotate(-90);
    painter.drawText(QPoint(0, QFontMetrics(font).ascent()), text);
    painter.end();
    box->imageChanged();
}

} // namespace modRotateText
