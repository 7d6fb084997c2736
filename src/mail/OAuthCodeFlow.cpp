#include "mail/OAuthCodeFlow.h"

#include "mail/OAuthHttp.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QOAuthHttpServerReplyHandler>
#include <QRandomGenerator>
#include <QTimer>

namespace OAuthCodeFlow {

Pkce Pkce::make()
{
    QByteArray random(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(random.data()), random.size() / 4);
    const auto base64url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    Pkce pkce;
    pkce.verifier = random.toBase64(base64url);
    pkce.challenge = QCryptographicHash::hash(pkce.verifier, QCryptographicHash::Sha256).toBase64(base64url);
    return pkce;
}

OAuthGrant login(const OAuthProvider &provider, const Browser &openBrowser, int timeoutSeconds, const Started &started)
{
    OAuthGrant grant;
    QNetworkAccessManager network;
    QOAuth2AuthorizationCodeFlow flow;
    flow.setNetworkAccessManager(&network);
    auto *redirect = new QOAuthHttpServerReplyHandler(QHostAddress::LocalHost, 0, &flow);
    if (!redirect->isListening()) {
        grant.error = QStringLiteral("Die Anmeldung kann die Antwort des Browsers nicht empfangen: kein freier Port.");
        return grant;
    }
    redirect->setCallbackText(
        QStringLiteral("Die Anmeldung ist bei Brevanto angekommen. Sie können dieses Fenster schließen."));
    flow.setReplyHandler(redirect);
    flow.setAuthorizationUrl(QUrl(provider.authorizationUrl));
    flow.setAccessTokenUrl(QUrl(provider.tokenUrl));
    flow.setClientIdentifier(provider.clientId.trimmed());
    flow.setScope(provider.scope);
    // Qt 6.4 has no PKCE of its own.
    const Pkce pkce = Pkce::make();
    flow.setModifyParametersFunction([&pkce](QAbstractOAuth::Stage stage, QMultiMap<QString, QVariant> *parameters) {
        if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
            parameters->insert(QStringLiteral("code_challenge"), pkce.challenge);
            parameters->insert(QStringLiteral("code_challenge_method"), QStringLiteral("S256"));
        } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
            parameters->insert(QStringLiteral("code_verifier"), pkce.verifier);
        }
    });

    QEventLoop loop;
    QObject::connect(&flow, &QAbstractOAuth::authorizeWithBrowser, &loop, [&](const QUrl &url) {
        if (!openBrowser(url)) {
            grant.error = QStringLiteral("Der Browser für die Anmeldung konnte nicht geöffnet werden.");
            loop.quit();
        } else if (started) {
            started([&] {
                grant.error = QStringLiteral("Die Anmeldung wurde abgebrochen.");
                loop.quit();
            });
        }
    });
    QObject::connect(&flow, &QAbstractOAuth2::error, &loop,
                     [&](const QString &error, const QString &description, const QUrl &) {
                         grant.error = OAuthHttp::explainError(
                             {{QStringLiteral("error"), error}, {QStringLiteral("error_description"), description}});
                         loop.quit();
                     });
    // Qt reports a refused token request only as a warning: the answer is read here.
    QObject::connect(&network, &QNetworkAccessManager::finished, &loop, [&](QNetworkReply *reply) {
        if (reply->url().adjusted(QUrl::RemoveQuery) != QUrl(provider.tokenUrl).adjusted(QUrl::RemoveQuery) ||
            reply->error() == QNetworkReply::NoError)
            return;
        const QJsonObject json = QJsonDocument::fromJson(reply->readAll()).object();
        grant.error = json.isEmpty() ? QStringLiteral("Der Anmeldeserver antwortet nicht: ") + reply->errorString()
                                     : OAuthHttp::explainError(json);
        loop.quit();
    });
    QObject::connect(&flow, &QAbstractOAuth::granted, &loop, &QEventLoop::quit);
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, [&] {
        grant.error = QStringLiteral("Die Anmeldung im Browser wurde nicht rechtzeitig abgeschlossen.");
        loop.quit();
    });
    limit.start(timeoutSeconds * 1000);
    flow.grant();
    if (grant.error.isEmpty())
        loop.exec();
    if (!grant.error.isEmpty() || flow.status() != QAbstractOAuth::Status::Granted) {
        if (grant.error.isEmpty())
            grant.error = QStringLiteral("Die Anmeldung wurde nicht abgeschlossen.");
        return grant;
    }
    grant.accessToken = flow.token();
    grant.refreshToken = flow.refreshToken();
    const QDateTime expiry = flow.expirationAt();
    grant.expiresIn = expiry.isValid() ? int(QDateTime::currentDateTime().secsTo(expiry)) : 0;
    return grant;
}

} // namespace OAuthCodeFlow
