#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

// The header of a mail as the receiving mailbox holds it: the fields the mail was sent with,
// and above them those that the hosts on the way added.
class ReceivedMail {
public:
    explicit ReceivedMail(const QByteArray &message);

    // False when not even the header could be read.
    bool isReadable() const { return m_readable; }
    // Without the angle brackets; empty when the mail carries none.
    QByteArray messageId() const { return m_messageId; }
    // The domain of the From address in lower case; empty when there is none.
    QString fromDomain() const { return m_fromDomain; }
    // Every field of that name (case-insensitive), unfolded, topmost first.
    QStringList fields(const QByteArray &name) const;
    // Those of them that stand above the mail's From field. The program writes From as the
    // mail's first field; what stands above it was added on the way.
    QStringList fieldsAddedOnTheWay(const QByteArray &name) const;

private:
    struct Field {
        QByteArray name;
        QString value;
        bool addedOnTheWay = false;
    };
    QList<Field> m_fields;
    QByteArray m_messageId;
    QString m_fromDomain;
    bool m_readable = false;
};
