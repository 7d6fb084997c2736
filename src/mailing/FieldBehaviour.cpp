/*
 * Governs the main window's fields. The object installs itself as event filter on eight line edits
 * and on the message text. Entering a line edit sets the focus colour, and leaving it resets the
 * colour. Leaving the sender or reply field first checks the address. For the message text,
 * entering it selects all text, and leaving it shows or hides the text info. The text field's
 * change, mouse-release and key signals keep the caret line and line-length labels current.
 */
#include "mailing/FieldBehaviour.h"

#include "address/modEMailValidator.h"
#include "editor/modTextObjektInfo.h"
#include "mailing/MessagePage.h"
#include "mailing/SenderPage.h"
#include "mailing/ServerPage.h"
#include "mailing/frmMain.h"
#include "platform/PlainTextField.h"
#include "ui/Module1.h"

#include <QFocusEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>

FieldBehaviour::FieldBehaviour(frmMain *window) : QObject(window), m_window(window)
{
    const SenderPage *sender = window->senderPage();
    const ServerPage *server = window->serverPage();
    // Both address fields are also in m_highlighted, which is how the event filter sees them.
    m_addressFields = {sender->txtFrom(), sender->txtReply()};
    m_highlighted = {sender->txtFrom(),
                     sender->txtFromName(),
                     server->txtPassword(),
                     sender->txtReply(),
                     server->txtServer(),
                     server->txtPOPServer(),
                     window->messagePage()->txtSubject(),
                     server->txtUserName()};
    for (QLineEdit *field : m_highlighted)
        field->installEventFilter(this);

    MessagePage *message = window->messagePage();
    message->txtMsg()->installEventFilter(this);
    platform::TextField *text = message->messageField();
    connect(text, &platform::TextField::changed, this, &FieldBehaviour::updateTextInfo);
    connect(text, &platform::TextField::mouseReleased, this, &FieldBehaviour::updateTextInfo);
    connect(text, &platform::TextField::keyPressed, this, &FieldBehaviour::fitMessageToText);
}

bool FieldBehaviour::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::FocusIn && type != QEvent::FocusOut)
        return QObject::eventFilter(watched, event);
    // Switching to another program or opening a menu does not leave the field.
    const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
    // When the window is activated again or a popup closes, focus returns without the user having
    // left the field. Neither the highlight nor the address check runs then.
    if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
        return QObject::eventFilter(watched, event);

    // txtMsg is not a QLineEdit, so it is checked before the cast below.
    if (watched == m_window->messagePage()->txtMsg()) {
        if (type == QEvent::FocusIn)
            Module1::SelectAllText(m_window->messagePage()->txtMsg());
        else
            fitMessageToText();
    } else if (auto *field = qobject_cast<QLineEdit *>(watched)) {
        if (type == QEvent::FocusIn) {
            Module1::SetFocusColor(field);
        } else {
            // The address is checked before the colour is reset, so an invalid address is cleared
            // while the field still carries its highlight.
            if (m_addressFields.contains(field))
                leaveAddressField(field);
            Module1::ResetFocusColor(field);
        }
    }
    return QObject::eventFilter(watched, event);
}

void FieldBehaviour::leaveAddressField(QLineEdit *field)
{
    const QString address = field->text().trimmed();
    // An empty field is allowed, and a valid address is left as typed.
    if (address.isEmpty() || modEMailValidator::ValidateEMailAddress(address))
        return;
    field->clear();
    // The focus is on its way to another control; it comes back once that has settled.
    QTimer::singleShot(0, field, [field] { field->setFocus(Qt::OtherFocusReason); });
}

void FieldBehaviour::updateTextInfo()
{
    MessagePage *message = m_window->messagePage();
    const platform::TextField &text = *message->messageField();
    // Labels 1 and 3 show the caret's line number and that line's length. The other labels are not
    // touched here.
    message->lblTextInfo(1)->setText(
        QString::number(modTextObjektInfo::GetLineInfo(text, modTextObjektInfo::CaretLine)));
    message->lblTextInfo(3)->setText(
        QString::number(modTextObjektInfo::GetLineInfo(text, modTextObjektInfo::CaretLineLength)));
}

void FieldBehaviour::fitMessageToText()
{
    MessagePage *message = m_window->messagePage();
    // The info is shown only when the message holds more than whitespace.
    message->setTextInfoVisible(!message->txtMsg()->toPlainText().trimmed().isEmpty());
}
