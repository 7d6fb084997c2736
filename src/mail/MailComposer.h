#pragma once

#include "mail/PreparedMailing.h"

#include <functional>

class HeaderLines;
class MessageSink;
class QDateTime;

// One mail of a prepared mailing: the mailing's common parts with one recipient's own,
// written as the mail data. A serial mail's templates are filled in when it is made.
class MailComposer {
public:
    MailComposer(const PreparedMailing &mailing, const MailRecipient &recipient);

    const PreparedMailing &mailing() const { return m_mailing; }
    const MailRecipient &recipient() const { return m_recipient; }
    const QList<MailAttachment> &attachments() const;
    // This mail's subject, message and text part, filled in for its recipient.
    const QString &subject() const { return m_subject; }
    const WireText::Bytes &message() const { return m_message; }
    const WireText::Bytes &textPart() const { return m_textPart; }
    // The right side of a Message-ID: the sender's domain in its ASCII form, or "localhost"
    // when there is no usable one.
    static QByteArray messageIdDomain(const QString &from);

    // The mail's size as the progress counts it: everything but the login.
    qint64 estimatedSize() const;

    // Writes the whole mail data (headers, text, attachments streamed in chunks, closing
    // boundary, final dot line) into the sink, calling `status` before each attachment. False
    // when the sink refused a piece, or when an attachment could not be read: `failure` then
    // says so in a sentence for the user.
    bool write(MessageSink &sink, const std::function<void(const QString &)> &status, QString &failure) const;

private:
    QByteArray headerBlock(bool multipart, bool alternative, const QString &boundary, const QDateTime &now) const;
    void bodyPartHeader(HeaderLines &lines, bool html, const WireText::Bytes &text) const;
    QByteArray alternativeBody(const QString &boundary, bool nested) const;
    QByteArray newMessageId() const;

    const PreparedMailing &m_mailing;
    const MailRecipient &m_recipient;
    QString m_subject;
    QString m_encodedSubject;
    WireText::Bytes m_message;
    WireText::Bytes m_textPart;
};
