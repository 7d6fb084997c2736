#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

// One method's verdict in an Authentication-Results field (RFC 8601): "dkim=pass
// (good signature) header.d=example.org".
struct AuthenticationResult {
    QString method; // lower case: "spf", "dkim", "dmarc", …
    QString result; // lower case: "pass", "fail", "softfail", …
    QString reason;
    // What the receiving host wrote in parentheses, joined; OpenDMARC puts the policy there.
    QString comment;
    // "ptype.property" in lower case → value: "header.d", "smtp.mailfrom", "policy.dmarc".
    QMap<QString, QString> properties;

    QString property(const QString &name) const { return properties.value(name); }
};

// One Authentication-Results field as read.
struct AuthenticationResultsField {
    QString authservId; // empty: the field is unreadable
    QList<AuthenticationResult> results;
    // Statements that follow no form of RFC 8601, as they stand: said, never dropped silently.
    QStringList unreadable;
};

namespace AuthenticationResults {

// Reads one field's unfolded value.
AuthenticationResultsField parse(const QString &value);

// The results the receiving host added, from the fields in the order they stand in the
// message, topmost first, taken only from above the fields of the mail as it was sent. A host
// adds its fields on top, and RFC 8601 (section 5) has it remove fields under its own
// authserv-id from incoming mail; so the topmost field names the receiving host, and fields
// under any other authserv-id come from elsewhere (a relay of the sender's, a forged copy) and
// are not believed.
AuthenticationResultsField ofReceivingHost(const QStringList &fieldsTopmostFirst);

} // namespace AuthenticationResults
