#include "mailing/PictureBox.h"

#include <QPainter>

PictureBox::PictureBox(QWidget *parent) : QWidget(parent)
{}

QImage &PictureBox::image()
{
    // The image follows the box's size, keeping what was drawn.
    if (m_image.size() != size()) {
        QImage resized(size(), QImage::Format_RGB32);
        resized.fill(m_backColor);
        if (!m_image.isNull())
            QPainter(&resized).drawImage(0, 0, m_image);
        m_image = resized;
    }
    return m_image;
}

void PictureBox::imageChanged()
{
    update();
    emit drawn();
}

void PictureBox::clear()
{
    image().fill(m_backColor);
    imageChanged();
}

void PictureBox::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawImage(0, 0, image());
}
