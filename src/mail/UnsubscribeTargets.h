#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// Where a recipient unsubscribes from a mailing: a mail address, an https URL or both, given
// as one text with the two separated by blanks (in either order).
struct UnsubscribeTargets {
    QString address;
    QString url;

    // Empty text gives no targets; a text that is not an address, an https URL or one of each
    // gives nothing.
    static std::optional<UnsubscribeTargets> parse(const QString &value);

    bool isEmpty() const { return address.isEmpty() && url.isEmpty(); }
    // The header lines of a mail to this list (RFC 2369, and RFC 8058 one-click with a URL),
    // each without its CR LF; a line too long is folded between the bracketed targets, so that unfolding gives
    // the one-line form again.
    QStringList headerLines() const;
};
