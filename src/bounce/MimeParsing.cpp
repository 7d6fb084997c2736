/*
 * Wraps the GMime calls the reader needs, so that every GObject it creates is released by `Ref`.
 * `parse` initialises GMime once per process and builds a message from one memory buffer. While
 * parsing, it gathers de-duplicated German damage notes through the parser's warning callback. The
 * other functions read a parsed message: decoded part contents, charset-converted text, headers,
 * and content-type tests.
 */
#include "bounce/MimeParsing.h"

#include <mutex>

namespace mime {

namespace {

void initialise()
{
    // `call_once` makes the first `parse` call from any thread initialise GMime, and every other
    // call wait until that is done.
    static std::once_flag once;
    std::call_once(once, [] { g_mime_init(); });
}

// Parser findings that mean parts may be missing or cut short; the others (a repeated
// header, unencoded 8-bit text, an odd parameter) leave the structure whole.
QString damageNote(GMimeParserWarning warning)
{
    // Warnings not listed here yield an empty note and are not recorded.
    switch (warning) {
    case GMIME_WARN_MALFORMED_MULTIPART:
        return QStringLiteral("Ein mehrteiliger MIME-Teil enthält keine Teile.");
    case GMIME_WARN_TRUNCATED_MESSAGE:
        return QStringLiteral("Die Nachricht ist abgeschnitten: eine MIME-Grenze wird nicht geschlossen.");
    case GMIME_WARN_MALFORMED_MESSAGE:
        return QStringLiteral("Die Nachricht ist fehlerhaft aufgebaut.");
    case GMIME_CRIT_INVALID_HEADER_NAME:
        return QStringLiteral("Eine Kopfzeile ist unlesbar; Teile der Nachricht können fehlen.");
    case GMIME_CRIT_MULTIPART_WITHOUT_BOUNDARY:
        return QStringLiteral("Ein mehrteiliger MIME-Teil nennt keine Grenze.");
    case GMIME_CRIT_NESTING_OVERFLOW:
        return QStringLiteral("Die MIME-Teile sind zu tief verschachtelt.");
    case GMIME_WARN_PART_WITHOUT_CONTENT:
        return QStringLiteral("Ein MIME-Teil endet ohne Inhalt.");
    case GMIME_CRIT_PART_WITHOUT_HEADERS_OR_CONTENT:
        return QStringLiteral("Ein MIME-Teil hat weder Kopfzeilen noch Inhalt.");
    default:
        return {};
    }
}

void noteWarning(gint64, GMimeParserWarning warning, const gchar *, gpointer notes)
{
    const QString note = damageNote(warning);
    // `notes` is the list registered with the options in `parse`. The `contains` check keeps each
    // note once, however often the parser repeats the warning.
    auto *damage = static_cast<QStringList *>(notes);
    if (!note.isEmpty() && !damage->contains(note))
        damage->append(note);
}

struct OptionsFree {
    void operator()(GMimeParserOptions *options) const { g_mime_parser_options_free(options); }
};

} // namespace

ParsedMessage parse(const QByteArray &bytes)
{
    initialise();
    ParsedMessage parsed;
    const std::unique_ptr<GMimeParserOptions, OptionsFree> options(g_mime_parser_options_new());
    // The callback writes into `parsed.damage` only while `g_mime_parser_construct_message` runs,
    // before `parsed` is returned.
    g_mime_parser_options_set_warning_callback(options.get(), noteWarning, &parsed.damage);
    // One copy into GMime's buffer; with a persistent stream the parts refer into it.
    const Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.constData(), size_t(bytes.size())));
    const Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
    g_mime_parser_set_persist_stream(parser.get(), TRUE);
    // A null result leaves `message` empty, which the reader treats as unreadable headers.
    parsed.message.reset(g_mime_parser_construct_message(parser.get(), options.get()));
    return parsed;
}

QByteArray decodedContent(GMimeObject *part)
{
    // Multiparts and message parts are not leaf parts, so they give an empty array.
    if (!GMIME_IS_PART(part))
        return {};
    GMimeDataWrapper *content = g_mime_part_get_content(GMIME_PART(part));
    if (!content)
        return {};
    const Ref<GMimeStream> decoded(g_mime_stream_mem_new());
    // The data wrapper writes its content with the transfer encoding decoded into a fresh memory
    // stream. That stream's byte array is then copied into the QByteArray.
    g_mime_data_wrapper_write_to_stream(content, decoded.get());
    const GByteArray *bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(decoded.get()));
    return QByteArray(reinterpret_cast<const char *>(bytes->data), qsizetype(bytes->len));
}

QString text(GMimeObject *part)
{
    // Non-text parts, such as a delivery-status body, are read as UTF-8 without any charset
    // conversion.
    if (!GMIME_IS_TEXT_PART(part))
        return QString::fromUtf8(decodedContent(part));
    char *converted = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
    const QString result = QString::fromUtf8(converted);
    // `g_mime_text_part_get_text` returns a newly allocated string that must be freed here.
    g_free(converted);
    return result;
}

QByteArray header(GMimeObject *object, const char *name)
{
    const char *value = g_mime_object_get_header(object, name);
    return value ? QByteArray(value).trimmed() : QByteArray();
}

QList<QByteArray> headers(GMimeObject *object, const char *name)
{
    QList<QByteArray> values;
    GMimeHeaderList *list = g_mime_object_get_header_list(object);
    const int count = g_mime_header_list_get_count(list);
    for (int index = 0; index < count; ++index) {
        GMimeHeader *header = g_mime_header_list_get_header_at(list, index);
        // Names are compared ASCII case-insensitively, so "x-failed-recipients" matches too.
        if (g_ascii_strcasecmp(g_mime_header_get_name(header), name) == 0)
            values << QByteArray(g_mime_header_get_value(header)).trimmed();
    }
    return values;
}

bool isType(GMimeObject *object, const char *type, const char *subtype)
{
    GMimeContentType *contentType = g_mime_object_get_content_type(object);
    // A part without a content type never matches.
    return contentType && g_mime_content_type_is_type(contentType, type, subtype);
}

} // namespace mime
