#pragma once

#include "address/RecipientTable.h"

#include <QDialog>
#include <QSet>
#include <QStringList>

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

// Takes the text on the clipboard, finds every e-mail address in it and hands the found
// addresses over to the recipient list; pieces that fail the address check go over marked.
// A table copied from a spreadsheet (addresses with fields) goes over row by row, fields and all.
class frmClipboard : public QDialog {
    Q_OBJECT
public:
    frmClipboard(QListWidget *recipients, QWidget *owner);

    // Fills the field from the clipboard (which is then emptied) and shows the dialog.
    void takeClipboardAndShow();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void updateFindButton();
    void findAddresses();
    void showTable(const recipients::RecipientTable &table);
    void appendFound(const QString &address);
    // Found addresses go into the list in batches, each time the window repaints.
    void showFound();
    void handOver();

    QListWidget *m_recipients;
    QPlainTextEdit *m_txtClipboard;
    QPushButton *m_cmdHolen;
    QPushButton *m_cmdAbbruch;
    QPushButton *m_okButton;
    QListWidget *m_lstAdressen;
    QCheckBox *m_chkDoppel;

    // What the found list holds, so ignoring duplicates costs no rescan per address.
    QSet<QString> m_found;
    QStringList m_notShown;
    bool m_foundHasDuplicates = false;
    bool m_scanning = false;
    bool m_closeRequested = false;
};
