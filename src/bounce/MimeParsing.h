#pragma once

// GLib names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gmime/gmime.h>
#pragma pop_macro("signals")

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <memory>

// The few GMime calls the report reader needs, with GObject references owned.
namespace mime {

struct Unref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using Ref = std::unique_ptr<T, Unref>;

struct ParsedMessage {
    Ref<GMimeMessage> message; // null when not even the headers could be read
    QStringList damage;        // German notes on a damaged structure, each once
};

// Parses a whole message from memory; the parts' contents stay in the one buffer.
ParsedMessage parse(const QByteArray &bytes);

// A leaf part's content with its transfer encoding undone.
QByteArray decodedContent(GMimeObject *part);
// A text part's text, converted from its charset.
QString text(GMimeObject *part);
// The first header of that name, unfolded, RFC 2047 words decoded; empty when absent.
QByteArray header(GMimeObject *object, const char *name);
// Every header of that name, in order.
QList<QByteArray> headers(GMimeObject *object, const char *name);
bool isType(GMimeObject *object, const char *type, const char *subtype);

} // namespace mime
