#pragma once

#include "selftest/AuthenticationResults.h"
#include "selftest/DkimSignature.h"

#include <optional>

// Whether a signing domain is aligned with the From domain, relaxed as DMARC checks it by
// default: the same organisational domain by the public suffix list.
enum class Alignment { Aligned, NotAligned, Unknown /* the public suffix list is not readable */ };
Alignment relaxedAlignment(const QString &signingDomain, const QString &fromDomain);

// The DKIM signature of a received mail that counts: the one the receiving host passed and
// that is aligned with From, else the best of the rest, earlier ones first.
struct DkimCoverage {
    std::optional<DkimSignature> signature; // none: the mail is not signed
    Alignment alignment = Alignment::Unknown;
    // What the receiving host said of this signature; none when it named no result for it.
    std::optional<AuthenticationResult> result;

    static DkimCoverage of(const QList<DkimSignature> &signatures, const QList<AuthenticationResult> &hostResults,
                           const QString &fromDomain);
};
