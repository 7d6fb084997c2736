#pragma once

#include "mail/HeaderTemplate.h"
#include "mail/WireTemplate.h"
#include "run/MailTemplate.h"
#include "run/RunDescription.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVarLengthArray>

// Serial mail: the run's texts with their placeholders filled in for one recipient from the
// fields of the recipient list, and what the check before a run must know about them.
// Texts without placeholders go out exactly as written.
class Personalization {
public:
    struct Mail {
        // What goes into the gaps of subjectTemplate(), messageTemplate() and
        // textPartTemplate(): views of the recipient's values and the replacement texts, valid
        // while both are, and of escapedValues.
        QVarLengthArray<QStringView, 4> subjectGaps;
        QVarLengthArray<QStringView, 8> messageGaps;
        QVarLengthArray<QStringView, 8> textPartGaps;
        QStringList escapedValues;
        QString displayName;
        // Only when the link has placeholders.
        QString unsubscribe;
        // Parallel to RunDescription::messagePdfs: the text of each PDF for this recipient.
        QStringList pdfTexts;
        QStringList pdfTitles;
    };

    struct EmptyField {
        QString field;
        int recipients = 0;
    };

    explicit Personalization(const RunDescription &description);

    const RunDescription &description() const { return m_description; }

    // The subject, the message or a PDF of the message differs from recipient to recipient.
    bool isPersonal() const { return m_personal; }
    // Each single mail needs its own texts or display name.
    bool variesByRecipient() const;
    bool hasPersonalSubject() const { return m_subject.hasPlaceholders(); }
    bool hasPersonalMessage() const { return m_message.hasPlaceholders(); }
    bool hasPersonalUnsubscribe() const { return m_unsubscribe.hasPlaceholders(); }
    bool hasPersonalPdf(int index) const;

    // Everything filled in for one recipient.
    Mail mailFor(const QString &address, const QStringList &values) const;
    // The subject, prepared for its header once for the whole run.
    const HeaderTemplate &subjectTemplate() const { return m_subjectHeader; }
    // The message, with CR LF breaks, prepared for the wire once for the whole run.
    const WireTemplate &messageTemplate() const { return m_messageWire; }
    // The text part of a personal HTML message; empty when the session makes it.
    const WireTemplate &textPartTemplate() const { return m_textPartWire; }
    // Blind copies go to many at once: only the unsubscribe parts without placeholders.
    QString unsubscribeForBlindCopies() const;

    // Placeholders, as written, whose field the list does not have.
    QStringList unknownPlaceholders() const;
    // Placeholders, as written, that make the mail personal (the unsubscribe link does not).
    QStringList personalPlaceholders() const;
    // Fields used without replacement text that some recipients have empty, with how many.
    QList<EmptyField> emptyFields() const;

    // "E-Mail" always names the address; field names are matched without regard to case.
    static bool isAddressField(const QString &field);

private:
    class RecipientValues;
    // Every template with its escaping, in a fixed order: subject, message, unsubscribe, PDFs.
    QList<const MailTemplate *> allTemplates() const;
    QList<const MailTemplate *> personalTemplates() const;
    int fieldIndex(const QString &field) const;
    QString displayName(const QString &address, const QStringList &values) const;

    const RunDescription &m_description;
    QHash<QString, int> m_fieldIndex;
    MailTemplate m_subject;
    // With CR LF breaks, as the session sends them: each filled-in text is then taken as it is.
    MailTemplate m_message;
    // The HTML template turned into text once: its placeholders come through the conversion
    // unchanged, and each recipient's values go in as they are, as the conversion of their
    // own HTML would give them back.
    MailTemplate m_textPart;
    MailTemplate m_unsubscribe;
    HeaderTemplate m_subjectHeader;
    WireTemplate m_messageWire;
    WireTemplate m_textPartWire;
    QList<MailTemplate> m_pdfTexts;
    QList<MailTemplate> m_pdfTitles;
    int m_nameField = -1;
    int m_firstNameField = -1;
    int m_lastNameField = -1;
    // The text part's placeholders match the message's: they can share its gaps.
    bool m_textPartSharesGaps = false;
    bool m_personal = false;
};
