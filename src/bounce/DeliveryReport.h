#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

// What a returned mail says about one recipient, judged for the list: a hard bounce means the
// address is gone, a soft one that it may work later, a policy refusal says nothing about it.
enum class BounceClass { Hard, Soft, Policy };

struct ReportedRecipient {
    QString address;         // Final-Recipient (or Original-Recipient, X-Failed-Recipients)
    QString originalAddress; // Original-Recipient when the report gives it: the address as sent
    QString action;          // "failed", "delayed", … as the report gives it; empty when it gives none
    QString status;          // the RFC 3463 code, "5.1.1"; empty when the report gives none
    QString diagnostic;      // the remote server's text (Diagnostic-Code), else the report's own text
    BounceClass bounceClass = BounceClass::Hard;
};

// One message of the sender's mailbox, read as a possible delivery report.
struct DeliveryReport {
    enum class Kind {
        Report,    // a delivery report (RFC 3464/6533 or a common non-standard form)
        AutoReply, // an automatic answer that is no delivery report (vacation and the like)
        Unrelated, // any other mail: left alone
    };
    Kind kind = Kind::Unrelated;
    QByteArray messageId;         // the report's own Message-ID, without angle brackets
    QDateTime date;               // the report's Date, else invalid
    QByteArray returnedMessageId; // the returned mail's Message-ID, from its headers, if any
    QByteArray runHeader;         // the returned mail's X-Brevanto-Lauf value, if any
    QList<ReportedRecipient> recipients;
    // Set when the MIME structure is damaged: what could be read is kept, and the report
    // is listed with this note instead of being taken as complete.
    QString damage;
};
