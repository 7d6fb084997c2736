#pragma once

#include <QString>
#include <QStyle>

class QAbstractButton;
class QIcon;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

// Small builders for the controls the main window's pages share.
namespace PageWidgets {

// Gives a button its name, picture and tooltip and the size of the page's picture buttons.
void showPicture(QAbstractButton *button, const QString &name, const QIcon &picture, const QString &toolTip);
// A button that shows only a picture.
QPushButton *pictureButton(const QString &name, const QIcon &picture, const QString &toolTip, QWidget *parent);
// A picture drawn from a symbol character, for buttons the style has no picture for.
QIcon symbolIcon(const QString &symbol);
QIcon standardIcon(QStyle::StandardPixmap which);

QPushButton *captionButton(const QString &name, const QString &caption, const QString &toolTip, QWidget *parent);
QLabel *boldLabel(const QString &text, QWidget *parent);
QLineEdit *textBox(const QString &name, const QString &toolTip, QWidget *parent);

} // namespace PageWidgets
