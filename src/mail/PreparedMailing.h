#pragma once

#include "mail/HeaderTemplate.h"
#include "mail/WireTemplate.h"
#include "mail/WireText.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// A file that goes with the mails: looked at once, when the mailing is prepared; its content
// is read for each mail, in chunks, so a file of any size costs no memory.
struct MailAttachment {
    QString path;
    // As the mail names it: the part after the path's last separator.
    QString name;
    QString contentType;
    qint64 size = 0;
    // No file was at the path.
    bool missing = false;
    // The HTML text refers to it: it goes out with a Content-ID in a multipart/related mail.
    bool inlined = false;

    static MailAttachment of(const QString &path);
    // Paths from other systems may use backslashes; only the last part names the file.
    static QString nameOf(const QString &path);
    // The content type registered for the name's extension, or `fallback`.
    static QString contentTypeOf(const QString &name, const QString &fallback);
};

// One address of a mail, in the forms it is needed in.
struct MailAddress {
    // As given, trimmed: the protocol shows it so.
    QString address;
    // With its domain in ASCII form: the envelope and the header carry it so.
    QString ascii;
    QString displayName;

    static MailAddress of(const QString &address, const QString &displayName = {});
};

// What one mail has of its own: its addresses and, in a serial mail, the values that fill
// the mailing's templates (views that must outlive the mail's Send).
struct MailRecipient {
    QList<MailAddress> to;
    QList<MailAddress> cc;
    QList<MailAddress> bcc;
    HeaderTemplate::Gaps subjectGaps;
    WireTemplate::Gaps messageGaps;
    WireTemplate::Gaps textPartGaps;
    // This mail's own unsubscribe header lines, when its link has placeholders.
    std::optional<QStringList> unsubscribeLines;
    bool unsubscribeRefused = false;
    // Set by a run, so that the mail is known when it comes back: its Message-ID (with the
    // angle brackets; empty: a new one) and the X-Brevanto-Lauf header (empty: none).
    QByteArray messageId;
    QByteArray runHeader;
    // This mail's own attachments, when some are made for each recipient.
    std::optional<QList<MailAttachment>> attachments;

    // Addresses with their display names (missing names are empty).
    static QList<MailAddress> addresses(const QStringList &addresses, const QStringList &names = {});
    // Takes the link's header lines, or notes that the link is not usable.
    void setUnsubscribe(const QString &link);
};

// Everything that is the same for every mail of a mailing, prepared once: the header lines,
// the texts (whole, or as templates each recipient fills in), the attachments looked at. A
// mail is this value plus one MailRecipient; MailComposer writes it.
struct PreparedMailing {
    // The sender as the session holds it, and as the From line writes it.
    QString from;
    QString fromDisplayName;
    QString fromPart;
    // As the envelope's MAIL FROM carries it.
    QByteArray envelopeSender;
    // Empty: no Reply-to line.
    QString replyTo;
    QString replyToAscii;
    // The right side of every Message-ID.
    QByteArray messageIdDomain;
    QString zoneOffset;
    QStringList unsubscribeLines;
    // Written only with unsubscribe lines (the mailing's or a recipient's own).
    QString listIdLine;

    int encodeType = 0;
    int priority = 3;
    QString priorityWord;
    bool receipt = false;
    bool asHtml = false;
    // An HTML text goes out with a plain-text part made from it, as multipart/alternative.
    bool alternative = false;
    QString contentBase;

    // One line, as assigned, and as the header writes it.
    QString subject;
    QString encodedSubject;
    // A subject with placeholders, filled in for each mail.
    std::optional<HeaderTemplate> subjectTemplate;

    // The text as it goes on the wire, and its length in characters.
    WireText::Bytes message;
    qsizetype messageCharacters = 0;
    std::optional<WireTemplate> messageTemplate;
    // The plain-text part of an HTML message, when it goes out with one.
    WireText::Bytes textPart;
    std::optional<WireTemplate> textPartTemplate;

    QList<MailAttachment> attachments;
    // An attachment is referred to from the HTML text.
    bool related = false;

    // The files of one mail: its own, or the mailing's.
    const QList<MailAttachment> &attachmentsFor(const MailRecipient &recipient) const
    {
        return recipient.attachments ? *recipient.attachments : attachments;
    }

    // The bytes of a text prepared for the wire already.
    static WireText::Bytes bytesOf(const QString &prepared, bool eightBit);
};
