/*
 * Reads the receiving test host's state file into a JSON object and turns it into ports and
 * loopback mailbox settings. The static send() submits one mailing-style test mail through
 * clsSendMail and returns its Message-ID. The tests call read() once, in initTestCase, before
 * using port() or mailbox(); until then both see an empty object.
 */
#pragma once

#include "mail/clsSendMail.h"
#include "mailbox/ImapMailbox.h"
#include "mailbox/Pop3Mailbox.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>

// The receiving test host (servers/authhost.py) as its fixture describes it.
class AuthHost {
public:
    // False when the fixture is not running.
    bool read()
    {
        // The path is joined from the BREVANTO_SERVER_STATE macro by literal concatenation, so the
        // macro must expand to a string literal.
        QFile state(QStringLiteral(BREVANTO_SERVER_STATE "/authhost.json"));
        if (!state.open(QIODevice::ReadOnly))
            return false;
        // JSON that cannot be parsed gives an empty object, which the imap check below then
        // rejects.
        m_info = QJsonDocument::fromJson(state.readAll()).object();
        return m_info.contains(QStringLiteral("imap"));
    }
    // A service missing from the file yields port 0.
    int port(const QString &service) const { return m_info[service].toInt(); }

    MailboxSettings mailbox(const QString &address, const QString &protocol = QStringLiteral("imap")) const
    {
        MailboxSettings settings;
        settings.host = QStringLiteral("127.0.0.1");
        settings.port = port(protocol);
        settings.user = address;
        settings.password = m_info[QStringLiteral("password")].toString();
        return settings;
    }

    // Sends one mail to the sender's own mailbox as the mailing run does, with an unsubscribe
    // link; its Message-ID, or nothing with `failure` set.
    static QByteArray send(int port, const QString &address, QString &failure)
    {
        clsSendMail session;
        session.setSMTPHostValidation(0);
        session.setEmailAddressValidation(0);
        session.setSMTPHost(QStringLiteral("127.0.0.1"));
        session.setSMTPPort(port);
        session.setFrom(address);
        session.setFromDisplayName(QStringLiteral("Vorstand Frohsinn"));
        session.setRecipient(address);
        session.setSubject(QStringLiteral("[Test] Rundbrief Dezember"));
        session.setMessage(QStringLiteral("Liebe Mitglieder,\r\nwir laden zur Weihnachtsfeier ein.\r\nGrüße\r\n"));
        session.setListUnsubscribe(QStringLiteral("https://absender.example.org/abmelden?m=1"));
        const PreparedMailing mailing = session.PrepareMailing();
        MailRecipient recipient;
        recipient.to = MailRecipient::addresses({address});
        // A random 64-bit number written in base 36 makes the Message-ID new on each call, so the
        // read-back finds this mail and no earlier one.
        recipient.messageId = QStringLiteral("<selbsttest.%1@absender.example.org>")
                                  .arg(QRandomGenerator::global()->generate64(), 0, 36)
                                  .toLatin1();
        bool sent = false;
        QObject::connect(&session, &clsSendMail::SendSuccesful, [&sent] { sent = true; });
        QObject::connect(&session, &clsSendMail::SendFailed, [&failure](const QString &text) { failure += text; });
        if (session.Connect())
            session.Send(mailing, recipient);
        session.Disconnect();
        // The result depends on SendSuccesful having fired before this line. Without a connection
        // Send is skipped, and the empty result reports the failure.
        return sent ? recipient.messageId : QByteArray();
    }

private:
    QJsonObject m_info;
};
