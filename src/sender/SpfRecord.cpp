/*
 * Turns the text of an SPF record into its mechanisms and redirect target, stopping at the first
 * wrong word with a German reason. isSpf decides whether a TXT string is an SPF record at all;
 * parse splits the rest at spaces, treats "name=value" words as modifiers and passes the others to
 * readMechanism. Domain arguments are checked by isTarget, which defers macros to
 * SpfMacro::isWellFormed, and prefixes by prefixLength through splitDualCidr or readNetwork.
 * queriesDns tells the evaluation which kinds count against its lookup limit.
 */
#include "sender/SpfRecord.h"

#include "sender/SpfMacro.h"

#include <QRegularExpression>

#include <optional>

namespace {

const QString kVersion = QStringLiteral("v=spf1");

struct Mechanism {
    QLatin1String name;
    SpfTerm::Kind kind;
};
// Names are compared after lower-casing, so "MX" and "Include" are accepted.
constexpr Mechanism kMechanisms[] = {
    {QLatin1String("all"), SpfTerm::Kind::All}, {QLatin1String("include"), SpfTerm::Kind::Include},
    {QLatin1String("a"), SpfTerm::Kind::A},     {QLatin1String("mx"), SpfTerm::Kind::Mx},
    {QLatin1String("ptr"), SpfTerm::Kind::Ptr}, {QLatin1String("ip4"), SpfTerm::Kind::Ip4},
    {QLatin1String("ip6"), SpfTerm::Kind::Ip6}, {QLatin1String("exists"), SpfTerm::Kind::Exists},
};

std::optional<int> prefixLength(const QString &digits, int maximum)
{
    // No leading zeros and at most three digits: "0" and "24" pass, "024" fails, and "33" fails
    // against a maximum of 32.
    static const QRegularExpression number(QStringLiteral("^(0|[1-9]\\d{0,2})$"));
    if (!number.match(digits).hasMatch() || digits.toInt() > maximum)
        return std::nullopt;
    return digits.toInt();
}

// A target domain: well-formed macros, and without macros a name whose last label is
// not all digits.
bool isTarget(const QString &text)
{
    if (text.isEmpty() || text.contains(QLatin1Char(' ')) || !SpfMacro::isWellFormed(text))
        return false;
    // A spec with macros is accepted without label checks, as its final name is only known after
    // expansion.
    if (text.contains(QLatin1Char('%')))
        return true;
    const QString name = text.endsWith(QLatin1Char('.')) ? text.chopped(1) : text;
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9_-]+$"));
    static const QRegularExpression digitsOnly(QStringLiteral("^\\d+$"));
    const QStringList labels = name.split(QLatin1Char('.'));
    for (const QString &part : labels) {
        if (!label.match(part).hasMatch())
            return false;
    }
    return labels.size() >= 2 && !digitsOnly.match(labels.last()).hasMatch();
}

// Splits "domain/24//64" into the domain and its prefixes; false on a wrong prefix.
bool splitDualCidr(const QString &argument, SpfTerm &term)
{
    // "example.org/24//64" gives target example.org with 24 and 64; "/24" alone leaves the target
    // empty and "//64" sets only the IPv6 prefix.
    static const QRegularExpression cidr(QStringLiteral("^(.*?)(?:/(\\d+))?(?://(\\d+))?$"));
    const QRegularExpressionMatch parts = cidr.match(argument);
    term.target = parts.captured(1);
    if (parts.hasCaptured(2)) {
        const std::optional<int> prefix = prefixLength(parts.captured(2), 32);
        if (!prefix)
            return false;
        term.prefix4 = *prefix;
    }
    if (parts.hasCaptured(3)) {
        const std::optional<int> prefix = prefixLength(parts.captured(3), 128);
        if (!prefix)
            return false;
        term.prefix6 = *prefix;
    }
    // An empty target is allowed here; readMechanism decides whether the mechanism may go without
    // one.
    return term.target.isEmpty() || isTarget(term.target);
}

bool readNetwork(const QString &argument, SpfTerm &term, bool ip4)
{
    const QString address = argument.section(QLatin1Char('/'), 0, 0);
    const bool hasPrefix = argument.contains(QLatin1Char('/'));
    // Without a prefix the network is a single host, /32 or /128.
    const std::optional<int> prefix = hasPrefix ? prefixLength(argument.section(QLatin1Char('/'), 1), ip4 ? 32 : 128)
                                                : std::optional<int>(ip4 ? 32 : 128);
    const QAbstractSocket::NetworkLayerProtocol family =
        ip4 ? QAbstractSocket::IPv4Protocol : QAbstractSocket::IPv6Protocol;
    // The address must parse and belong to the mechanism's family, so "ip4:2001:db8::1" is
    // refused.
    if (!prefix || !term.network.setAddress(address) || term.network.protocol() != family)
        return false;
    (ip4 ? term.prefix4 : term.prefix6) = *prefix;
    return true;
}

// Reads one mechanism; false when it is not a correct one.
bool readMechanism(const QString &text, SpfTerm &term)
{
    QString body = text;
    if (QStringLiteral("+-~?").contains(body.left(1))) {
        term.qualifier = body[0];
        body.remove(0, 1);
    }
    // The name ends at the first ':' or '/', which splits both "mx:example.org" and "a/24".
    const qsizetype end = body.indexOf(QRegularExpression(QStringLiteral("[:/]")));
    const QString name = (end < 0 ? body : body.left(end)).toLower();
    const QString rest = end < 0 ? QString() : body.mid(end);
    for (const Mechanism &mechanism : kMechanisms) {
        if (name != mechanism.name)
            continue;
        term.kind = mechanism.kind;
        const bool colon = rest.startsWith(QLatin1Char(':'));
        const QString argument = colon ? rest.mid(1) : rest;
        switch (term.kind) {
        case SpfTerm::Kind::All:
            // all takes no argument; include and exists need a colon and a target, ptr may have
            // either none or a colon with a target, and ip4 and ip6 need a colon and a network.
            return rest.isEmpty();
        case SpfTerm::Kind::Include:
        case SpfTerm::Kind::Exists:
            term.target = argument;
            return colon && isTarget(argument);
        case SpfTerm::Kind::Ptr:
            term.target = argument;
            return rest.isEmpty() || (colon && isTarget(argument));
        case SpfTerm::Kind::A:
        case SpfTerm::Kind::Mx:
            // After a colon a domain must follow; a prefix alone follows the name directly.
            return splitDualCidr(argument, term) && (!colon || !term.target.isEmpty());
        case SpfTerm::Kind::Ip4:
        case SpfTerm::Kind::Ip6:
            return colon && readNetwork(argument, term, term.kind == SpfTerm::Kind::Ip4);
        }
    }
    // An unknown mechanism name makes the whole record fail.
    return false;
}

} // namespace

bool SpfTerm::queriesDns() const
{
    return kind == Kind::Include || kind == Kind::A || kind == Kind::Mx || kind == Kind::Ptr || kind == Kind::Exists;
}

bool SpfRecord::isSpf(const QString &txt)
{
    // The version must be followed by a space or the end, so "v=spf10" is not SPF.
    return txt.startsWith(kVersion, Qt::CaseInsensitive) &&
           (txt.size() == kVersion.size() || txt[kVersion.size()] == QLatin1Char(' '));
}

SpfRecord SpfRecord::parse(const QString &text)
{
    SpfRecord record;
    static const QRegularExpression modifier(QStringLiteral("^([A-Za-z][A-Za-z0-9._-]*)=(.*)$"));
    bool haveExplanation = false;
    // Empty words are skipped, so several spaces between terms are harmless.
    const QStringList words = text.mid(kVersion.size()).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &word : words) {
        const QRegularExpressionMatch named = modifier.match(word);
        if (named.hasMatch()) {
            const QString name = named.captured(1).toLower();
            const QString value = named.captured(2);
            // A second redirect or exp is an error; other modifiers may repeat, and their values
            // only need well-formed macros.
            const bool repeated = (name == QLatin1String("redirect") && !record.m_redirect.isEmpty()) ||
                                  (name == QLatin1String("exp") && haveExplanation);
            const bool wrong = name == QLatin1String("redirect") || name == QLatin1String("exp")
                                   ? !isTarget(value)
                                   : !SpfMacro::isWellFormed(value);
            if (repeated || wrong) {
                record.m_error = repeated ? QStringLiteral("„%1“ steht mehr als einmal darin").arg(name)
                                          : QStringLiteral("„%1“ ist fehlerhaft").arg(word);
                return record;
            }
            if (name == QLatin1String("redirect"))
                record.m_redirect = value;
            haveExplanation = haveExplanation || name == QLatin1String("exp");
            continue; // other modifiers have no meaning here
        }
        SpfTerm term;
        term.text = word;
        if (!readMechanism(word, term)) {
            record.m_error = QStringLiteral("„%1“ ist kein gültiger Mechanismus").arg(word);
            return record;
        }
        // Mechanisms keep their record order, which the evaluation relies on since the first match
        // decides.
        record.m_terms << term;
    }
    return record;
}
