#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// A drawing surface that keeps what was drawn on it as its image and repaints from it.
class PictureBox : public QWidget {
    Q_OBJECT
public:
    explicit PictureBox(QWidget *parent = nullptr);

    void setBackColor(const QColor &colour) { m_backColor = colour; }
    QColor foreColor() const { return m_foreColor; }
    void setForeColor(const QColor &colour) { m_foreColor = colour; }

    // The kept image, as large as the box. Call imageChanged() after drawing on it.
    QImage &image();
    const QImage &image() const { return m_image; }
    void imageChanged();

    // Fills the image with the background colour.
    void clear();

signals:
    void drawn();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QImage m_image;
    QColor m_backColor = Qt::white;
    QColor m_foreColor = Qt::black;
};
