/*
 * Wraps one reusable libcurl easy handle for an IMAP or POP3 mailbox. request() checks the command
 * and host, and prepare() builds the handle on first use. The options set there and in
 * applyCommonOptions() stay on the handle, so later requests reuse its connection and login.
 * Before the first handle on a non-TLS port, serverOffersTls() opens a separate probe without
 * credentials to decide whether TLS must be demanded. Replies are collected by appendTo into
 * caller buffers, and describeFailure() turns each libcurl failure into a German message naming
 * the server, kept in m_error.
 */
#include "CurlConnection.h"

#include <curl/curl.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <QUrl>
#include <mutex>

namespace {

// libcurl's global setup must run before the first handle is made, and only once per process;
// call_once also covers two connections being built at the same time on different threads.
void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Serves as both the write and the header callback: it appends each chunk to the QByteArray given
// as WRITEDATA or HEADERDATA. Returning the full size*count tells libcurl the chunk was taken.
size_t appendTo(char *data, size_t size, size_t count, void *target)
{
    static_cast<QByteArray *>(target)->append(data, qsizetype(size * count));
    return size * count;
}

// Adds the extra certificates to the store libcurl has already filled from the system's.
CURLcode addExtraCertificates(CURL *, void *sslContext, void *certificates)
{
    X509_STORE *store = SSL_CTX_get_cert_store(static_cast<SSL_CTX *>(sslContext));
    for (const QSslCertificate &certificate : *static_cast<const QList<QSslCertificate> *>(certificates)) {
        const QByteArray der = certificate.toDer();
        const auto *bytes = reinterpret_cast<const unsigned char *>(der.constData());
        // d2i_X509 advances the pointer it gets, which is why `bytes` is a separate copy. A
        // certificate that does not parse stops the handshake with CURLE_SSL_CERTPROBLEM, which
        // describeFailure reports as an untrusted certificate.
        X509 *x509 = d2i_X509(nullptr, &bytes, long(der.size()));
        if (!x509)
            return CURLE_SSL_CERTPROBLEM;
        X509_STORE_add_cert(store, x509); // a certificate already there is no failure
        X509_free(x509);
    }
    return CURLE_OK;
}

// The last reply line received: what a server said when it refused a command.
QString lastLine(const QByteArray &lines)
{
    // The outer trimmed() drops the final line ending, so the last piece is the last real line;
    // the inner trimmed() removes the '\r' of CRLF. Empty input gives one empty piece and so an
    // empty string.
    const QList<QByteArray> all = lines.trimmed().split('\n');
    return all.isEmpty() ? QString() : QString::fromUtf8(all.last().trimmed());
}

} // namespace

// A port of 0 or less in the settings falls back to the protocol's default, e.g. IMAP with port 0
// uses kDefaultImapPort.
CurlConnection::CurlConnection(const Protocol &protocol, const MailboxSettings &settings)
    : m_protocol(protocol), m_settings(settings),
      m_port(settings.port > 0 ? settings.port : protocol.defaultPort)
{
    initCurlOnce();
}

CurlConnection::~CurlConnection()
{
    // A handle exists only after prepare() got past its checks.
    if (m_handle)
        curl_easy_cleanup(m_handle);
}

QString CurlConnection::serverName() const
{
    // An IPv6 literal contains ':' and is bracketed so the port stays apart, e.g. host ::1 with
    // port 993 gives "([::1]:993)".
    const QString host = m_settings.host.contains(QLatin1Char(':')) ? QLatin1Char('[') + m_settings.host + QLatin1Char(']')
                                                                    : m_settings.host;
    return QStringLiteral("(%1:%2)").arg(host).arg(m_port);
}

void CurlConnection::applyCommonOptions(CURL *handle) const
{
    // Keeps libcurl from using signals for its timeouts, leaving the process's signal handling
    // alone.
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    // Only the protocol's plain and TLS schemes are allowed, so libcurl refuses a URL with any
    // other scheme.
    const QByteArray protocols = QByteArray(m_protocol.scheme) + ',' + m_protocol.tlsScheme;
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, protocols.constData());
    // One value, at least one second, limits connecting, each server response and stalls: below 1
    // byte per second for that long aborts the transfer. For example, timeoutSeconds 0 becomes 1.
    const long seconds = qMax(1, m_settings.timeoutSeconds);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT, seconds);
    curl_easy_setopt(handle, CURLOPT_SERVER_RESPONSE_TIMEOUT, seconds);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(handle, CURLOPT_LOW_SPEED_TIME, seconds);
    // Reply lines longer than half the buffer are cut by libcurl; the largest buffer keeps long
    // lines whole, and a cut one is caught where the reply is read.
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, long(CURL_MAX_READ_SIZE));
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, appendTo);
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, appendTo);
    // The callback is installed only when extra certificates are configured. The pointer refers to
    // the member copy of the settings, which lives as long as this object and so as long as the
    // handle.
    if (!m_settings.extraCaCertificates.isEmpty()) {
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_FUNCTION, addExtraCertificates);
        curl_easy_setopt(handle, CURLOPT_SSL_CTX_DATA, &m_settings.extraCaCertificates);
    }
}

bool CurlConnection::serverOffersTls(bool &offered)
{
    // A connection of its own without credentials: libcurl stops after the greeting and the
    // capability list, before any login.
    CURL *probe = curl_easy_init();
    applyCommonOptions(probe);
    QUrl url;
    url.setScheme(QLatin1String(m_protocol.scheme));
    url.setHost(m_settings.host);
    url.setPort(m_port);
    const QByteArray encoded = url.toEncoded();
    QByteArray lines, body;
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(probe, CURLOPT_URL, encoded.constData());
    // The probe stays in plain text and carries no user name or password, so nothing secret is
    // sent before TLS is decided.
    curl_easy_setopt(probe, CURLOPT_USE_SSL, long(CURLUSESSL_NONE));
    curl_easy_setopt(probe, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(probe, CURLOPT_HEADERDATA, &lines);
    curl_easy_setopt(probe, CURLOPT_WRITEDATA, &body);
    curl_easy_setopt(probe, CURLOPT_ERRORBUFFER, detail);
    const CURLcode code = curl_easy_perform(probe);
    curl_easy_setopt(probe, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_cleanup(probe);
    // A failed probe sets m_error and leaves no handle, so the next request probes again.
    if (code != CURLE_OK) {
        m_error = describeFailure(code, detail, lines);
        return false;
    }
    offered = false;
    // Example: the IMAP line "* OK [CAPABILITY IMAP4rev1 STARTTLS] ready" has its brackets turned
    // into spaces and yields both STARTTLS and CAPABILITY. The POP3 CAPA line "STLS" is a single
    // word. A line such as "* OK STARTTLS later" has neither and is ignored.
    for (const QByteArray &line : lines.split('\n')) {
        // IMAP: an untagged CAPABILITY list (also in the greeting); POP3: one CAPA line per word.
        const QList<QByteArray> words = line.trimmed().toUpper().replace('[', ' ').replace(']', ' ').split(' ');
        if (words.contains(QByteArray(m_protocol.tlsCapability)) &&
            (words.size() == 1 || words.contains("CAPABILITY")))
            offered = true;
    }
    return true;
}

bool CurlConnection::prepare()
{
    if (m_handle)
        return true;
    // On the implicit-TLS port, request() already picks the TLS scheme, so there is no probe and
    // m_requireTls stays false.
    const bool implicitTls = m_port == m_protocol.implicitTlsPort;
    bool offered = false;
    if (!implicitTls && !serverOffersTls(offered))
        return false;
    m_requireTls = offered;
    m_handle = curl_easy_init();
    applyCommonOptions(m_handle);
    // CURLUSESSL_ALL makes libcurl fail with CURLE_USE_SSL_FAILED rather than continue in plain
    // text when the offered upgrade does not happen.
    curl_easy_setopt(m_handle, CURLOPT_USE_SSL, long(m_requireTls ? CURLUSESSL_ALL : CURLUSESSL_NONE));
    // libcurl copies string options, so the temporary toUtf8() buffers may end with each
    // statement.
    curl_easy_setopt(m_handle, CURLOPT_USERNAME, m_settings.user.toUtf8().constData());
    // An access token switches the login to XOAUTH2 instead of the password; describeFailure words
    // a refused login to match.
    if (m_settings.accessToken.isEmpty())
        curl_easy_setopt(m_handle, CURLOPT_PASSWORD, m_settings.password.toUtf8().constData());
    else
        curl_easy_setopt(m_handle, CURLOPT_XOAUTH2_BEARER, m_settings.accessToken.toUtf8().constData());
    return true;
}

bool CurlConnection::request(const QString &path, const QByteArray &command, QByteArray *body, QByteArray *lines,
                             bool expectBody)
{
    m_error.clear();
    // A CR or LF would let the text carry a further command line to the server, so such commands
    // are refused before anything is sent.
    if (command.contains('\r') || command.contains('\n')) {
        m_error = QStringLiteral("Ungültiger Befehl an den %1-Server %2.").arg(QLatin1String(m_protocol.name), serverName());
        return false;
    }
    QUrl url;
    url.setScheme(QLatin1String(m_port == m_protocol.implicitTlsPort ? m_protocol.tlsScheme : m_protocol.scheme));
    // StrictMode leaves a malformed host invalid instead of repairing it, so the check below
    // rejects it without any network traffic.
    url.setHost(m_settings.host, QUrl::StrictMode);
    url.setPort(m_port);
    url.setPath(path);
    if (m_settings.host.isEmpty() || !url.isValid() || url.host().isEmpty()) {
        m_error = QStringLiteral("Ungültiger Name des %1-Servers %2.").arg(QLatin1String(m_protocol.name), serverName());
        return false;
    }
    // Returns at once when the handle exists; only the first request probes, connects and logs in.
    if (!prepare())
        return false;
    // Without caller buffers, replies go to locals dropped on return. Both targets are cleared, so
    // each call returns only this request's output.
    QByteArray ownBody, ownLines;
    QByteArray *bodyTarget = body ? body : &ownBody;
    QByteArray *linesTarget = lines ? lines : &ownLines;
    bodyTarget->clear();
    linesTarget->clear();
    const QByteArray encoded = url.toEncoded();
    char detail[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(m_handle, CURLOPT_URL, encoded.constData());
    curl_easy_setopt(m_handle, CURLOPT_CUSTOMREQUEST, command.isEmpty() ? nullptr : command.constData());
    // NOBODY is used for commands with a one-line reply, so libcurl does not wait for a data part.
    curl_easy_setopt(m_handle, CURLOPT_NOBODY, expectBody ? 0L : 1L);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, bodyTarget);
    curl_easy_setopt(m_handle, CURLOPT_HEADERDATA, linesTarget);
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, detail);
    const CURLcode code = curl_easy_perform(m_handle);
    // The error buffer is a local array, so the handle must forget it before this function
    // returns. The custom command is reset so that a later request without one uses the URL's own
    // request.
    curl_easy_setopt(m_handle, CURLOPT_ERRORBUFFER, nullptr);
    curl_easy_setopt(m_handle, CURLOPT_CUSTOMREQUEST, nullptr);
    // CURLINFO_NUM_CONNECTS is 0 when the kept connection was reused and above 0 after a
    // reconnect. ImapMailbox uses this to notice that its read-only selection was lost.
    long connects = 0;
    curl_easy_getinfo(m_handle, CURLINFO_NUM_CONNECTS, &connects);
    m_newConnection = connects > 0;
    if (code != CURLE_OK) {
        // The reply lines gathered before the failure are passed on; CURLE_QUOTE_ERROR quotes the
        // last of them.
        m_error = describeFailure(code, detail, *linesTarget);
        return false;
    }
    return true;
}

QString CurlConnection::describeFailure(int code, const char *detail, const QByteArray &lines) const
{
    const QString server = QLatin1String(m_protocol.name);
    const QString where = serverName();
    // libcurl's detail text is preferred; an empty error buffer falls back to the generic text for
    // the code.
    const QString why = QString::fromUtf8(*detail ? detail : curl_easy_strerror(CURLcode(code)));
    switch (code) {
    case CURLE_COULDNT_RESOLVE_HOST:
        return QStringLiteral("Der Name des %1-Servers ist unbekannt %2.").arg(server, where);
    case CURLE_COULDNT_CONNECT:
        return QStringLiteral("Keine Verbindung zum %1-Server %2: %3").arg(server, where, why);
    case CURLE_OPERATION_TIMEDOUT:
        return QStringLiteral("Zeitüberschreitung: Der %1-Server antwortet nicht %2.").arg(server, where);
    case CURLE_LOGIN_DENIED:
        return m_settings.accessToken.isEmpty()
                   ? QStringLiteral("Der %1-Server hat die Anmeldung abgelehnt %2. Bitte Benutzername und Passwort "
                                    "prüfen.")
                         .arg(server, where)
                   : QStringLiteral("Der %1-Server hat die Anmeldung mit OAuth2 abgelehnt %2.").arg(server, where);
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
    case CURLE_SSL_CERTPROBLEM:
        return QStringLiteral("Das Zertifikat des %1-Servers ist nicht vertrauenswürdig %2: %3").arg(server, where, why);
    // This code can only arise with CURLUSESSL_ALL, which prepare() sets only when the probe saw
    // the upgrade offered.
    case CURLE_USE_SSL_FAILED:
        return QStringLiteral("Der %1-Server bietet die verschlüsselte Verbindung an, hat sie dann aber abgelehnt %2; "
                              "ohne sie wird das Passwort nicht gesendet.")
            .arg(server, where);
    case CURLE_SSL_CONNECT_ERROR:
        return QStringLiteral("Die verschlüsselte Verbindung zum %1-Server ist fehlgeschlagen %2: %3").arg(server, where, why);
    // For a refused custom command, the message quotes the server's last reply line instead of
    // libcurl's text.
    case CURLE_QUOTE_ERROR:
        return QStringLiteral("Der %1-Server hat den Befehl abgelehnt %2: %3").arg(server, where, lastLine(lines));
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return QStringLiteral("Die Nachricht ist nicht mehr im Postfach auf dem %1-Server %2.").arg(server, where);
    case CURLE_WEIRD_SERVER_REPLY:
        return QStringLiteral("Die Antwort des %1-Servers ist nicht lesbar %2: %3").arg(server, where, why);
    case CURLE_RECV_ERROR:
    case CURLE_SEND_ERROR:
    case CURLE_GOT_NOTHING:
    case CURLE_PARTIAL_FILE:
        return QStringLiteral("Die Verbindung zum %1-Server wurde unterbrochen %2: %3").arg(server, where, why);
    // Any code not listed here gets the general reading error with libcurl's text.
    default:
        return QStringLiteral("Fehler beim Lesen des Postfachs auf dem %1-Server %2: %3").arg(server, where, why);
    }
}
