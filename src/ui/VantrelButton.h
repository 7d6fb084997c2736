#pragma once

#include <QAbstractButton>

// A flat picture button: no edge at rest, a light colour while the pointer is over it and a
// darker one while it is pressed. Plays "over.wav" and "click.wav" from the "resources"
// folder of the program's folder when they exist.
class VantrelButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit VantrelButton(QWidget *parent = nullptr);

    QSize sizeHint() const override;
    bool isHovered() const { return m_hovered; }

    // The background for the present state: rest, pointer over it, pressed.
    QColor backgroundColor() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    bool m_hovered = false;
};
