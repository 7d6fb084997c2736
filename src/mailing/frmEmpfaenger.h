#pragma once

#include <QDialog>
#include <QPersistentModelIndex>

class QLineEdit;
class QListWidget;
class QPushButton;

// Asks for one address to add to the recipient list, or for the new form of the entry
// being edited. OK checks the address and stays open while it is not valid.
class frmEmpfaenger : public QDialog {
    Q_OBJECT
public:
    // An empty edit text adds a new entry; otherwise the dialog edits the selected entry,
    // that one and no other, whatever is selected when OK is pressed.
    frmEmpfaenger(QListWidget *recipients, const QString &editText, QWidget *owner);

    QLineEdit *txtAdress() const { return m_txtAdress; }

protected:
    bool event(QEvent *event) override;

private:
    void acceptAddress();

    QListWidget *m_recipients;
    bool m_editing;
    QPersistentModelIndex m_entry;
    QLineEdit *m_txtAdress;
    QPushButton *m_okButton;
    QPushButton *m_cancelButton;
};
