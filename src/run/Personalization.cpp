#include "run/Personalization.h"

#include "convert/modHTML2Text.h"
#include "mail/InlineLinks.h"
#include "mail/PreparedMailing.h"
#include "mail/SendMailEncoders.h"

namespace {

// The slot of "{{E-Mail}}"; the fields' slots are their indexes.
constexpr int kAddressSlot = -2;

QString key(const QString &field)
{
    return field.trimmed().toCaseFolded();
}

// An HTML message refers to attached files by "cid:" links, as the session makes them: made
// in the template, each recipient's text has them.
QString linkedMessage(const RunDescription &description)
{
    QString message = description.message;
    if (description.asHtml && !description.attachments.isEmpty()) {
        QStringList names;
        for (const QString &path : description.attachments)
            names << MailAttachment::nameOf(path.trimmed());
        InlineLinks::link(message, names);
    }
    return SendMailEncoders::withCrLf(message);
}

} // namespace

class Personalization::RecipientValues : public MailTemplate::Values {
public:
    RecipientValues(const QString &address, const QStringList &values) : m_address(address), m_values(values) {}

    const QString &value(const MailTemplate::Placeholder &placeholder) const override
    {
        if (placeholder.slot == kAddressSlot)
            return m_address;
        return placeholder.slot >= 0 && placeholder.slot < m_values.size() ? m_values[placeholder.slot] : m_none;
    }

private:
    const QString m_none;
    const QString &m_address;
    const QStringList &m_values;
};

Personalization::Personalization(const RunDescription &description)
    : m_description(description), m_subject(description.subject), m_message(linkedMessage(description)),
      m_unsubscribe(description.unsubscribe)
{
    for (int i = 0; i < description.fieldNames.size(); ++i)
        m_fieldIndex.insert(key(description.fieldNames[i]), i);
    if (description.asHtml && description.htmlTextPart && m_message.hasPlaceholders())
        m_textPart = MailTemplate(modHTML2Text::HtmlToText(m_message.text(), QString()));
    for (const MessagePdfSource &pdf : description.messagePdfs) {
        m_pdfTexts << MailTemplate(pdf.text);
        m_pdfTitles << MailTemplate(pdf.title);
    }
    const auto slotOf = [this](const QString &field) {
        return isAddressField(field) ? kAddressSlot : fieldIndex(field);
    };
    for (MailTemplate *text : {&m_subject, &m_message, &m_textPart, &m_unsubscribe})
        text->resolve(slotOf);
    for (int i = 0; i < m_pdfTexts.size(); ++i) {
        m_pdfTexts[i].resolve(slotOf);
        m_pdfTitles[i].resolve(slotOf);
    }
    m_nameField = fieldIndex(QStringLiteral("Name"));
    m_firstNameField = fieldIndex(QStringLiteral("Vorname"));
    m_lastNameField = fieldIndex(QStringLiteral("Nachname"));
    for (const MailTemplate *text : personalTemplates())
        m_personal = m_personal || text->hasPlaceholders();
    m_textPartSharesGaps = m_textPart.hasPlaceholders() && m_textPart.takesGapsOf(m_message);
    m_subjectHeader = HeaderTemplate(m_subject.pieces());
    m_messageWire = WireTemplate(m_message.pieces());
    m_textPartWire = WireTemplate(m_textPart.pieces());
}

bool Personalization::isAddressField(const QString &field)
{
    return key(field) == key(QStringLiteral("E-Mail"));
}

int Personalization::fieldIndex(const QString &field) const
{
    return m_fieldIndex.value(key(field), -1);
}

bool Personalization::hasPersonalPdf(int index) const
{
    return m_pdfTexts[index].hasPlaceholders() || m_pdfTitles[index].hasPlaceholders();
}

QList<const MailTemplate *> Personalization::personalTemplates() const
{
    QList<const MailTemplate *> templates{&m_subject, &m_message};
    for (int i = 0; i < m_pdfTexts.size(); ++i)
        templates << &m_pdfTexts[i] << &m_pdfTitles[i];
    return templates;
}

QList<const MailTemplate *> Personalization::allTemplates() const
{
    QList<const MailTemplate *> templates = personalTemplates();
    templates << &m_unsubscribe;
    return templates;
}

Personalization::Mail Personalization::mailFor(const QString &address, const QStringList &values) const
{
    const RecipientValues recipient(address, values);
    Mail mail;
    m_subject.gaps(recipient, MailTemplate::Escape::None, mail.subjectGaps, mail.escapedValues);
    const bool escaped =
        m_message.gaps(recipient, m_description.asHtml ? MailTemplate::Escape::Html : MailTemplate::Escape::None,
                       mail.messageGaps, mail.escapedValues);
    // The text part mostly takes the very values of the message.
    if (m_textPartSharesGaps && !escaped) {
        for (const QStringView gap : std::as_const(mail.messageGaps))
            mail.textPartGaps.append(gap);
    } else {
        m_textPart.gaps(recipient, MailTemplate::Escape::None, mail.textPartGaps, mail.escapedValues);
    }
    if (m_unsubscribe.hasPlaceholders())
        mail.unsubscribe = m_unsubscribe.fill(recipient, MailTemplate::Escape::Url);
    mail.displayName = displayName(address, values);
    for (int i = 0; i < m_pdfTexts.size(); ++i) {
        mail.pdfTexts << m_pdfTexts[i].fill(recipient);
        mail.pdfTitles << m_pdfTitles[i].fill(recipient);
    }
    return mail;
}

QString Personalization::displayName(const QString &address, const QStringList &values) const
{
    // Views: a value that needs no trimming is handed on as it is, without a copy. Its ends
    // tell that, without a call.
    const auto valueAt = [&values](int index) {
        const QStringView value = index >= 0 && index < values.size() ? values[index] : QStringView();
        return value.isEmpty() || (!value.front().isSpace() && !value.back().isSpace()) ? value : value.trimmed();
    };
    const auto asString = [&values](int index, QStringView trimmed) {
        return trimmed.size() == values[index].size() ? values[index] : trimmed.toString();
    };
    const QStringView name = valueAt(m_nameField);
    if (!name.isEmpty())
        return asString(m_nameField, name);
    const QStringView first = valueAt(m_firstNameField);
    const QStringView last = valueAt(m_lastNameField);
    // Without a name the address stays its own display name.
    if (m_firstNameField < 0 || m_lastNameField < 0 || (first.isEmpty() && last.isEmpty()))
        return address.trimmed();
    if (last.isEmpty())
        return asString(m_firstNameField, first);
    if (first.isEmpty())
        return asString(m_lastNameField, last);
    QString fullName(first.size() + 1 + last.size(), Qt::Uninitialized);
    QChar *to = std::copy(first.cbegin(), first.cend(), fullName.data());
    *to++ = QLatin1Char(' ');
    std::copy(last.cbegin(), last.cend(), to);
    return fullName;
}

QString Personalization::unsubscribeForBlindCopies() const
{
    QStringList parts;
    for (const QString &part : m_description.unsubscribe.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        if (!MailTemplate(part).hasPlaceholders())
            parts << part;
    }
    return parts.join(QLatin1Char(' '));
}

QStringList Personalization::unknownPlaceholders() const
{
    QStringList unknown;
    for (const MailTemplate *text : allTemplates()) {
        for (const MailTemplate::Placeholder &placeholder : text->placeholders()) {
            if (!isAddressField(placeholder.field) && fieldIndex(placeholder.field) < 0 &&
                !unknown.contains(placeholder.source))
                unknown << placeholder.source;
        }
    }
    return unknown;
}

QStringList Personalization::personalPlaceholders() const
{
    QStringList personal;
    for (const MailTemplate *text : personalTemplates()) {
        for (const MailTemplate::Placeholder &placeholder : text->placeholders()) {
            if (!personal.contains(placeholder.source))
                personal << placeholder.source;
        }
    }
    return personal;
}

QList<Personalization::EmptyField> Personalization::emptyFields() const
{
    // The fields, in the order first used, that some placeholder uses without replacement text.
    QList<int> used;
    const bool blindCopies = m_description.bccBatch > 0;
    for (const MailTemplate *text : allTemplates()) {
        // Blind copies leave personal unsubscribe links out altogether.
        if (blindCopies && text == &m_unsubscribe)
            continue;
        for (const MailTemplate::Placeholder &placeholder : text->placeholders()) {
            const int index = fieldIndex(placeholder.field);
            if (!placeholder.hasFallback && index >= 0 && !isAddressField(placeholder.field) && !used.contains(index))
                used << index;
        }
    }
    QList<EmptyField> empty;
    for (int index : std::as_const(used)) {
        int count = 0;
        for (int i = 0; i < m_description.recipients.size(); ++i) {
            const QStringList values =
                i < m_description.fieldValues.size() ? m_description.fieldValues[i] : QStringList();
            if (index >= values.size() || values[index].trimmed().isEmpty())
                ++count;
        }
        if (count > 0)
            empty.append({m_description.fieldNames[index], count});
    }
    return empty;
}

bool Personalization::variesByRecipient() const
{
    return m_personal || m_unsubscribe.hasPlaceholders() || m_nameField >= 0 ||
           (m_firstNameField >= 0 && m_lastNameField >= 0);
}
