#include "bounce/BounceClassification.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <iterator>

namespace bounce {

namespace {

// Permanent failures (5.x.x) by the cause their code names; the first matching row holds
// (detail -1: any detail). Hard means the address is gone and may be struck after a look;
// Soft that it may work later; Policy that the refusal concerns the message, the sender or
// the conversation and says nothing about the address.
struct PermanentRule {
    int subject;
    int detail;
    BounceClass bounceClass;
};
constexpr PermanentRule kPermanentRules[] = {
    {1, 7, BounceClass::Policy},  // the sender's address is refused, not the recipient's
    {1, 8, BounceClass::Policy},  // the sender's domain is refused
    {1, -1, BounceClass::Hard},   // no such mailbox, bad domain, moved away, domain takes no mail
    {2, 1, BounceClass::Hard},    // mailbox disabled: the provider has closed the account
    {2, 2, BounceClass::Soft},    // mailbox full
    {2, 3, BounceClass::Policy},  // the message is too large for this mailbox
    {2, -1, BounceClass::Soft},   // other mailbox trouble
    {3, 4, BounceClass::Policy},  // the message is too large for the system
    {3, -1, BounceClass::Soft},   // the receiving system's own trouble
    {4, 4, BounceClass::Hard},    // no route to the domain at all: it does not exist
    {4, -1, BounceClass::Soft},   // time-outs, loops, congestion
    {5, -1, BounceClass::Policy}, // protocol: the conversation, not the address
    {6, -1, BounceClass::Policy}, // the content
    {7, -1, BounceClass::Policy}, // security and policy, spam
};
// Permanent with no cause named (5.0.0, unknown subjects): shown, never struck.
constexpr BounceClass kPermanentWithoutCause = BounceClass::Soft;

const QRegularExpression &enhancedCodePattern()
{
    // Not inside a dotted number such as an IP address or a version.
    static const QRegularExpression pattern(QStringLiteral(R"((?<![\d.])([245])\.(\d{1,3})\.(\d{1,3})(?!\.?\d))"));
    return pattern;
}

const QRegularExpression &replyCodePattern()
{
    static const QRegularExpression pattern(QStringLiteral(R"(^\s*([45])\d\d(?:[ -]|$))"),
                                            QRegularExpression::MultilineOption);
    return pattern;
}

const QRegularExpression &unknownAddressPattern()
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(user unknown|unknown user|unknown local-part|no such (?:user|mailbox|recipient)|)"
                       R"(unrouteable address|(?:address|mailbox|recipient|user|account) does not exist)"),
        QRegularExpression::CaseInsensitiveOption);
    return pattern;
}

} // namespace

std::optional<BounceClass> classify(QStringView action, QStringView status)
{
    const QString act = action.trimmed().toString().toLower();
    if (act == u"delivered" || act == u"relayed" || act == u"expanded")
        return std::nullopt;
    if (act == u"delayed")
        return BounceClass::Soft;
    const QRegularExpressionMatch code = enhancedCodePattern().match(status);
    if (!code.hasMatch())
        return kPermanentWithoutCause; // a failure that names no code
    const int statusClass = code.captured(1).toInt();
    if (statusClass == 2)
        return act == u"failed" ? std::optional(kPermanentWithoutCause) : std::nullopt;
    if (statusClass == 4)
        return BounceClass::Soft;
    const int subject = code.captured(2).toInt();
    const int detail = code.captured(3).toInt();
    const auto rule = std::find_if(std::begin(kPermanentRules), std::end(kPermanentRules), [&](const PermanentRule &r) {
        return r.subject == subject && (r.detail == -1 || r.detail == detail);
    });
    return rule == std::end(kPermanentRules) ? kPermanentWithoutCause : rule->bounceClass;
}

QString enhancedStatusCode(QStringView text)
{
    const QRegularExpressionMatch code = enhancedCodePattern().match(text);
    return code.hasMatch() ? code.captured(0) : QString();
}

QString impliedStatusCode(QStringView text, bool permanent)
{
    QString code = enhancedStatusCode(text);
    if (!code.isEmpty())
        return code;
    const QRegularExpressionMatch reply = replyCodePattern().match(text);
    permanent = reply.hasMatch() ? reply.captured(1) == u"5" : permanent;
    if (permanent && unknownAddressPattern().match(text).hasMatch())
        return QStringLiteral("5.1.1");
    if (reply.hasMatch())
        return reply.captured(1) + QStringLiteral(".0.0");
    return permanent ? QStringLiteral("5.0.0") : QString();
}

ReportedRecipient refusalBounce(const QString &address, const QString &reply)
{
    const bool temporary = reply.trimmed().startsWith(QLatin1Char('4'));
    ReportedRecipient recipient;
    recipient.address = address;
    recipient.action = temporary ? QStringLiteral("delayed") : QStringLiteral("failed");
    recipient.status = enhancedStatusCode(reply);
    recipient.diagnostic = reply.simplified();
    recipient.bounceClass =
        classify(recipient.action, impliedStatusCode(reply, !temporary)).value_or(kPermanentWithoutCause);
    return recipient;
}

} // namespace bounce
