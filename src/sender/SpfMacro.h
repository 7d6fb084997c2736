#pragma once

#include <QHostAddress>
#include <QString>

// The macros of SPF domain names with placeholders (RFC 7208, section 7): "%{i}", "%{d2}", "%{ir}" …
namespace SpfMacro {

struct Context {
    QString sender;       // the envelope sender, local-part@domain
    QString domain;       // the domain whose record is being read
    QHostAddress address; // the address being checked
};

// Whether every "%" starts a well-formed macro.
bool isWellFormed(const QString &text);

// The text with its macros filled in, cut from the left to at most 253 characters.
QString expand(const QString &text, const Context &context);

} // namespace SpfMacro
