#pragma once

#include <QList>
#include <QPair>
#include <QStringList>
#include <QTcpServer>
#include <QTcpSocket>

// An SMTP server on 127.0.0.1 and a free port that answers each command line by the first
// rule whose command it starts with ("EHLO", "AUTH"); other commands get "250 OK", QUIT ends
// the connection. It serves replies a real server gives only when set up for them.
class ScriptedSmtp : public QObject {
public:
    ScriptedSmtp(std::initializer_list<QPair<QByteArray, QByteArray>> rules) : m_rules(rules)
    {
        if (!m_server.listen(QHostAddress::LocalHost))
            qFatal("the scripted SMTP server cannot listen");
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *client = m_server.nextPendingConnection()) {
                connect(client, &QTcpSocket::readyRead, client, [this, client] { answer(client); });
                connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
                client->write("220 scripted ESMTP\r\n");
            }
        });
    }

    quint16 port() const { return m_server.serverPort(); }
    QString address() const { return QStringLiteral("127.0.0.1:%1").arg(port()); }
    // Every command line received, in order.
    const QStringList &commands() const { return m_commands; }

private:
    void answer(QTcpSocket *client)
    {
        while (client->canReadLine()) {
            const QByteArray line = client->readLine().trimmed();
            m_commands.append(QString::fromLatin1(line));
            if (line.toUpper() == "QUIT") {
                client->write("221 bye\r\n");
                client->disconnectFromHost();
                return;
            }
            QByteArray reply = "250 OK";
            for (const auto &[command, scripted] : std::as_const(m_rules)) {
                if (line.toUpper().startsWith(command)) {
                    reply = scripted;
                    break;
                }
            }
            client->write(reply + "\r\n");
        }
    }

    QTcpServer m_server;
    QList<QPair<QByteArray, QByteArray>> m_rules;
    QStringList m_commands;
};
