#pragma once

#include <QWidget>

class QLineEdit;

// Page "Absender": the sender's name, address and reply address.
class SenderPage : public QWidget {
    Q_OBJECT
public:
    explicit SenderPage(QWidget *parent = nullptr);

    QLineEdit *txtFromName() const { return m_txtFromName; }
    QLineEdit *txtFrom() const { return m_txtFrom; }
    QLineEdit *txtReply() const { return m_txtReply; }

private:
    QLineEdit *m_txtFromName;
    QLineEdit *m_txtFrom;
    QLineEdit *m_txtReply;
};
