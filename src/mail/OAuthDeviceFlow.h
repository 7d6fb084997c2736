#pragma once

#include "mail/OAuthGrant.h"
#include "mail/OAuthProvider.h"

#include <QNetworkAccessManager>
#include <QObject>
#include <QPointer>
#include <QUrl>

class QEventLoop;

// The login on another device (RFC 8628): the provider gives a code and a link, the user
// enters the code there, and the token endpoint is polled as often as the provider allows.
class OAuthDeviceFlow : public QObject {
    Q_OBJECT
public:
    explicit OAuthDeviceFlow(OAuthProvider provider, QObject *parent = nullptr);

    // Runs until the user approved or refused, the code ran out or cancel() was called.
    OAuthGrant run();
    void cancel();

signals:
    // The code to enter and where; `complete` carries the code already (may be empty).
    void codeReady(const QString &userCode, const QUrl &verificationUri, const QUrl &complete);

private:
    bool waitSeconds(int seconds);

    OAuthProvider m_provider;
    QNetworkAccessManager m_network;
    QPointer<QEventLoop> m_wait;
    bool m_cancelled = false;
};
