#include "mailing/PageWidgets.h"

#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

namespace PageWidgets {

void showPicture(QAbstractButton *button, const QString &name, const QIcon &picture, const QString &toolTip)
{
    button->setObjectName(name);
    button->setIcon(picture);
    button->setIconSize(QSize(24, 24));
    button->setFixedSize(34, 34);
    button->setToolTip(toolTip);
}

QPushButton *pictureButton(const QString &name, const QIcon &picture, const QString &toolTip, QWidget *parent)
{
    auto *button = new QPushButton(parent);
    showPicture(button, name, picture, toolTip);
    return button;
}

QIcon symbolIcon(const QString &symbol)
{
    QPixmap pixmap(48, 48);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QFont font = QApplication::font();
    font.setPixelSize(symbol.size() > 1 ? 18 : 38);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(QColor(40, 70, 120));
    painter.drawText(pixmap.rect(), Qt::AlignCenter, symbol);
    return QIcon(pixmap);
}

QIcon standardIcon(QStyle::StandardPixmap which)
{
    return QApplication::style()->standardIcon(which);
}

QPushButton *captionButton(const QString &name, const QString &caption, const QString &toolTip, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(name);
    button->setToolTip(toolTip);
    return button;
}

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

QLineEdit *textBox(const QString &name, const QString &toolTip, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setToolTip(toolTip);
    return field;
}

} // namespace PageWidgets
