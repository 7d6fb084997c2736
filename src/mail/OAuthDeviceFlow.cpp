#include "mail/OAuthDeviceFlow.h"

#include "mail/OAuthHttp.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrlQuery>

OAuthDeviceFlow::OAuthDeviceFlow(OAuthProvider provider, QObject *parent)
    : QObject(parent), m_provider(std::move(provider))
{}

void OAuthDeviceFlow::cancel()
{
    m_cancelled = true;
    if (m_wait)
        m_wait->quit();
}

bool OAuthDeviceFlow::waitSeconds(int seconds)
{
    QEventLoop loop;
    m_wait = &loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    if (!m_cancelled)
        loop.exec();
    return !m_cancelled;
}

OAuthGrant OAuthDeviceFlow::run()
{
    OAuthGrant grant;
    m_cancelled = false;
    QUrlQuery request;
    request.addQueryItem(QStringLiteral("client_id"), m_provider.clientId.trimmed());
    request.addQueryItem(QStringLiteral("scope"), m_provider.scope);
    const OAuthHttp::Answer code = OAuthHttp::postForm(m_network, QUrl(m_provider.deviceUrl), request);
    const QString deviceCode = code.json.value(QLatin1String("device_code")).toString();
    if (!code.networkError.isEmpty() || code.httpStatus != 200 || deviceCode.isEmpty()) {
        grant.error = code.networkError.isEmpty() ? OAuthHttp::explainError(code.json) : code.networkError;
        return grant;
    }
    // Google names it "verification_url".
    QString uri = code.json.value(QLatin1String("verification_uri")).toString();
    if (uri.isEmpty())
        uri = code.json.value(QLatin1String("verification_url")).toString();
    int interval = std::max(1, code.json.value(QLatin1String("interval")).toInt(5));
    const int lifetime = code.json.value(QLatin1String("expires_in")).toInt(900);
    const QDeadlineTimer expiry(qint64(lifetime) * 1000);
    emit codeReady(code.json.value(QLatin1String("user_code")).toString(), QUrl(uri),
                   QUrl(code.json.value(QLatin1String("verification_uri_complete")).toString()));

    QUrlQuery poll;
    poll.addQueryItem(QStringLiteral("grant_type"), QStringLiteral("urn:ietf:params:oauth:grant-type:device_code"));
    poll.addQueryItem(QStringLiteral("device_code"), deviceCode);
    poll.addQueryItem(QStringLiteral("client_id"), m_provider.clientId.trimmed());
    for (;;) {
        if (!waitSeconds(interval)) {
            grant.error = QStringLiteral("Die Anmeldung wurde abgebrochen.");
            return grant;
        }
        if (expiry.hasExpired()) {
            grant.error = OAuthHttp::explainError({{QStringLiteral("error"), QStringLiteral("expired_token")}});
            return grant;
        }
        const OAuthHttp::Answer answer = OAuthHttp::postForm(m_network, QUrl(m_provider.tokenUrl), poll);
        if (!answer.networkError.isEmpty()) {
            grant.error = answer.networkError;
            return grant;
        }
        const QString error = answer.json.value(QLatin1String("error")).toString();
        if (answer.httpStatus == 200 && error.isEmpty()) {
            grant.accessToken = answer.json.value(QLatin1String("access_token")).toString();
            grant.refreshToken = answer.json.value(QLatin1String("refresh_token")).toString();
            grant.expiresIn = answer.json.value(QLatin1String("expires_in")).toVariant().toInt();
            if (grant.accessToken.isEmpty())
                grant.error = QStringLiteral("Der Anbieter hat kein Zugangstoken geschickt.");
            return grant;
        }
        if (error == QLatin1String("authorization_pending"))
            continue;
        if (error == QLatin1String("slow_down")) {
            interval += 5; // RFC 8628 3.5
            continue;
        }
        grant.error = OAuthHttp::explainError(answer.json);
        return grant;
    }
}
