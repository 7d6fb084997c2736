#pragma once

#include "run/SendingLimits.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// A PDF attachment made from the message text. When the text holds placeholders, each
// recipient gets one made from their own text, under the same file name.
struct MessagePdfSource {
    QString path;
    QString text;
    QString author;
    QString title;
};

// Everything a mailing run needs, taken from the window (or from the journal of an
// interrupted run): no widget in it.
struct RunDescription {
    QStringList recipients;
    // The recipients' own fields besides the address, named as in the list's header line
    // (or "Feld2", "Feld3", …); empty for a list of bare addresses.
    QStringList fieldNames;
    // Each recipient's values in the order of `fieldNames`, parallel to `recipients`; a
    // missing value counts as empty. Empty when the list has no fields.
    QList<QStringList> fieldValues;
    // Recipients per mail as blind copies; 0 sends one mail per recipient.
    int bccBatch = 0;

    QString subject;
    QString message;
    QStringList attachments;
    QList<MessagePdfSource> messagePdfs;

    QString from;
    QString fromName;
    QString replyTo;

    bool asHtml = false;
    int encodeType = 0;
    int priority = 3;
    bool receipt = false;
    bool useAuthentication = false;
    bool usePopAuthentication = false;
    // An HTML message goes out with a plain-text part made from it.
    bool htmlTextPart = true;
    // "Abmelde-Adresse oder -Link": an address, an https link or both separated by a blank,
    // maybe with placeholders; empty for none.
    QString unsubscribe;
    // "Listenname (List-Id)": the newsletter's name in the List-Id that goes with unsubscribe
    // lines; empty: the subject.
    QString listId;

    QString smtpHost;
    int smtpPort = 25;
    QString pop3Host;
    int pop3Port = 110;
    QString username;
    // Never written to the journal: a resumed run takes it from the settings again.
    QString password;

    // What the provider lets the sender hand over; a resumed run keeps to the same.
    SendingLimits limits;

    // The recipients go to the journal's own table, the password nowhere.
    QJsonObject toJson() const;
    static RunDescription fromJson(const QJsonObject &json);
};

// Waits before the retries of a temporarily refused mail, one per retry, and the pause a
// "421" starts before the next mail (doubling while 421s repeat, up to the maximum).
struct RetryPolicy {
    QList<int> retryWaitsMs{60 * 1000, 5 * 60 * 1000, 15 * 60 * 1000};
    int slowDownStartMs = 10 * 1000;
    int slowDownMaxMs = 10 * 60 * 1000;
};
