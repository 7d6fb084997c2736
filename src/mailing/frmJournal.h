#pragma once

#include <QDialog>

class QPlainTextEdit;

// "Versandjournal": who got the mail of the last run, who was refused and who still waits.
class frmJournal : public QDialog {
    Q_OBJECT
public:
    frmJournal(const QString &text, QWidget *owner);

    QPlainTextEdit *txtJournal() const { return m_txtJournal; }

private:
    QPlainTextEdit *m_txtJournal;
};
