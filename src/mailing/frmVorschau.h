#pragma once

#include "run/RunEngine.h"

#include <QDialog>

class QLabel;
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

signals:
    // "Testmail an mich": the mail shown here, to the sender's own address.
    void testMailRequested();

private:
    QLabel *m_lblVon;
    QLabel *m_lblAn;
    QLabel *m_lblBetreff;
    QTextBrowser *m_txtNachricht;
    QPlainTextEdit *m_txtTextteil;
    QListWidget *m_lstAnlagen;
    QPushButton *m_cmdTestmail;
};
