#pragma once

#include <QString>
#include <QStringList>

// The tags of a DKIM-Signature field (RFC 6376, section 3.5) that say who signed and what.
struct DkimSignature {
    QString domain;            // d=, lower case
    QString selector;          // s=
    QStringList signedHeaders; // h=, lower case, in order

    // Empty domain when the field has no d= tag.
    static DkimSignature parse(const QString &value);
    bool signs(const QString &headerName) const { return signedHeaders.contains(headerName.toLower()); }
};
