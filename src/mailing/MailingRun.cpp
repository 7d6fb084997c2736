#include "mailing/MailingRun.h"

#include "mail/ServerAddress.h"
#include "mail/clsSendMail.h"
#include "mailing/AttachmentPage.h"
#include "mailing/MessagePage.h"
#include "mailing/OptionValues.h"
#include "mailing/OptionsPage.h"
#include "mailing/PictureBox.h"
#include "mailing/PreSendCheck.h"
#include "mailing/ProtocolPage.h"
#include "mailing/RecipientPage.h"
#include "mailing/SenderPage.h"
#include "mailing/ServerPage.h"
#include "mailing/frmMain.h"
#include "mailing/modProgressDeluxe.h"
#include "platform/MessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <cmath>

namespace {

const QString kDelimiter = QStringLiteral(";");

QStringList entries(const QListWidget *list)
{
    QStringList texts;
    texts.reserve(list->count());
    for (int i = 0; i < list->count(); ++i)
        texts << list->item(i)->text();
    return texts;
}

} // namespace

MailingRun::MailingRun(frmMain *window, clsSendMail *session) : QObject(window), m_window(window), m_session(session)
{
    connect(session, &clsSendMail::Status, this, &MailingRun::onStatus, Qt::DirectConnection);
    connect(session, &clsSendMail::Progress, this, &MailingRun::onProgress, Qt::DirectConnection);
    connect(session, &clsSendMail::SendSuccesful, this, &MailingRun::onSendSuccesful, Qt::DirectConnection);
    connect(session, &clsSendMail::SendFailed, this, &MailingRun::onSendFailed, Qt::DirectConnection);
}

void MailingRun::run()
{
    if (m_running || !PreSendCheck::CheckBeforeSend(*m_window))
        return;
    m_running = true;
    m_window->cmdSend()->setEnabled(false);
    m_window->protocolPage()->lstStatus()->clear();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    m_waitPointer = true;

    m_window->attachmentPage()->txtAttach()->setText(
        entries(m_window->attachmentPage()->lstAnlagen()).join(kDelimiter));
    assignSessionProperties();

    if (m_session->Connect()) {
        m_window->protocolPage()->lblProgress()->clear();
        m_paintedPercent = -1;
        if (m_window->optionsPage()->chkBCC()->isChecked())
            sendBatchesOfBlindCopies();
        else
            sendOnePerRecipient();
        m_window->picProgress()->clear();
    }

    m_session->Disconnect();
    m_window->protocolPage()->lblProgress()->clear();
    restorePointer();
    m_running = false;
    m_window->cmdSend()->setEnabled(true);
}

void MailingRun::assignSessionProperties()
{
    clsSendMail &session = *m_session;
    const SenderPage &sender = *m_window->senderPage();
    const ServerPage &server = *m_window->serverPage();
    const MessagePage &message = *m_window->messagePage();
    const OptionValues &options = *m_window->optionValues();

    session.setSMTPHostValidation(3);
    session.setEmailAddressValidation(1);
    session.setDelimiter(kDelimiter);
    // "host", "host:port" or "[IPv6]:port"; without a port the usual ports apply.
    const ServerAddress smtp = ServerAddress::parse(server.txtServer()->text());
    const ServerAddress pop3 = ServerAddress::parse(server.txtPOPServer()->text());
    session.setSMTPHost(smtp.host);
    session.setFrom(sender.txtFrom()->text());
    session.setFromDisplayName(sender.txtFromName()->text());
    session.setCcRecipient(QString());
    session.setCcDisplayName(QString());
    // Every mail carries a reply address: the sender's when no other is given.
    const QString reply = sender.txtReply()->text().trimmed();
    session.setReplyToAddress(reply.isEmpty() ? sender.txtFrom()->text().trimmed() : reply);
    session.setSubject(message.txtSubject()->text());
    session.setMessage(message.txtMsg()->toPlainText());
    session.setAttachment(m_window->attachmentPage()->txtAttach()->text().trimmed());
    session.setAsHTML(options.AsHTML());
    session.setContentBase(QString());
    session.setEncodeType(options.EncodeType());
    session.setPriority(options.Priority());
    session.setReceipt(options.Receipt());
    session.setUseAuthentication(options.UseAuthentication());
    session.setUsePopAuthentication(options.UsePopAuthentication());
    session.setUsername(server.txtUserName()->text());
    session.setPassword(server.txtPassword()->text());
    session.setPOP3Host(pop3.host);
    session.setPOP3Port(pop3.portOr(110));
    session.setConnectTimeout(10);
    session.setConnectRetry(5);
    session.setMessageTimeout(60);
    session.setPersistentSettings(true);
    session.setSMTPPort(smtp.portOr(25));
}

void MailingRun::sendOnePerRecipient()
{
    const QStringList recipients = entries(m_window->recipientPage()->lstEmpfaenger());
    const QString subject = m_window->messagePage()->txtSubject()->text().trimmed();
    for (int i = 0; i < recipients.size(); ++i) {
        // The address serves as its own display name.
        m_window->txtTo()->setText(recipients[i]);
        m_window->txtToName()->setText(recipients[i]);
        m_session->setRecipient(m_window->txtTo()->text().trimmed());
        m_session->setRecipientDisplayName(m_window->txtToName()->text().trimmed());
        m_session->setSubject(subject);
        m_session->setBccRecipient(QString());
        m_session->Send();
        paintProgress(i, int(recipients.size()));
        QCoreApplication::processEvents();
    }
}

void MailingRun::sendBatchesOfBlindCopies()
{
    const QStringList recipients = entries(m_window->recipientPage()->lstEmpfaenger());
    const int batch = qMax(1, m_window->optionsPage()->cboBCC()->currentText().toInt());
    const QString subject = m_window->messagePage()->txtSubject()->text();
    for (int first = 0; first < recipients.size(); first += batch) {
        m_window->txtBcc()->setText(recipients.mid(first, batch).join(kDelimiter));
        m_session->setRecipient(QString());
        m_session->setRecipientDisplayName(QStringLiteral("Newsletter"));
        m_session->setBccRecipient(m_window->txtBcc()->text());
        m_session->setSubject(subject);
        m_session->Send();
        paintProgress(first, int(recipients.size()));
        QCoreApplication::processEvents();
    }
}

void MailingRun::paintProgress(int done, int count)
{
    if (count < 2)
        return;
    // Halves go to the even neighbour.
    const auto percent = short(std::nearbyint(double(done) / (count - 1) * 100));
    // A long list shows the same percentage for many mails; the bar already shows it.
    if (percent == m_paintedPercent)
        return;
    m_paintedPercent = percent;
    modProgressDeluxe::PaintProgressBar(m_window->picProgress(), percent, Qt::black, QColor(128, 128, 128),
                                        m_window->palette().color(QPalette::Button));
}

void MailingRun::restorePointer()
{
    if (m_waitPointer)
        QApplication::restoreOverrideCursor();
    m_waitPointer = false;
}

void MailingRun::onStatus(const QString &status)
{
    m_window->protocolPage()->addStatus(status);
}

void MailingRun::onProgress(int percentComplete)
{
    m_window->protocolPage()->lblProgress()->setText(QString::number(percentComplete) + QStringLiteral("% erledigt"));
}

void MailingRun::onSendSuccesful()
{
    m_window->protocolPage()->lblProgress()->setText(QStringLiteral("100% erledigt"));
}

void MailingRun::onSendFailed(const QString &explanation)
{
    platform::showMessageBox(QStringLiteral("Der Versand der Mail wurde auf folgenden Gründen abgebrochen: \r\n\r\n") +
                                 explanation,
                             QStringLiteral("Fehler"), platform::BoxIcon::Error, platform::BoxButtons::Ok);
    m_window->protocolPage()->lblProgress()->clear();
    restorePointer();
    // A second run must not start inside this one: the run enables the button when it ends.
    if (!m_running)
        m_window->cmdSend()->setEnabled(true);
}
