#pragma once

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
namespace platform {
class TextField;
}

// The editor's search dialog, shown modally over it. Searches run on the editor's field
// and leave the dialog open; the search state lives in modNotepad.
class frmFindNotepad : public QDialog {
    Q_OBJECT
public:
    frmFindNotepad(platform::TextField &field, QWidget *owner);

    QLineEdit *txtFind() const { return m_txtFind; }
    QCheckBox *chkCase() const { return m_chkCase; }

private:
    void storeInput();

    platform::TextField &m_field;
    QLineEdit *m_txtFind;
    QRadioButton *m_optDirection[2];
    QCheckBox *m_chkCase;
    QPushButton *m_cmdFind;
    QPushButton *m_cmdCancel;
};
