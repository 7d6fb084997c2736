#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

// "Fehlerprotokoll": shows the report of a refused mailing until the user closes it.
class frmFehler : public QDialog {
    Q_OBJECT
public:
    frmFehler(const QString &report, QWidget *owner);

    QPlainTextEdit *txtFehler() const { return m_txtFehler; }
    QPushButton *cmdOK() const { return m_cmdOK; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    QPlainTextEdit *m_txtFehler;
    QPushButton *m_cmdOK;
};
