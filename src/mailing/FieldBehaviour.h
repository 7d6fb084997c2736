#pragma once

#include <QList>
#include <QObject>

class QLineEdit;
class frmMain;

// How the main window's fields behave while the user works in them: the focus highlight,
// the address check when the sender or reply field is left, and the line display under
// the message text.
class FieldBehaviour : public QObject {
    Q_OBJECT
public:
    explicit FieldBehaviour(frmMain *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void leaveAddressField(QLineEdit *field);
    void updateTextInfo();
    void fitMessageToText();

    frmMain *m_window;
    QList<QLineEdit *> m_highlighted;
    QList<QLineEdit *> m_addressFields;
};
