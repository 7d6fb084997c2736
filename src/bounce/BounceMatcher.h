#pragma once

#include "bounce/DeliveryReport.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

// One recipient of a run as it was mailed. The members of a blind-copy batch are listed one
// by one, each with its own position and the batch's one Message-ID.
struct SentMail {
    int position = -1;
    QString address;
    QByteArray messageId; // without angle brackets
};

// What one reported recipient was matched to.
struct BounceMatch {
    int recipientIndex = -1; // into the report's recipients; -1 when the report names none
    int position = -1;       // the run's recipient; -1 when unmatched
    QString reason;          // why it is unmatched (German); empty when matched
    bool matched() const { return position >= 0; }
};

// Matches delivery reports to the recipients of one run, never guessing: first by the
// returned Message-ID, then by the X-Brevanto-Lauf header, then by Final-Recipient (or
// Original-Recipient) against the run's addresses, the domain compared without regard to
// case, the local part exactly. A report that returns another mail, names another run or a
// position the run did not mail, or names no address of the run, stays unmatched. Within a
// blind-copy batch the reported address picks the member. When an address stands in the run
// more than once, an address match takes its first position.
class BounceMatcher {
public:
    BounceMatcher(QByteArray runId, QList<SentMail> mails);

    // One entry per reported recipient; for a report that names no recipient, one unmatched
    // entry. Empty for anything that is not a delivery report.
    QList<BounceMatch> match(const DeliveryReport &report) const;

private:
    struct Scope {
        QList<qsizetype> mails; // indexes into m_mails the report's identity points to
        bool wholeRun = false;  // the report has no identity: its addresses decide
        QString refusal;        // set when the identity rules this run out
    };
    Scope scopeOf(const DeliveryReport &report) const;
    BounceMatch matchRecipient(const Scope &scope, const ReportedRecipient &recipient) const;
    qsizetype mailWithAddress(const QList<qsizetype> &candidates, const QString &address) const;

    QByteArray m_runId;
    QList<SentMail> m_mails;
    QList<QString> m_addressKeys; // addressKey() of each mail's address
    QHash<QByteArray, QList<qsizetype>> m_byMessageId;
    QHash<int, qsizetype> m_byPosition;
    QHash<QString, qsizetype> m_byAddress; // first mail of each address
};

// The form in which two addresses compare equal: local part as written, domain folded to
// in its ASCII form (IDNA), lower case.
QString addressKey(const QString &address);
