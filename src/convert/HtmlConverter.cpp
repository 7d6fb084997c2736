/*
 * Turns an HTML body into plain text in one forward pass. run reads the input character by
 * character, folds spaces and line breaks into single blanks, decodes entities and maps known tags
 * to line breaks, list marks, rules, image text and link targets. Every output piece goes through
 * appendPiece, which tracks the trailing blanks and adds the quote mark after each CR LF while a
 * blockquote is open. The ForwardSearch members find the next '>', ';', blank, "</script>" and
 * "</pre>" without rescanning, because m_pos only moves forward. The result is trimmed in place
 * and moved out.
 */
#include "convert/HtmlConverter.h"

#include "convert/HtmlEntities.h"
#include "convert/HtmlScan.h"
#include "convert/modHTML2Text.h"
#include "platform/CrLf.h"

#include <algorithm>
#include <string_view>

namespace modHTML2Text {
namespace {

// A paragraph break is two CR LF pairs, that is, one empty line.
const QString kParagraph = QStringLiteral("\r\n\r\n");

bool startsWithNoCase(QStringView s, QStringView prefix)
{
    return s.startsWith(prefix, Qt::CaseInsensitive);
}

class Converter {
public:
    // The image template is held by reference, so the caller's string must outlive the converter.
    Converter(QStringView text, const QString &imageTemplate)
        : m_text(text), m_imageTemplate(imageTemplate), m_tagEnd(text, u">"), m_entityEnd(text, u";"),
          m_blank(text, u" "), m_scriptEnd(text, u"</script>"), m_preEnd(text, u"</pre>")
    {
        m_result.reserve(text.size());
    }

    QString run()
    {
        while (m_pos < m_text.size()) {
            // m_pos is already past c when a reader is chosen, so each reader starts one after the
            // character that selected it.
            const QChar c = m_text[m_pos++];
            switch (c.unicode()) {
            case u' ':
                // The first space becomes one blank and the spaces after it are dropped: "a   b"
                // gives "a b".
                appendPiece(u" ");
                skipBlanks();
                break;
            case u'\r':
            case u'\n':
                readLineBreak();
                break;
            case u'<':
                readTag();
                break;
            case u'&':
                readEntity();
                break;
            default:
                readPlainRun();
            }
        }
        return finalTrim();
    }

private:
    // Ordinary characters are pieces of their own that no rule looks at: take them as one run.
    void readPlainRun()
    {
        // The first character of the run was consumed by run(), hence one back.
        const qsizetype start = m_pos - 1;
        while (m_pos < m_text.size()) {
            const char16_t c = m_text[m_pos].unicode();
            if (c == u' ' || c == u'\r' || c == u'\n' || c == u'<' || c == u'&')
                break;
            ++m_pos;
        }
        appendPiece(m_text.sliced(start, m_pos - start));
    }

    void skipBlanks()
    {
        while (m_pos < m_text.size() && m_text[m_pos] == u' ')
            ++m_pos;
    }

    void readLineBreak()
    {
        // A line break becomes a blank unless the result already ends in a blank or CR LF, so
        // "a\r\nb" gives "a b" and a break right after a <br> adds nothing.
        if (!m_result.endsWith(u' ') && !m_result.endsWith(kCrLf))
            appendPiece(u" ");
        // A CR LF pair is consumed as one break.
        if (m_pos < m_text.size() && m_text[m_pos] == u'\n')
            ++m_pos;
        skipBlanks();
    }

    void readEntity()
    {
        const qsizetype semicolon = m_entityEnd.from(m_pos);
        const qsizetype blank = m_blank.from(m_pos);
        // The '&' starts an entity only when a ';' follows before any space: in "a & b" the '&'
        // stays as text and scanning goes on right after it.
        if (semicolon < 0 || (blank >= 0 && blank < semicolon)) {
            appendPiece(u"&");
            return;
        }
        const QStringView name = m_text.sliced(m_pos, semicolon - m_pos);
        m_pos = semicolon + 1;
        if (const std::optional<QChar> character = lookupEntity(name))
            appendPiece(QStringView(&*character, 1));
        else
            appendPiece(QString(u'&' + name.toString() + u';'));
    }

    void readTag()
    {
        const qsizetype end = m_tagEnd.from(m_pos);
        // Without a later '>' nothing is appended and scanning resumes just after the '<'.
        if (end < 0)
            return;
        const QStringView tag = m_text.sliced(m_pos, end - m_pos);
        m_pos = end + 1;
        // The name ends at the first blank: "a href=x" gives name "a" and attributes "href=x".
        const qsizetype blank = tag.indexOf(u' ');
        const QStringView name = blank < 0 ? tag : tag.first(blank);
        appendPiece(tagPiece(name, blank < 0 ? QStringView() : tag.sliced(blank + 1)));
    }

    // Only links and images look at their attributes.
    static QString attributeText(QStringView raw)
    {
        QString attributes = trimBlanks(raw).toString();
        // CR LF pairs inside the attributes are removed, so a value broken over lines is joined
        // again.
        if (attributes.contains(u'\r'))
            attributes.remove(kCrLf);
        return attributes;
    }

    // Matches the tag name against the rules' names regardless of case. A short ASCII name, as
    // every name with a rule is, is lowered once: Qt's comparison folds the case of every
    // character for every rule and cost a quarter of the pass. Other names keep that
    // comparison, which also folds letters outside ASCII.
    static auto nameMatcher(QStringView name)
    {
        struct Matcher {
            // Twelve bytes hold names up to eleven characters; "sigboundary", the longest name
            // with a rule, has eleven.
            char lower[12] = {};
            qsizetype size = -1; // -1: not short ASCII
            QStringView name;
            bool operator()(std::string_view tag) const
            {
                if (size >= 0)
                    return std::string_view(lower, size) == tag;
                return name.compare(QLatin1StringView(tag.data(), tag.size()), Qt::CaseInsensitive) == 0;
            }
        } matcher;
        matcher.name = name;
        if (name.size() < qsizetype(sizeof matcher.lower) &&
            std::all_of(name.begin(), name.end(), [](QChar c) { return c.unicode() < 0x80; })) {
            for (qsizetype i = 0; i < name.size(); ++i)
                matcher.lower[i] = char(QChar::toLower(name[i].unicode()));
            matcher.size = name.size();
        }
        return matcher;
    }

    QString tagPiece(QStringView name, QStringView rawAttributes)
    {
        const auto is = nameMatcher(name);
        if (is("p"))
            return m_result.endsWith(kParagraph) ? QString() : kParagraph;
        if (is("/div"))
            return m_result.endsWith(kCrLf) ? QString() : kCrLf;
        if (is("br") || is("ul") || is("/ul") || is("ol") || is("/ol"))
            return kCrLf;
        if (is("li"))
            return QStringLiteral("\r\n   - ");
        if (is("blockquote") || is("/blockquote")) {
            // The opening tag turns quoting on and the closing tag turns it off; neither adds
            // text.
            m_quoting = !name.startsWith(u'/');
            return {};
        }
        if (is("img"))
            return m_imageTemplate.isEmpty() ? QString() : imagePiece(attributeText(rawAttributes));
        if (is("a")) {
            // The target is kept until "/a", where linkPiece decides whether it is shown.
            m_link = hrefOf(attributeText(rawAttributes));
            return {};
        }
        if (is("/a"))
            return linkPiece();
        if (is("hr"))
            return kCrLf + QString(70, u'-') + kCrLf;
        if (is("sigboundary"))
            return QStringLiteral("\r\n-- \r\n");
        if (is("script")) {
            const qsizetype close = m_scriptEnd.from(m_pos);
            // m_pos moves to the start of "</script>", so the script's text never reaches the
            // output and the closing tag is then read as a tag without a rule; without a closing
            // tag the script text is converted like any other text.
            if (close >= 0)
                m_pos = close;
            return {};
        }
        if (is("pre"))
            return preformattedPiece();
        return {};
    }

    QString preformattedPiece()
    {
        const qsizetype close = m_preEnd.from(m_pos);
        // Without "</pre>" only a paragraph break is added; otherwise the content is copied
        // verbatim between CR LF pairs, with no blank folding and no entity decoding.
        if (close < 0)
            return kParagraph;
        const QStringView content = m_text.sliced(m_pos, close - m_pos);
        m_pos = close;
        return kCrLf + content.toString() + kCrLf;
    }

    static QString hrefOf(const QString &attributes)
    {
        for (const QString &attribute : SplitOutsideQuotes(attributes, QStringLiteral(" "))) {
            // The first attribute starting with "href=", regardless of case, gives the target.
            if (startsWithNoCase(attribute, u"href="))
                return StripQuotes(attribute.mid(5));
        }
        return {};
    }

    QString imagePiece(const QString &attributes) const
    {
        QString alternative;
        QString source;
        for (const QString &attribute : SplitOutsideQuotes(attributes, QStringLiteral(" "))) {
            if (startsWithNoCase(attribute, u"src="))
                source = StripQuotes(attribute.mid(4));
            else if (startsWithNoCase(attribute, u"alt="))
                alternative = StripQuotes(attribute.mid(4));
            // The scan stops as soon as both values are found.
            if (!alternative.isEmpty() && !source.isEmpty())
                break;
        }
        if (trimBlanks(alternative).isEmpty())
            alternative = QStringLiteral("Image ") + source;
        const QString text = ReplaceNoCase(ReplaceNoCase(m_imageTemplate, QStringLiteral("%imgalt"), alternative),
                                           QStringLiteral("%imgsrc"), source);
        // Blanks on both sides keep the image text apart from the surrounding words.
        return u' ' + text + u' ';
    }

    // A link's target is shown in brackets unless the visible text already shows it.
    QString linkPiece()
    {
        if (trimBlanks(m_link).isEmpty())
            return {};
        if (startsWithNoCase(m_link, u"mailto:"))
            m_link.remove(0, 7);
        const QStringView shown = trimmedResult();
        if (shown.endsWith(m_link, Qt::CaseInsensitive))
            return {};
        if (startsWithNoCase(m_link, u"http://") && shown.endsWith(QStringView(m_link).sliced(7), Qt::CaseInsensitive))
            return {};
        QString piece = QStringLiteral(" [") + m_link + u']';
        m_link.clear();
        return piece;
    }

    // The result without blanks at its ends, found without copying it.
    QStringView trimmedResult()
    {
        // An empty or all-blank result has no trimmed part.
        if (m_trailingBlanks == m_result.size())
            return {};
        // The leading blanks are counted only once the result holds a non-blank character; later
        // appends cannot change them, so the cached value stays valid.
        if (m_firstNonBlank < 0)
            m_firstNonBlank = leadingBlanks(m_result);
        return QStringView(m_result).sliced(m_firstNonBlank, m_result.size() - m_trailingBlanks - m_firstNonBlank);
    }

    void appendPiece(QStringView piece)
    {
        if (piece.isEmpty())
            return;
        m_result.append(piece);
        // In quoting mode each piece ending in CR LF is followed by "> ", and the mark's blank
        // becomes the only trailing blank.
        if (m_quoting && piece.endsWith(kCrLf)) {
            m_result.append(u"> ");
            m_trailingBlanks = 1;
            return;
        }
        const qsizetype trailing = trailingBlanks(piece);
        // A piece made only of blanks adds to the previous count, any other piece replaces it: "ab
        // " followed by " " gives 2.
        m_trailingBlanks = trailing == piece.size() ? m_trailingBlanks + trailing : trailing;
    }

    // Trims in place: the result is as large as the input, a copy would cost as much again.
    QString finalTrim()
    {
        // Blanks and CR LF pairs are stripped alternately from both ends until neither is left.
        QStringView rest = trimBlanks(m_result);
        while (rest.startsWith(kCrLf))
            rest = trimBlanks(rest.sliced(2));
        while (rest.endsWith(kCrLf))
            rest = trimBlanks(rest.chopped(2));
        // The start is rest's offset inside m_result; an empty rest truncates everything.
        const qsizetype start = rest.isEmpty() ? 0 : rest.data() - m_result.constData();
        m_result.truncate(start + rest.size());
        m_result.remove(0, start);
        return std::move(m_result);
    }

    QStringView m_text;
    qsizetype m_pos = 0;
    QString m_result;
    // Number of spaces at the end of m_result, kept by appendPiece so that trimmedResult needs no
    // scan.
    qsizetype m_trailingBlanks = 0;
    // -1 until trimmedResult first needs the count of leading blanks.
    qsizetype m_firstNonBlank = -1;
    bool m_quoting = false;
    QString m_link;
    const QString &m_imageTemplate;
    ForwardSearch m_tagEnd, m_entityEnd, m_blank, m_scriptEnd, m_preEnd;
};

} // namespace

QString convertBody(QStringView body, const QString &imageTemplate)
{
    return Converter(body, imageTemplate).run();
}

} // namespace modHTML2Text
