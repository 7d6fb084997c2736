#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A text with placeholders "{{Feld}}" or "{{Feld|Ersatztext}}", parsed once and filled in
// for each recipient. A "{{" without its "}}" is plain text.
class MailTemplate {
public:
    // How a recipient's value is written into the text; the replacement text is the
    // author's own and is written as it stands.
    enum class Escape { None, Html, Url };

    struct Placeholder {
        QString field;
        QString fallback;
        bool hasFallback = false;
        // As written, for messages: "{{Vorname}}".
        QString source;
        // Where the value comes from, as the owner resolved it (see resolve()); -1 unresolved.
        int slot = -1;
    };

    // Gives a recipient's value for a placeholder; empty when the recipient has none. The
    // value lives as long as the Values.
    class Values {
    public:
        virtual ~Values() = default;
        virtual const QString &value(const Placeholder &placeholder) const = 0;
    };

    MailTemplate() = default;
    explicit MailTemplate(const QString &text);

    bool hasPlaceholders() const { return !m_placeholders.isEmpty(); }
    const QList<Placeholder> &placeholders() const { return m_placeholders; }
    const QString &text() const { return m_text; }

    // Looks up the slot of every placeholder once, so filling in needs no name lookups.
    template <typename SlotOf> void resolve(SlotOf slotOf)
    {
        for (Placeholder &placeholder : m_placeholders)
            placeholder.slot = slotOf(placeholder.field);
    }

    QString fill(const Values &values, Escape escape = Escape::None) const;
    // Appends what goes into each placeholder, in order, to the empty `gaps`: with pieces()
    // the parts of fill(). Views, made for every mail without a copy: of the values and the
    // replacement texts as they are, and of a value that escaping changed as kept in
    // `escapedValues`. Tells whether escaping changed one.
    template <typename Gaps>
    bool gaps(const Values &values, Escape escape, Gaps &gaps, QStringList &escapedValues) const
    {
        bool escaped = false;
        for (qsizetype i = 0; i < m_placeholders.size(); ++i)
            gaps.append(gap(i, values, escape, escapedValues, escaped));
        return escaped;
    }
    // Its placeholders take the same values and replacement texts as those of `other`: the
    // same gaps fit both, as long as escaping changes no value.
    bool takesGapsOf(const MailTemplate &other) const;
    // The literal text around the placeholders, one piece more than there are placeholders.
    const QStringList &pieces() const { return m_pieces; }

private:
    // Keeps a value that escaping changes at the end of `escapedValues`. Here, as it runs for
    // every value of every mail; blanks and escaping are looked at apart.
    QStringView gap(qsizetype index, const Values &values, Escape escape, QStringList &escapedValues,
                    bool &escaped) const
    {
        const Placeholder &placeholder = m_placeholders[index];
        const QString &value = values.value(placeholder);
        if (value.isEmpty() || (value.front().isSpace() && isBlank(value)))
            return placeholder.fallback;
        if (escape == Escape::None)
            return value;
        return escapedGap(value, escape, escapedValues, escaped);
    }
    static bool isBlank(const QString &value);
    static QStringView escapedGap(const QString &value, Escape escape, QStringList &escapedValues, bool &escaped);

    // Literal pieces and placeholders alternate: piece 0, placeholder 0, piece 1, …
    QString m_text;
    QStringList m_pieces;
    QList<Placeholder> m_placeholders;
};
