#pragma once

#include <QHostAddress>
#include <QString>

// The macros of SPF domain specifications (RFC 7208 section 7): "%{i}", "%{d2}", "%{ir}" …
namespace SpfMacro {

struct Context {
    QString sender;       // the envelope sender, local-part@domain
    QString domain;       // the domain whose record is being read
    QHostAddress address; // the address being checked
};

// Whether every "%" starts a well-formed macro.
bool isWellFormed(const QString &spec);

// The specification with its macros filled in, cut from the left to at most 253 characters.
QString expand(const QString &spec, const Context &context);

} // namespace SpfMacro
