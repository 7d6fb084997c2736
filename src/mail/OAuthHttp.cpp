#include "mail/OAuthHttp.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace OAuthHttp {

Answer postForm(QNetworkAccessManager &network, const QUrl &url, const QUrlQuery &form, int timeoutMs)
{
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/x-www-form-urlencoded"));
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(timeoutMs);
    QNetworkReply *reply = network.post(request, form.query(QUrl::FullyEncoded).toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    if (!reply->isFinished())
        loop.exec();
    Answer answer;
    answer.httpStatus = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QJsonDocument document = QJsonDocument::fromJson(reply->readAll());
    if (document.isObject())
        answer.json = document.object();
    else
        answer.networkError =
            QStringLiteral("Der Anmeldeserver %1 antwortet nicht verständlich: %2")
                .arg(url.host(), reply->error() == QNetworkReply::NoError ? QStringLiteral("keine JSON-Antwort")
                                                                          : reply->errorString());
    reply->deleteLater();
    return answer;
}

QString explainError(const QJsonObject &json)
{
    const QString error = json.value(QLatin1String("error")).toString();
    const QString description = json.value(QLatin1String("error_description")).toString().trimmed();
    QString text;
    if (error == QLatin1String("invalid_client") || error == QLatin1String("unauthorized_client"))
        text = QStringLiteral("Der Anbieter kennt die Client-ID nicht oder lässt sie für diese Anmeldung nicht zu.");
    else if (error == QLatin1String("invalid_grant"))
        text = QStringLiteral("Die Anmeldung ist nicht mehr gültig (widerrufen oder abgelaufen). Bitte melden Sie "
                              "sich erneut an.");
    else if (error == QLatin1String("access_denied"))
        text = QStringLiteral("Die Anmeldung wurde abgelehnt.");
    else if (error == QLatin1String("expired_token"))
        text = QStringLiteral("Der Anmeldecode ist abgelaufen. Bitte starten Sie die Anmeldung erneut.");
    else if (error == QLatin1String("invalid_scope"))
        text = QStringLiteral("Der Anbieter lehnt den Bereich (Scope) ab.");
    else
        text = QStringLiteral("Der Anbieter hat die Anmeldung abgelehnt.");
    QString reason = error;
    if (!description.isEmpty())
        reason += (reason.isEmpty() ? QString() : QStringLiteral(": ")) + description;
    if (!reason.isEmpty())
        text += QStringLiteral(" Grund des Anbieters: ") + reason;
    return text;
}

} // namespace OAuthHttp
