#pragma once

#include <QList>
#include <QSslCertificate>
#include <QString>

// Ports on which the mailbox protocols speak TLS from the start.
inline constexpr int kImplicitTlsImapPort = 993;
inline constexpr int kDefaultImapPort = 143;
inline constexpr int kDefaultPop3Port = 110;

// Where and how to log in to the sender's mailbox: the same choices as the SMTP and POP3 logins.
struct MailboxSettings {
    QString host;
    int port = 0; // 0: the protocol's default
    QString user;
    // Either a password or an OAuth2 access token (SASL OAUTHBEARER/XOAUTH2), not both.
    QString password;
    QString accessToken;
    // Connecting, and waiting for any progress once connected; a large message may take longer
    // as long as its bytes keep coming.
    int timeoutSeconds = 30;
    // Certificates trusted in addition to the system's store (a test's own server). The system
    // store stays in force; it is never replaced.
    QList<QSslCertificate> extraCaCertificates;
};
