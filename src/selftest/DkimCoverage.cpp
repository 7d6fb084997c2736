#include "selftest/DkimCoverage.h"

#include "platform/DomainNames.h"

namespace {

// The host's dkim result names the signature by its domain (header.d, or the domain of
// header.i) and, where given, its selector.
bool isResultOf(const AuthenticationResult &result, const DkimSignature &signature)
{
    if (result.method != QLatin1String("dkim"))
        return false;
    QString domain = result.property(QStringLiteral("header.d")).toLower();
    if (domain.isEmpty())
        domain = result.property(QStringLiteral("header.i")).section(QLatin1Char('@'), -1).toLower();
    const QString selector = result.property(QStringLiteral("header.s"));
    return !domain.isEmpty() && domain == signature.domain && (selector.isEmpty() || selector == signature.selector);
}

} // namespace

Alignment relaxedAlignment(const QString &signingDomain, const QString &fromDomain)
{
    if (signingDomain.isEmpty() || fromDomain.isEmpty())
        return Alignment::NotAligned;
    if (signingDomain.compare(fromDomain, Qt::CaseInsensitive) == 0)
        return Alignment::Aligned;
    const QString signing = platform::organisationalDomain(signingDomain);
    const QString from = platform::organisationalDomain(fromDomain);
    if (signing.isEmpty() || from.isEmpty())
        return Alignment::Unknown;
    return signing == from ? Alignment::Aligned : Alignment::NotAligned;
}

DkimCoverage DkimCoverage::of(const QList<DkimSignature> &signatures, const QList<AuthenticationResult> &hostResults,
                              const QString &fromDomain)
{
    DkimCoverage best;
    int bestScore = -1;
    for (const DkimSignature &signature : signatures) {
        DkimCoverage candidate;
        candidate.signature = signature;
        candidate.alignment = relaxedAlignment(signature.domain, fromDomain);
        for (const AuthenticationResult &result : hostResults) {
            if (isResultOf(result, signature)) {
                candidate.result = result;
                break;
            }
        }
        const bool passed = candidate.result && candidate.result->result == QLatin1String("pass");
        const int score = (passed ? 2 : 0) + (candidate.alignment == Alignment::Aligned ? 1 : 0);
        if (score > bestScore) {
            best = candidate;
            bestScore = score;
        }
    }
    return best;
}
