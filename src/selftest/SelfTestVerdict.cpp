/*
 * Turns a received test mail into German report lines. lines() passes the Authentication-Results
 * fields added on the way to AuthenticationResults::ofReceivingHost. It parses every
 * DKIM-Signature field and lets DkimCoverage relate those signatures to the host's results and the
 * From domain. Helpers phrase SPF, DKIM, DMARC and unsubscribe coverage, and each quotes the
 * statement or tags it rests on. The lines come in this order: host, SPF, DKIM, DMARC, unreadable
 * statements, unsubscribe.
 */
#include "selftest/SelfTestVerdict.h"

#include "selftest/AuthenticationResults.h"
#include "selftest/DkimCoverage.h"
#include "selftest/ReceivedMail.h"

namespace SelfTestVerdict {

namespace {

QString quoted(const QString &text)
{
    // Wraps the text in German low-high quotation marks.
    return QStringLiteral("„%1“").arg(text);
}

// The result in words, with the statement as the host wrote it.
QString described(const AuthenticationResult &result)
{
    // A result word not listed here is shown as written, e.g. "foo" stays "foo".
    static const QMap<QString, QString> words{
        {QStringLiteral("pass"), QStringLiteral("bestanden")},
        {QStringLiteral("fail"), QStringLiteral("nicht bestanden")},
        {QStringLiteral("softfail"), QStringLiteral("nicht bestanden, nur als Verdacht (softfail)")},
        {QStringLiteral("neutral"), QStringLiteral("ohne Aussage")},

        {QStringLiteral("temperror"), QStringLiteral("vorübergehender Fehler beim Prüfen")},
        {QStringLiteral("permerror"), QStringLiteral("fehlerhafter Eintrag")},
        {QStringLiteral("policy"), QStringLiteral("durch eine Richtlinie des Empfängers abgelehnt")},
    };
    // Rebuilds the statement from its parts as method=result, then the properties in the map's
    // order, then reason and comment, e.g. "spf=pass smtp.mailfrom=verein.de (ok)".
    QStringList statement{result.method + QLatin1Char('=') + result.result};
    for (auto it = result.properties.cbegin(); it != result.properties.cend(); ++it)
        statement << it.key() + QLatin1Char('=') + it.value();
    if (!result.reason.isEmpty())
        statement << QStringLiteral("reason=") + quoted(result.reason);
    if (!result.comment.isEmpty())
        statement << QLatin1Char('(') + result.comment + QLatin1Char(')');
    // "none" says what was missing, which differs by method.
    static const QMap<QString, QString> nothingFound{
        {QStringLiteral("spf"), QStringLiteral("kein SPF-Eintrag")},
        {QStringLiteral("dkim"), QStringLiteral("keine Signatur")},
        {QStringLiteral("dmarc"), QStringLiteral("kein DMARC-Eintrag")},
    };
    // For "none" the wording depends on the method: dkim=none gives "keine Signatur", and an
    // unlisted method gives "nichts geprüft".
    const QString word = result.result == QLatin1String("none")
                             ? nothingFound.value(result.method, QStringLiteral("nichts geprüft"))
                             : words.value(result.result, result.result);
    // Example: dkim=pass with header.d=x gives "bestanden (dkim=pass header.d=x)".
    return QStringLiteral("%1 (%2)").arg(word, statement.join(QLatin1Char(' ')));
}

// Only the first result of the method counts; later ones of the same method in that field are
// ignored.
std::optional<AuthenticationResult> firstOf(const AuthenticationResultsField &host, const QString &method)
{
    for (const AuthenticationResult &result : host.results)
        if (result.method == method)
            return result;
    return std::nullopt;
}

QString methodLine(const AuthenticationResultsField &host, const QString &method, const QString &label)
{
    const std::optional<AuthenticationResult> result = firstOf(host, method);
    if (!result)
        return QStringLiteral("%1: Der empfangende Server %2 nennt kein %1-Ergebnis.").arg(label, host.authservId);
    return QStringLiteral("%1: %2.").arg(label, described(*result));
}

QString alignmentText(const DkimCoverage &dkim, const QString &fromDomain)
{
    switch (dkim.alignment) {
    case Alignment::Aligned:
        return QStringLiteral("zur Absenderdomain %1 ausgerichtet").arg(fromDomain);
    case Alignment::NotAligned:
        return fromDomain.isEmpty() ? QStringLiteral("nicht ausgerichtet: die Testmail nennt keine Absenderdomain")
                                    : QStringLiteral("nicht zur Absenderdomain %1 ausgerichtet").arg(fromDomain);
    case Alignment::Unknown:
        break;
    }
    // Reached for Alignment::Unknown, since that case only breaks out of the switch.
    return QStringLiteral("Ausrichtung zur Absenderdomain %1 nicht prüfbar: die Public-Suffix-Liste ist nicht lesbar")
        .arg(fromDomain);
}

QString dkimLine(const DkimCoverage &dkim, const AuthenticationResultsField &host, bool hostReported,
                 const QString &fromDomain)
{
    // Even without a signature, the host's dkim result is shown when the host reported one, e.g.
    // "dkim=none".
    if (!dkim.signature) {
        const std::optional<AuthenticationResult> result =
            hostReported ? firstOf(host, QStringLiteral("dkim")) : std::nullopt;
        return QStringLiteral("DKIM: Die Testmail trägt keine DKIM-Signatur%1.")
            .arg(result ? QStringLiteral("; der empfangende Server meldet ") + described(*result) : QString());
    }
    const QString signature =
        QStringLiteral("Signatur von d=%1, %2").arg(dkim.signature->domain, alignmentText(dkim, fromDomain));
    // Without a host field the signature is described but its validity is left open.
    if (!hostReported)
        return QStringLiteral("DKIM: %1; ob sie gültig ist, hat der empfangende Server nicht gemeldet.").arg(signature);
    // The result DkimCoverage matched to this signature; it is empty when the host named none for
    // it, even if the host lists other dkim results.
    if (!dkim.result)
        return QStringLiteral("DKIM: %1; der empfangende Server %2 nennt kein Ergebnis für sie.")
            .arg(signature, host.authservId);
    return QStringLiteral("DKIM: %1, %2.").arg(described(*dkim.result), signature);
}

QString unsubscribeLine(const ReceivedMail &mail, const DkimCoverage &dkim)
{
    // fields() lowers the name, so this mixed-case spelling matches a field stored in lower case.
    if (mail.fields("List-Unsubscribe").isEmpty())
        return QStringLiteral("List-Unsubscribe: Die Testmail enthält kein List-Unsubscribe-Feld; Abmelden mit "
                              "einem Klick (RFC 8058) wird nicht angeboten.");
    if (!dkim.signature)
        return QStringLiteral("List-Unsubscribe: Ohne DKIM-Signatur ist das Feld nicht geschützt; Abmelden mit "
                              "einem Klick (RFC 8058) verlangt List-Unsubscribe und List-Unsubscribe-Post signiert.");
    // The h= tag is rebuilt for quoting from the lowered list, e.g. "h=from:to:list-unsubscribe".
    const QString h = QStringLiteral("h=") + dkim.signature->signedHeaders.join(QLatin1Char(':'));
    QStringList missing;
    for (const QString &name : {QStringLiteral("List-Unsubscribe"), QStringLiteral("List-Unsubscribe-Post")})
        if (!dkim.signature->signs(name))
            missing << name;
    if (missing.isEmpty())
        return QStringLiteral("List-Unsubscribe: List-Unsubscribe und List-Unsubscribe-Post sind von der "
                              "DKIM-Signatur von d=%1 abgedeckt (%2).")
            .arg(dkim.signature->domain, h);
    // Example: if only List-Unsubscribe is signed, missing names List-Unsubscribe-Post; if both
    // are unsigned, they are joined with " und ".
    return QStringLiteral("List-Unsubscribe: Die DKIM-Signatur von d=%1 deckt %2 nicht ab (%3); Abmelden mit einem "
                          "Klick (RFC 8058) bieten große Anbieter so nicht an.")
        .arg(dkim.signature->domain, missing.join(QStringLiteral(" und ")), h);
}

} // namespace

QStringList lines(const ReceivedMail &mail)
{
    if (!mail.isReadable())
        return {QStringLiteral("Die Testmail ist nicht lesbar: ihre Kopfzeilen ließen sich nicht lesen.")};
    QStringList lines;
    // Only fields above From count, so Authentication-Results fields the mail was sent with are
    // left out.
    const QStringList added = mail.fieldsAddedOnTheWay("Authentication-Results");
    const AuthenticationResultsField host = AuthenticationResults::ofReceivingHost(added);
    // An empty authserv-id is taken to mean that no usable host field was found.
    const bool hostReported = !host.authservId.isEmpty();
    if (added.isEmpty()) {
        lines << QStringLiteral("Der empfangende Server hat kein Authentication-Results-Feld hinzugefügt; SPF, DKIM "
                                "und DMARC bleiben ungeprüft.");
    } else if (!hostReported) {
        // value(0) gives an empty text when no statement was kept, so then only the quotes appear.
        lines << QStringLiteral("Das oberste Authentication-Results-Feld ist nicht lesbar: %1")
                     .arg(quoted(host.unreadable.value(0)));
    } else {
        lines << QStringLiteral("Der empfangende Server %1 meldet:").arg(host.authservId);
        lines << methodLine(host, QStringLiteral("spf"), QStringLiteral("SPF"));
    }

    QList<DkimSignature> signatures;
    for (const QString &field : mail.fields("DKIM-Signature"))
        signatures << DkimSignature::parse(field);
    // Built even without a host report, so the DKIM line can still describe the signature and its
    // alignment.
    const DkimCoverage dkim = DkimCoverage::of(signatures, host.results, mail.fromDomain());
    lines << dkimLine(dkim, host, hostReported, mail.fromDomain());
    // DMARC and the unreadable statements need a host field; the SPF line was added above under
    // the same condition.
    if (hostReported) {
        lines << methodLine(host, QStringLiteral("dmarc"), QStringLiteral("DMARC"));
        for (const QString &statement : host.unreadable)
            lines << QStringLiteral("Nicht lesbar im Authentication-Results-Feld von %1: %2")
                         .arg(host.authservId, quoted(statement));
    }
    // The unsubscribe line is added in every readable case, since it rests only on the mail's own
    // fields.
    lines << unsubscribeLine(mail, dkim);
    return lines;
}

} // namespace SelfTestVerdict
