#pragma once

#include "run/RunEngine.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTextBrowser;

// "Vorschau": one recipient's mail as it will go out, shown without sending anything until
// the user asks for a test mail to themselves.
class frmVorschau : public QDialog {
    Q_OBJECT
public:
    frmVorschau(const RunEngine::MailPreview &mail, QWidget *owner);

    QLabel *lblVon() const { return m_lblVon; }
    QLabel *lblAn() const { return m_lblAn; }
    QLabel *lblBetreff() const { return m_lblBetreff; }
    // The message: rendered when it is HTML, as plain text otherwise.
    QTextBrowser *txtNachricht() const { return m_txtNachricht; }
    // The text part of an HTML mail; hidden when it has none.
    QPlainTextEdit *txtTextteil() const { return m_txtTextteil; }
    QListWidget *lstAnlagen() const { return m_lstAnlagen; }
    QPushButton *cmdTestmail() const { return m_cmdTestmail; }
    QPushButton *cmdTestmailPruefen() const { return m_cmdTestmailPruefen; }
    // Where the checked test mail goes: the sender's own address unless the user names another
    // that arrives in the same mailbox.
    QLineEdit *txtPruefAdresse() const { return m_txtPruefAdresse; }

signals:
    // "Testmail an mich": the mail shown here, to the sender's own address.
    void testMailRequested();
    // "Testmail an mich und prüfen": the mail shown here, to `address`, then read back.
    void testMailCheckRequested(const QString &address);

private:
    QLabel *m_lblVon;
    QLabel *m_lblAn;
    QLabel *m_lblBetreff;
    QTextBrowser *m_txtNachricht;
    QPlainTextEdit *m_txtTextteil;
    QListWidget *m_lstAnlagen;
    QPushButton *m_cmdTestmail;
    QPushButton *m_cmdTestmailPruefen;
    QLineEdit *m_txtPruefAdresse;
};
