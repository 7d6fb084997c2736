#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

class QNetworkAccessManager;

// The form posts of OAuth2 (token, refresh, device code), each awaited in a local event loop
// with a time limit, and the providers' error answers read into German.
namespace OAuthHttp {

struct Answer {
    int httpStatus = 0;
    QJsonObject json;
    QString networkError; // German; the request did not get a readable answer
};

Answer postForm(QNetworkAccessManager &network, const QUrl &url, const QUrlQuery &form, int timeoutMs = 30000);

// "error" and "error_description" of a provider's answer (RFC 6749 5.2, RFC 8628 3.5), German.
QString explainError(const QJsonObject &json);

} // namespace OAuthHttp
