#pragma once

#include "run/SendingLimits.h"

#include <QGroupBox>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The group "Versandlimits": what the provider lets the sender hand over per minute, hour and
// day, and recipients per mail. An empty field is no limit. The figures a large provider
// publishes fill empty fields when its server is entered, and stay editable. Beside them, how
// many connections the run opens at once: one unless chosen, never more than the provider of
// the server allows where it says.
class SendingLimitsBox : public QGroupBox {
    Q_OBJECT
public:
    explicit SendingLimitsBox(QWidget *parent = nullptr);

    QLineEdit *txtProMinute() const { return m_txtProMinute; }
    QLineEdit *txtProStunde() const { return m_txtProStunde; }
    QLineEdit *txtProTag() const { return m_txtProTag; }
    QLineEdit *txtProMail() const { return m_txtProMail; }
    QSpinBox *spnVerbindungen() const { return m_spnVerbindungen; }
    QLabel *lblAnbieter() const { return m_lblAnbieter; }
    QPushButton *cmdVorgaben() const { return m_cmdVorgaben; }

    SendingLimits limits() const;
    void setLimits(const SendingLimits &limits);
    enum class Fill { Never, IfEmpty, Always };
    // Names the provider of this server and what it publishes, and fills the fields with it.
    void offerPreset(const QString &smtpServer, Fill fill);

private:
    QLineEdit *m_txtProMinute;
    QLineEdit *m_txtProStunde;
    QLineEdit *m_txtProTag;
    QLineEdit *m_txtProMail;
    QSpinBox *m_spnVerbindungen;
    QLabel *m_lblAnbieter;
    QPushButton *m_cmdVorgaben;
    QString m_server;
};
