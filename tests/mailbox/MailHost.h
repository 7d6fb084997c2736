#pragma once

#include "TestEnvironment.h"
#include "mailbox/MailboxSettings.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QStringList>
#include <QTemporaryDir>

// The mail host fixture (tests/servers/mailhost.py): its state and its helpers, which put
// messages into a mailbox, submit them over SMTP and look at the maildirs.
class MailHost {
public:
    // Empty when the fixture did not run.
    static QJsonObject state()
    {
        QFile file(QStringLiteral(BREVANTO_SERVER_STATE "/mailhost.json"));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(file.readAll()).object();
    }

    explicit MailHost(const QJsonObject &state) : m_state(state) {}

    QString address(const char *user) const { return QLatin1String(user) + QStringLiteral("@verein.example.com"); }
    int port(const char *key) const { return m_state[QLatin1String(key)].toInt(); }
    QString password() const { return m_state["password"].toString(); }

    // Logs in as `user` on `portKey` ("imap", "plain_pop3", …, or a number as text), trusting
    // the fixture's certificate when `trusted`.
    MailboxSettings settings(const char *user, const QString &host, int port, bool trusted = true) const
    {
        MailboxSettings settings;
        settings.host = host;
        settings.port = port;
        settings.user = address(user);
        settings.password = m_state["password"].toString();
        settings.timeoutSeconds = 10;
        if (trusted)
            settings.extraCaCertificates = QSslCertificate::fromPath(m_state["cert"].toString());
        return settings;
    }
    MailboxSettings settings(const char *user, const char *portKey, bool trusted = true) const
    {
        return settings(user, QStringLiteral("127.0.0.1"), m_state[QLatin1String(portKey)].toInt(), trusted);
    }

    // Runs a helper of mailhost.py; false when it fails.
    bool helper(const QString &action, const QStringList &arguments, QByteArray *output = nullptr) const
    {
        return testing::runPython(QStringList{testing::testsDir() + QStringLiteral("/servers/mailhost.py"), action,
                                              QStringLiteral(BREVANTO_SERVER_STATE)} +
                                      arguments,
                                  output) == 0;
    }
    bool send(const char *user, const QString &recipient, const QString &file) const
    {
        return helper(QStringLiteral("send"), {address(user), recipient, file});
    }
    bool drop(const char *user, const QStringList &files) const
    {
        return helper(QStringLiteral("drop"), QStringList{address(user)} + files);
    }
    bool waitFor(const char *user, int count) const
    {
        return helper(QStringLiteral("wait"), {address(user), QString::number(count), QStringLiteral("90")});
    }
    // How many messages the folder holds on disk; -1 when that cannot be found out.
    int count(const char *user, const QString &folder = {}) const
    {
        QByteArray output;
        QStringList arguments{address(user)};
        if (!folder.isEmpty())
            arguments << folder;
        if (!helper(QStringLiteral("count"), arguments, &output))
            return -1;
        bool ok = false;
        const int number = output.trimmed().toInt(&ok);
        return ok ? number : -1;
    }
    int unseen(const char *user) const
    {
        QByteArray output;
        return helper(QStringLiteral("unseen"), {address(user)}, &output) ? output.trimmed().toInt() : -1;
    }
    // The INBOX's message files as Dovecot keeps them, with the CR LF line ends both
    // protocols send them with.
    QList<QByteArray> storedMessages(const char *user) const
    {
        QList<QByteArray> messages;
        const QTemporaryDir scratch;
        if (!helper(QStringLiteral("copy"), {address(user), scratch.path()}))
            return messages;
        const QDir dir(scratch.path());
        for (const QString &name : dir.entryList(QDir::Files)) {
            QFile file(dir.filePath(name));
            if (file.open(QIODevice::ReadOnly))
                messages.append(file.readAll().replace("\r\n", "\n").replace("\n", "\r\n"));
        }
        return messages;
    }

private:
    QJsonObject m_state;
};

#define REQUIRE_MAILHOST(variable)                                                                                     \
    const QJsonObject variable##State = MailHost::state();                                                             \
    if (variable##State.isEmpty())                                                                                     \
        QFAIL("the mail host fixture is not running: run this test through ctest (fixture server_mailhost)");          \
    const MailHost variable(variable##State);
