#pragma once

#include <QWidget>

class QLineEdit;
class QPushButton;

// Page "Absender": the sender's name, address and reply address, and the check whether large
// providers accept mail from that address.
class SenderPage : public QWidget {
    Q_OBJECT
public:
    explicit SenderPage(QWidget *parent = nullptr);

    QLineEdit *txtFromName() const { return m_txtFromName; }
    QLineEdit *txtFrom() const { return m_txtFrom; }
    QLineEdit *txtReply() const { return m_txtReply; }
    QPushButton *cmdAbsenderPruefen() const { return m_cmdAbsenderPruefen; }

private:
    QLineEdit *m_txtFromName;
    QLineEdit *m_txtFrom;
    QLineEdit *m_txtReply;
    QPushButton *m_cmdAbsenderPruefen;
};
