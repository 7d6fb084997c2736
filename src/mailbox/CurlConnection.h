#pragma once

#include "MailboxSettings.h"

#include <QByteArray>
#include <QString>

typedef void CURL;

// One libcurl handle for one mailbox: the connection and login stay open across requests.
// TLS: implicit on the protocol's TLS port; otherwise the server is asked first and, when it
// offers STARTTLS/STLS, TLS is required, so a refused upgrade ends the login instead of sending
// the password in the clear. Certificates are checked against the system's store.
class CurlConnection {
public:
    struct Protocol {
        const char *name;      // "IMAP", "POP3": for messages
        const char *scheme;    // "imap"
        const char *tlsScheme; // "imaps"
        int defaultPort;
        int implicitTlsPort;
        const char *capabilityRequest; // the command that lists what the server offers
        const char *tlsCapability;     // the word that offers the upgrade to TLS
    };

    CurlConnection(const Protocol &protocol, const MailboxSettings &settings);
    ~CurlConnection();
    CurlConnection(const CurlConnection &) = delete;
    CurlConnection &operator=(const CurlConnection &) = delete;

    // Runs `command` (a custom request; empty: the URL's own request) on `path`. The data part
    // of the reply goes to `body`, every reply line of the conversation as received to `lines`.
    // expectBody false: the command has a one-line reply (POP3). False with errorText() set on
    // any failure.
    bool request(const QString &path, const QByteArray &command, QByteArray *body, QByteArray *lines = nullptr,
                 bool expectBody = true);
    QString errorText() const { return m_error; }
    // Whether the last request had to connect (and log in) anew.
    bool madeNewConnection() const { return m_newConnection; }
    // "(host:port)", for the messages of the mailbox classes.
    QString serverName() const;
    void setError(const QString &text) { m_error = text; }

private:
    bool prepare();
    bool serverOffersTls(bool &offered);
    void applyCommonOptions(CURL *handle) const;
    QString describeFailure(int code, const char *detail, const QByteArray &lines) const;

    const Protocol &m_protocol;
    MailboxSettings m_settings;
    int m_port;
    CURL *m_handle = nullptr;
    bool m_requireTls = false;
    bool m_newConnection = false;
    QString m_error;
};
