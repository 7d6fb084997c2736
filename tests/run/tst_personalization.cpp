/*
 * Tests how serial mail fills per-recipient {{field|replacement}} placeholders, checks them before
 * a run, and sends them. FixedValues supplies field values from a hash. CaptureSink collects the
 * bytes that MailComposer writes. composed() renders one mail without its Message-ID so two
 * renderings can be compared byte for byte. Many tests build the same mail twice, once from the
 * fully filled-in text and once from prepared templates plus the recipient's gaps, with the clock
 * pinned so the Date header matches. The server tests start a RunServer that stores each delivered
 * mail as a numbered .eml file, which readMail turns into JSON.
 */
#include "../mail/MessageIdLine.h"
#include "RunServer.h"
#include "TestMain.h"
#include "convert/modHTML2Text.h"
#include "mail/MailComposer.h"
#include "mail/MessageSink.h"
#include "mail/SendMailEncoders.h"
#include "mail/WireTemplate.h"
#include "mail/clsSendMail.h"
#include "platform/Clock.h"
#include "run/DeliveryJournal.h"
#include "run/MailTemplate.h"
#include "run/PersonalPdfs.h"
#include "run/Personalization.h"
#include "run/RunEngine.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

// Answers placeholder lookups from a fixed field-to-value hash, so template tests need no
// Personalization or member list.
class FixedValues : public MailTemplate::Values {
public:
    explicit FixedValues(QHash<QString, QString> values) : m_values(std::move(values)) {}
    // Looks up by placeholder.field only. An absent field yields a reference to m_none, an empty
    // string, which the tests below rely on for unknown fields and for replacement texts.
    const QString &value(const MailTemplate::Placeholder &placeholder) const override
    {
        const auto found = m_values.constFind(placeholder.field);
        return found == m_values.cend() ? m_none : *found;
    }

private:
    QHash<QString, QString> m_values;
    // Kept as a member so value() can return a reference for missing fields that stays valid as
    // long as this object, rather than a reference to a temporary.
    const QString m_none;
};

// Appends every chunk to data and never reports a write failure, so any refusal seen by composed()
// comes from the composer itself.
class CaptureSink : public MessageSink {
public:
    bool write(const QByteArray &bytes) override
    {
        data += bytes;
        return true;
    }
    QByteArray data;
};

// One mail of a prepared mailing as it goes out, its Message-ID left out.
QByteArray composed(const PreparedMailing &mailing, const MailRecipient &recipient)
{
    CaptureSink sink;
    QString failure;
    // The lambda ignores whatever the composer reports through that callback. A refusal returns a
    // fixed marker without the header/body separator, which is why the byte-comparison test below
    // also checks for that separator.
    if (!MailComposer(mailing, recipient)
             .write(
                 sink, [](const QString &) {}, failure))
        return QByteArrayLiteral("<refused>");
    // Stripping the Message-ID line lets a mail composed from whole texts and one composed from
    // templates match on every other byte.
    return withoutMessageId(sink.data);
}

// Builds a run with one generated recipient per row of values, numbered from 0. Row i's address
// therefore starts with m and i, which the expected display names and recipient addresses below
// depend on. The SMTP port is left for each test to set from its server.
RunDescription club(const QStringList &fieldNames, const QList<QStringList> &values)
{
    RunDescription d;
    d.fieldNames = fieldNames;
    d.fieldValues = values;
    // The recipient count follows the number of value rows, so an empty list yields no recipients
    // and a list holding one empty row yields one.
    for (int i = 0; i < values.size(); ++i)
        d.recipients << QStringLiteral("m%1@verein.de").arg(i);
    d.from = QStringLiteral("vorstand@verein.de");
    d.fromName = QStringLiteral("Vorstand");
    d.smtpHost = QStringLiteral("127.0.0.1");
    return d;
}

// The stored mail as a reader sees it.
QJsonObject readMail(const QString &path)
{
    // Runs the read_mail.py script with the configured test Python on one stored mail and takes
    // its standard output as the JSON description of that mail.
    QProcess reader;
    reader.start(QStringLiteral(BREVANTO_TEST_PYTHON),
                 {testing::testsDir() + QStringLiteral("/run/read_mail.py"), path});
    // Waits up to 30 seconds. A timeout or a nonzero exit aborts the whole test program through
    // qFatal, printing the script's stderr, rather than just failing one check.
    if (!reader.waitForFinished(30000) || reader.exitCode() != 0)
        qFatal("read_mail.py failed: %s", reader.readAllStandardError().constData());
    // Output that is not a JSON object gives an empty object, so later lookups yield empty strings
    // or null instead of crashing.
    return QJsonDocument::fromJson(reader.readAllStandardOutput()).object();
}

// Declares the named RunServer in the caller's scope and fails the current test slot with the
// server's own error if it cannot start. QFAIL returns from the enclosing function, so the macro
// only works inside a void test slot.
#define START_SERVER_WITH(server, options)                                                                             \
    RunServer server;                                                                                                  \
    if (!server.start(options))                                                                                        \
        QFAIL(qPrintable(server.error()));

} // namespace

// Serial mail: placeholders filled in per recipient, checked before the run, and sent
// through a real SMTP server.
class tst_personalization : public QObject {
    Q_OBJECT
private slots:
    // Each row holds a template text, an escape mode stored as int for the data table, and the
    // expected result. The rows cover single braces left alone, spaces inside braces ignored, the
    // three escape modes, replacement texts after "|", unknown fields, and malformed placeholders
    // kept as literal text.
    void fillsPlaceholders_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("escape");
        QTest::addColumn<QString>("expected");
        const int none = int(MailTemplate::Escape::None);
        const int html = int(MailTemplate::Escape::Html);
        const int url = int(MailTemplate::Escape::Url);
        QTest::addRow("no placeholder") << "Hallo {Vorname} }}{{" << none << "Hallo {Vorname} }}{{";
        QTest::addRow("plain") << "Liebe {{Vorname}}, {{ Vorname }}!" << none << "Liebe Anna, Anna!";
        QTest::addRow("html escapes the value")
            << "<p>{{Firma}}</p>" << html << "<p>&lt;Tom &amp; &quot;Jerry&quot;&gt;</p>";
        QTest::addRow("plain keeps the value") << "{{Firma}}" << none << "<Tom & \"Jerry\">";
        QTest::addRow("url encodes the value")
            << "https://v.de/ab?n={{Nachname}}" << url << "https://v.de/ab?n=M%C3%BCller%20%26%20S%C3%B6hne";
        // Briefanrede is not among the fixed values, so it is empty and the replacement text after
        // "|" is used instead.
        QTest::addRow("replacement for empty") << "{{Briefanrede|Liebe Mitglieder}}," << html << "Liebe Mitglieder,";
        // Leer holds only two spaces, so blank counts as empty here. The expected output also
        // shows that the replacement text is inserted unescaped even in Html mode.
        QTest::addRow("replacement for blank") << "{{Leer|<b>Hallo</b>}}" << html << "<b>Hallo</b>";
        QTest::addRow("value wins over replacement") << "{{Vorname|Hallo}}" << none << "Anna";
        QTest::addRow("unknown field is empty") << "[{{Fehlt}}]" << none << "[]";
        // A placeholder without a closing pair stays as literal text, while the complete one
        // before it is still filled.
        QTest::addRow("unclosed stays text") << "{{Vorname}} {{Vorname" << none << "Anna {{Vorname";
        QTest::addRow("empty name stays text") << "{{}}{{Vorname}}" << none << "{{}}Anna";
        // When a second {{ follows before any }}, the first opening stays text and the placeholder
        // starts at the later one.
        QTest::addRow("nested opening stays text") << "{{ {{Vorname}}" << none << "{{ Anna";
    }
    // Checks the same row two ways: fill() directly, and the serial-mail path where gaps() yields
    // one view per placeholder and a WireTemplate built from pieces() joins pieces and gaps. Both
    // must equal the expected text.
    void fillsPlaceholders()
    {
        QFETCH(QString, text);
        QFETCH(int, escape);
        QFETCH(QString, expected);
        const FixedValues values({{QStringLiteral("Vorname"), QStringLiteral("Anna")},
                                  {QStringLiteral("Firma"), QStringLiteral("<Tom & \"Jerry\">")},
                                  {QStringLiteral("Nachname"), QStringLiteral("Müller & Söhne")},
                                  {QStringLiteral("Leer"), QStringLiteral("  ")}});
        const MailTemplate filled(text);
        QCOMPARE(filled.fill(values, MailTemplate::Escape(escape)), expected);
        // A serial mail's message is handed over as its pieces and gaps.
        QVarLengthArray<QStringView> gaps;
        // gaps holds string views and escapedValues is passed alongside it to gaps(). Both stay in
        // scope through the comparison below, where the views are read.
        QStringList escapedValues;
        filled.gaps(values, MailTemplate::Escape(escape), gaps, escapedValues);
        QCOMPARE(WireTemplate(filled.pieces()).text(gaps), expected);
    }

    // The prepared templates give exactly the bytes of the whole filled-in texts handed to
    // the session, whatever the values bring.
    void preparedMessageKeepsTheBytes_data()
    {
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("html");
        QTest::addColumn<bool>("textPart");
        QTest::addColumn<QStringList>("values"); // Anrede, Vorname, Nachname
        // Anrede carries a replacement while Vorname and Nachname do not, so empty values exercise
        // both cases in one line.
        const QString greeting = QStringLiteral("{{Anrede|Liebe Mitglieder}} {{Vorname}} {{Nachname}},");
        // The newsletter body contains a line starting with a dot, an HTML entity and a non-ASCII
        // letter, so each HTML row also exercises dot-stuffing and charset choice in the static
        // pieces.
        const QString newsletter = QStringLiteral("<html><body>\r\n<p>") + greeting +
                                   QStringLiteral("</p>\r\n<p>Unser Verein l&auml;dt zum Fest für alle.</p>\r\n"
                                                  ".Punkt am Anfang\r\n</body></html>\r\n");
        const QStringList anna{"Liebe", "Anna", "Schmidt"};
        QTest::addRow("plain text") << greeting + "\r\nwie geht's?\r\n" << false << false << anna;
        QTest::addRow("html with text part") << newsletter << true << true << anna;
        QTest::addRow("html without text part") << newsletter << true << false << anna;
        QTest::addRow("umlauts") << newsletter << true << true << QStringList{"Lieber", "Jürgen", "Müller"};
        QTest::addRow("beyond latin-1 in html")
            << newsletter << true << true << QStringList{"Lieber", "Łukasz", "Nowak"};
        QTest::addRow("emoji in plain text") << greeting + "\r\nGrüße\r\n"
                                             << false << false << QStringList{"Hallo", "Anna 🙂", "S"};
        QTest::addRow("html characters") << newsletter << true << true
                                         << QStringList{"Liebe", "Tom & <Jerry>", "\"Groß\""};
        QTest::addRow("empty with and without replacement") << newsletter << true << true << QStringList{"", "", "X"};
        QTest::addRow("blank values") << newsletter << true << true << QStringList{" ", "\t", ""};
        // Values that begin a line with one or more dots check that dot handling applies to lines
        // formed only after filling in.
        QTest::addRow("value starts a line with a dot")
            << QStringLiteral("{{Vorname}} kommt\r\nund {{Nachname}}\r\n{{Anrede}}") << false << false
            << QStringList{".Punkt", "..zwei", "."};
        // Values carrying CR, LF or CRLF create line breaks inside a gap, which the composed mail
        // must treat as the whole filled text would.
        QTest::addRow("value with CR LF") << newsletter << true << true << QStringList{"Liebe", "Anna\r\nBerta", "S"};
        QTest::addRow("value with LF") << greeting << false << false << QStringList{"Liebe", "Anna\n.Berta", "S"};
        QTest::addRow("value with CR") << newsletter << true << true << QStringList{"Liebe\r", "Anna", "S"};
        // A long static run plus long values pushes one line past the line-length limit only once
        // filled in, so line folding must depend on the gaps and not just the pieces.
        QTest::addRow("value makes a line too long")
            << QStringLiteral("<p>") + QString(950, u'a') + greeting + QStringLiteral("</p>\r\nEnde") << true << true
            << QStringList{"Liebe", QString(30, u'b'), QString(40, u'c') + " " + QString(1200, u'd')};
        // The static lines are non-ASCII and long on their own. A value beyond Latin-1 may then
        // switch the whole message's encoding, changing how those fixed lines are written too.
        QTest::addRow("value makes static lines utf-8 and too long")
            << QString(600, u'ä') + QStringLiteral("\r\n") + greeting + QStringLiteral("\r\n") + QString(400, u'ö') +
                   QStringLiteral(" ") + QString(400, u'ü')
            << false << false << QStringList{"Liebe", "Łukasz", "N"};
        // Multi-byte characters near the line limit check that line splitting counts characters
        // and never cuts between the two UTF-16 halves of an emoji.
        QTest::addRow("emoji at the line limit")
            << QString(330, u'x') + greeting << false << false
            << QStringList{"Liebe", QString(300, u'y'), QString::fromUtf8("🙂").repeated(200)};
        QTest::addRow("delete character") << greeting << false << false << QStringList{"Liebe", "A\x7f", "S"};
        // Values are looked at four characters at a time: the rare characters inside a block.
        QTest::addRow("delete and beyond latin-1 inside a block") << greeting << false << false
                                                                  << QStringList{"Liebe Fr\x7f"
                                                                                 "eunde",
                                                                                 "Jürgen-Ĳssel", "Schmidt"};
        QTest::addRow("delete inside a block") << greeting << false << false
                                               << QStringList{"Liebe Fr\x7f"
                                                              "eunde",
                                                              "Anna", "Schmidt"};
        // A CR between high characters puts a line break inside one four-character block.
        QTest::addRow("high characters and a line break inside a block")
            << newsletter << true << true << QStringList{"Liebe", "가나다\r라마바", "S"};
        QTest::addRow("high characters, no break")
            << greeting << false << false << QStringList{"가나다라", "\u8000\uffff\u000e\u007e", "S"};
        QTest::addRow("one line") << QStringLiteral("Hallo {{Vorname}}") << false << false << anna;
        QTest::addRow("placeholders only") << QStringLiteral("{{Vorname}}{{Nachname}}") << false << false << anna;
        QTest::addRow("lf-only text") << QStringLiteral("Hallo {{Vorname}},\n.Zeile zwei\n\n{{Nachname}}\n") << false
                                      << false << anna;
        QTest::addRow("lf-only html") << QStringLiteral("<p>Hallo {{Vorname}},</p>\n<p>Grüße</p>\n") << true << true
                                      << anna;
        QTest::addRow("cr-only text") << QStringLiteral("Hallo {{Vorname}},\r.Zeile\r") << false << false << anna;
        QTest::addRow("cr and lf around an empty value")
            << QStringLiteral("A\r{{Vorname}}\nB\r{{Nachname}}\nC") << false << false << QStringList{"", "", "N"};
        // The replacement text holds entities, which the HTML text part must turn into text just
        // as it would in a fully filled-in message.
        QTest::addRow("replacement text with an entity")
            << QString(newsletter).replace("Liebe Mitglieder", "Liebe&nbsp;Mitglieder&amp;Freunde") << true << true
            << QStringList{"", "Anna", "S"};
        QTest::addRow("long static line")
            << QString(1500, u'e') + QStringLiteral("\r\n{{Vorname}}") << true << true << anna;
    }
    // Builds a one-recipient run from the row's values and gets that recipient's gaps from
    // Personalization. It checks the filled texts against a plain MailTemplate fill, then composes
    // the mail twice, from filled text and from templates plus gaps, and demands identical bytes.
    void preparedMessageKeepsTheBytes()
    {
        QFETCH(QString, message);
        QFETCH(bool, html);
        QFETCH(bool, textPart);
        QFETCH(QStringList, values);
        RunDescription d = club({"Anrede", "Vorname", "Nachname"}, {values});
        d.subject = QStringLiteral("Einladung für {{Vorname}}");
        d.message = message;
        d.asHtml = html;
        d.htmlTextPart = textPart;
        const Personalization p(d);
        const Personalization::Mail mail = p.mailFor(d.recipients[0], values);
        // The message filled in on its own, as the session was given it before templates.
        const MailTemplate reference(SendMailEncoders::withCrLf(message));
        const QString filled =
            reference.fill(FixedValues({{"Anrede", values[0]}, {"Vorname", values[1]}, {"Nachname", values[2]}}),
                           html ? MailTemplate::Escape::Html : MailTemplate::Escape::None);
        QCOMPARE(p.messageTemplate().text(mail.messageGaps), filled);
        if (html && textPart) {
            // The text part takes the values as they are, whatever the HTML escaped.
            const MailTemplate text(modHTML2Text::HtmlToText(reference.text(), QString()));
            QCOMPARE(p.textPartTemplate().text(mail.textPartGaps),
                     text.fill(FixedValues({{"Anrede", values[0]}, {"Vorname", values[1]}, {"Nachname", values[2]}})));
        }
        // The session counts the characters of the filled-in message without making its text.
        const WireText::Bytes bytes = p.messageTemplate().fill(mail.messageGaps);
        QCOMPARE(bytes.characters(),
                 (bytes.utf8 ? QString::fromUtf8(bytes.bytes) : QString::fromLatin1(bytes.bytes)).size());

        platform::setClockForTesting(
            [] { return QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::OffsetFromUTC, 3600); });
        // The session's own mail, given the filled-in texts, against the prepared mailing
        // with the recipient's gaps.
        clsSendMail session;
        session.setFrom(d.from);
        session.setAsHTML(html);
        session.setHtmlTextPart(textPart);
        // Only Vorname appears in the subject. The result is trimmed, so a blank value such as the
        // tab row gives a subject without trailing white space, and the template path must match
        // that.
        session.setSubject(MailTemplate(d.subject).fill(FixedValues({{"Vorname", values[1]}})).trimmed());
        session.setMessage(filled);
        PreparedMailing whole = session.PrepareMailing();
        // The session would derive its text part from the escaped HTML. Replacing it with the
        // template's unescaped text part makes both mails carry the same text part, so the
        // comparison covers everything else.
        if (html && textPart)
            whole.textPart = WireText::prepared(p.textPartTemplate().text(mail.textPartGaps), true);
        MailRecipient recipient;
        // The recipient gets the display name Personalization chose. The same object then gets the
        // gaps for the templated composition, so the addressing is identical in both mails.
        recipient.to = {MailAddress::of(d.recipients[0], mail.displayName)};
        const QByteArray wholeMail = composed(whole, recipient);

        // The second mailing starts from the raw templates. Its subject, message and text-part
        // templates are then replaced by Personalization's, so only the gaps carry the recipient's
        // values.
        session.setSubject(d.subject);
        session.setMessage(d.message);
        PreparedMailing prepared = session.PrepareMailing();
        prepared.subjectTemplate = p.subjectTemplate();
        prepared.messageTemplate = p.messageTemplate();
        if (html && textPart)
            prepared.textPartTemplate = p.textPartTemplate();
        recipient.subjectGaps = mail.subjectGaps;
        recipient.messageGaps = mail.messageGaps;
        recipient.textPartGaps = mail.textPartGaps;
        const QByteArray preparedMail = composed(prepared, recipient);
        platform::setClockForTesting({});
        // Checks for the header/body separator so that two refusal markers, which compare equal,
        // cannot pass as a match.
        QVERIFY(wholeMail.contains("\r\n\r\n"));
        QCOMPARE(preparedMail, wholeMail);
    }

    // An HTML serial mail refers to its attached image as the session's own mail does: the
    // link is made in the template, once, whatever the recipient's values.
    void personalHtmlLinksItsImage()
    {
        // Writes a three-byte file named bild.png. The message refers to it through a different
        // folder and letter case, and the expectations below show the link still becomes
        // cid:bild.png.
        QTemporaryDir folder;
        const QString image = folder.filePath(QStringLiteral("bild.png"));
        QFile file(image);
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("PNG") == 3);
        file.close();
        RunDescription d = club({"Vorname"}, {{"Anna"}});
        d.asHtml = true;
        d.htmlTextPart = false;
        d.subject = QStringLiteral("Bild");
        d.message = QStringLiteral("<p>Hallo {{Vorname}}</p><img src=\"C:\\Bilder\\BILD.png\">");
        d.attachments = {image};
        const Personalization p(d);
        const Personalization::Mail mail = p.mailFor(d.recipients[0], d.fieldValues[0]);
        platform::setClockForTesting(
            [] { return QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::OffsetFromUTC, 3600); });
        clsSendMail session;
        session.setFrom(d.from);
        session.setAsHTML(true);
        session.setHtmlTextPart(false);
        session.setSubject(d.subject);
        session.setAttachment(image);
        // The first mail gets the already filled-in HTML through the session's normal path.
        session.setMessage(p.messageTemplate().text(mail.messageGaps));
        MailRecipient recipient;
        recipient.to = {MailAddress::of(d.recipients[0])};
        const QByteArray whole = composed(session.PrepareMailing(), recipient);

        // The second mail is prepared from the raw HTML and then given the template and gaps. The
        // image link must come out the same, because it is made in the template and not per value.
        session.setMessage(d.message);
        PreparedMailing prepared = session.PrepareMailing();
        prepared.messageTemplate = p.messageTemplate();
        recipient.messageGaps = mail.messageGaps;
        const QByteArray personal = composed(prepared, recipient);
        platform::setClockForTesting({});
        // QVERIFY2 prints the whole composed mail when the expected cid link is missing.
        QVERIFY2(personal.contains("<p>Hallo Anna</p><img src=\"cid:bild.png\">"), personal.constData());
        QVERIFY(personal.contains("Content-Type: multipart/related;"));
        QVERIFY(personal.contains("Content-ID: <bild.png>"));
        QCOMPARE(personal, whole);
    }

    // A CR ending one piece and an LF starting the next: one line break or two, depending on
    // the value between them.
    void breaksAroundAGapStayAsWritten()
    {
        platform::setClockForTesting(
            [] { return QDateTime(QDate(2026, 12, 14), QTime(12, 0), Qt::OffsetFromUTC, 3600); });
        // An empty gap joins CR and LF into one CRLF, leaving .B at a line start that needs
        // dot-stuffing. The gap "x" leaves a bare CR and a bare LF. Each case must compose exactly
        // like the concatenated whole text.
        for (const QString &gap : {QString(), QStringLiteral("x")}) {
            PreparedMailing prepared;
            // With no session preparing this mailing, the Message-ID domain is set by hand so
            // composition has one.
            prepared.messageIdDomain = "localhost";
            prepared.messageTemplate = WireTemplate({QStringLiteral("A\r"), QStringLiteral("\n.B")});
            const QStringView gaps[] = {gap};
            MailRecipient recipient;
            recipient.messageGaps = gaps;
            PreparedMailing whole = prepared;
            // The copy drops the template so the composer uses the whole message text, and gets an
            // empty recipient with no gaps.
            whole.messageTemplate.reset();
            whole.message = WireText::prepared(QStringLiteral("A\r") + gap + QStringLiteral("\n.B"), true);
            QCOMPARE(composed(prepared, recipient), composed(whole, MailRecipient()));
        }
        platform::setClockForTesting({});
    }

    // Display-name rules: a Name field in any letter case takes priority. Otherwise first and last
    // name are joined with a space, or the last name is used alone. A first name alone, all-empty
    // fields or no fields fall back to the recipient's address.
    void namesTheRecipient_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("values");
        QTest::addColumn<QString>("expected");
        QTest::addRow("Name") << QStringList{"Name", "Ort"} << QStringList{"Anna Müller", "Bonn"} << "Anna Müller";
        QTest::addRow("name in any case") << QStringList{"NAME"} << QStringList{"Anna"} << "Anna";
        QTest::addRow("first and last name")
            << QStringList{"Anrede", "Vorname", "Nachname"} << QStringList{"Frau", "Anna", "Müller"} << "Anna Müller";
        QTest::addRow("last name only") << QStringList{"Vorname", "Nachname"} << QStringList{"", "Müller"} << "Müller";
        QTest::addRow("first name alone is no name") << QStringList{"Vorname"} << QStringList{"Anna"} << "m0@verein.de";
        QTest::addRow("empty name") << QStringList{"Name", "Vorname", "Nachname"} << QStringList{"", "", ""}
                                    << "m0@verein.de";
        QTest::addRow("no fields") << QStringList{} << QStringList{} << "m0@verein.de";
    }
    void namesTheRecipient()
    {
        QFETCH(QStringList, names);
        QFETCH(QStringList, values);
        QFETCH(QString, expected);
        const RunDescription d = club(names, {values});
        // Every row goes to recipient 0, so the fallback is always that generated address.
        QCOMPARE(Personalization(d).mailFor(d.recipients[0], values).displayName, expected);
    }

    // Three rows: the second lacks a first name, and the third lacks both salutation and first
    // name.
    void findsWhatStopsTheRun()
    {
        RunDescription d = club({"Anrede", "Vorname", "Nachname"},
                                {{"Frau", "Anna", "Müller"}, {"Herr", "", "Schulz"}, {"", "", "Weber"}});
        // The lower-case vorname still matches the Vorname field, since it is neither listed as
        // unknown nor reported as empty.
        d.subject = QStringLiteral("Für {{vorname|alle}}");
        // Titel is used twice and has no field. E-Mail has no field either, yet it is not reported
        // as unknown: it is filled from the recipient's address, as the unsubscribe check below
        // shows.
        d.message = QStringLiteral("{{Anrede}} {{Nachname}}, {{Titel}} {{E-Mail}} {{Titel}}");
        d.unsubscribe = QStringLiteral("abmelden@verein.de https://verein.de/ab?m={{E-Mail}}&x={{Kennung}}");
        const Personalization p(d);
        QVERIFY(p.isPersonal());
        // Unknown placeholders are listed once each in order of first use, including Kennung,
        // which appears only in the unsubscribe setting.
        QCOMPARE(p.unknownPlaceholders(), (QStringList{"{{Titel}}", "{{Kennung}}"}));
        // Personal placeholders come from subject and message in order of first appearance,
        // spelled as written, with duplicates dropped. Kennung, used only in the unsubscribe line,
        // is absent.
        QCOMPARE(p.personalPlaceholders(),
                 (QStringList{"{{vorname|alle}}", "{{Anrede}}", "{{Nachname}}", "{{Titel}}", "{{E-Mail}}"}));
        // "Vorname" has its replacement text; "Anrede" is empty once; "Nachname" never.
        const QList<Personalization::EmptyField> empty = p.emptyFields();
        QCOMPARE(empty.size(), 1);
        QCOMPARE(empty[0].field, QStringLiteral("Anrede"));
        // Only the third row leaves Anrede empty. Vorname is empty twice but has a replacement,
        // and Nachname is never empty, so neither counts.
        QCOMPARE(empty[0].recipients, 1);
        // Blind copies get only the unsubscribe part without placeholders, dropping the personal
        // link.
        QCOMPARE(p.unsubscribeForBlindCopies(), QStringLiteral("abmelden@verein.de"));
        // Row 1's address is filled in with @ percent-encoded as %40, and the unknown Kennung
        // becomes empty.
        QCOMPARE(p.mailFor(d.recipients[1], d.fieldValues[1]).unsubscribe,
                 QStringLiteral("abmelden@verein.de https://verein.de/ab?m=m1%40verein.de&x="));

        // Without placeholders nothing is personal and nothing is found.
        RunDescription plain = club({}, {});
        // Single braces are no placeholders, so this run is neither personal nor varying and
        // reports nothing.
        plain.subject = QStringLiteral("Rundbrief {Nr. 3}");
        plain.message = QStringLiteral("Hallo!");
        const Personalization none(plain);
        QVERIFY(!none.isPersonal());
        QVERIFY(!none.variesByRecipient());
        QVERIFY(none.unknownPlaceholders().isEmpty());
        QVERIFY(none.emptyFields().isEmpty());
    }

    // Each member gets their own subject, salutation, display name and PDF through the real
    // session and a real server; the HTML carries the value as text, never as markup.
    void personalMailsArrive()
    {
        // The server stores delivered mails in this folder as 1.eml, 2.eml and so on, in delivery
        // order.
        QTemporaryDir store;
        START_SERVER_WITH(server, (QStringList{QStringLiteral("--store-dir"), store.path()}));
        QTemporaryDir folder;
        const QString templatePdf = folder.filePath(QStringLiteral("nachricht.pdf"));
        const QString templateText = folder.filePath(QStringLiteral("nachricht.txt"));
        QFile text(templateText);
        QVERIFY(text.open(QIODevice::WriteOnly));
        text.write("Brief an {{Vorname}} {{Nachname}}\r\n");
        text.close();
        // Turns the text file into the attached template PDF. The same text, given inline in
        // messagePdfs, becomes each recipient's own PDF.
        PersonalPdfs::writeMessagePdf(templateText, templatePdf, QStringLiteral("Vorstand"),
                                      QStringLiteral("Einladung"));

        // The second row leaves Briefanrede and Firma empty, so that mail must show both
        // replacement texts.
        RunDescription d = club({"Briefanrede", "Vorname", "Nachname", "Firma"},
                                {{"Liebe Anna", "Anna", "Müller", "<Tom & Jerry>"}, {"", "Jörg", "Groß", ""}});
        d.smtpPort = server.port;
        d.asHtml = true;
        d.subject = QStringLiteral("Grüße für {{Vorname}} – Einladung");
        d.message = QStringLiteral("<html><body><p>{{Briefanrede|Liebe Mitglieder}},</p><p>Firma: {{Firma|keine}}</p>"
                                   "</body></html>");
        d.attachments = {templatePdf};
        d.messagePdfs = {{templatePdf, QStringLiteral("Brief an {{Vorname}} {{Nachname}}"), QStringLiteral("Vorstand"),
                          QStringLiteral("Einladung")}};
        clsSendMail session;
        RunEngine engine(&session);
        DeliveryJournal journal;
        const RunEngine::Report report = engine.start(d, journal);
        QCOMPARE(report.sent, 2);
        // After the run, a fresh DeliveryJournal finds and opens the journal the run wrote, whose
        // run id the headers must carry.
        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        const QByteArray run = journal.runId();
        QVERIFY(!run.isEmpty());

        const QJsonObject anna = readMail(store.filePath(QStringLiteral("1.eml")));
        // Known again when it comes back: by its Message-ID and by the run's header.
        QCOMPARE(anna["message_id"].toString(), QStringLiteral("<%1.0@verein.de>").arg(run));
        QCOMPARE(anna["run_header"].toString(), QStringLiteral("%1; 0").arg(run));
        QCOMPARE(anna["subject"].toString(), QStringLiteral("Grüße für Anna – Einladung"));
        QCOMPARE(anna["to_name"].toString(), QStringLiteral("Anna Müller"));
        QCOMPARE(anna["to_address"].toString(), QStringLiteral("m0@verein.de"));
        // The value's markup characters arrive as entities, showing it was escaped and not
        // inserted as markup.
        QVERIFY2(anna["html"].toString().contains(QStringLiteral("<p>Liebe Anna,</p><p>Firma: &lt;Tom &amp; "
                                                                 "Jerry&gt;</p>")),
                 qPrintable(anna["html"].toString()));
        const QJsonObject annaPdfs = anna["pdfs"].toObject();
        // Only one PDF arrives, under the template's file name, so the personal PDF replaces the
        // attachment and is not added beside it.
        QCOMPARE(annaPdfs.keys(), QStringList{"nachricht.pdf"});
        QVERIFY2(annaPdfs["nachricht.pdf"].toString().contains(QStringLiteral("Brief an Anna Müller")),
                 qPrintable(annaPdfs["nachricht.pdf"].toString()));

        const QJsonObject joerg = readMail(store.filePath(QStringLiteral("2.eml")));
        QCOMPARE(joerg["subject"].toString(), QStringLiteral("Grüße für Jörg – Einladung"));
        QCOMPARE(joerg["run_header"].toString(), QStringLiteral("%1; 1").arg(run));
        QCOMPARE(joerg["to_name"].toString(), QStringLiteral("Jörg Groß"));
        QVERIFY(joerg["html"].toString().contains(QStringLiteral("<p>Liebe Mitglieder,</p><p>Firma: keine</p>")));
        QVERIFY(joerg["pdfs"].toObject()["nachricht.pdf"].toString().contains(QStringLiteral("Brief an Jörg Groß")));
        // The template's own PDF stays as it was.
        QVERIFY(QFileInfo(templatePdf).size() > 0);
    }

    // "Testmail an mich": one member's own mail reaches the sender, marked in its subject, and
    // leaves the journal of an unfinished run exactly as it was.
    void testMailGoesToTheSenderOnly()
    {
        // Prepares an unfinished journal in which recipient 0 is already sent after one attempt.
        // The test mail must leave it untouched.
        QTemporaryDir store;
        START_SERVER_WITH(server, (QStringList{QStringLiteral("--store-dir"), store.path()}));
        RunDescription d = club({"Vorname", "Nachname"}, {{"Anna", "Müller"}, {"Jörg", "Groß"}});
        d.smtpPort = server.port;
        d.subject = QStringLiteral("Grüße für {{Vorname}}");
        d.message = QStringLiteral("Liebe(r) {{Vorname}} {{Nachname}},\r\nbis bald.\r\n");

        DeliveryJournal unfinished;
        QVERIFY(unfinished.create(d));
        QVERIFY(unfinished.record({0}, DeliveryState::Sent, 1, QStringLiteral("250 OK")));
        unfinished.close();

        clsSendMail session;
        RunEngine engine(&session);
        // Counts status emissions. A test mail must report none, so no run progress appears.
        QSignalSpy lines(&engine, &RunEngine::status);
        // Index 1 selects the second row's values, while the mail goes to the sender.
        const RunEngine::TestMailOutcome outcome = engine.sendTestMail(d, 1);
        QVERIFY2(outcome.sent, qPrintable(outcome.explanation));
        QCOMPARE(server.delivered(), QStringList{d.from});
        QCOMPARE(lines.count(), 0);
        const QJsonObject mail = readMail(store.filePath(QStringLiteral("1.eml")));
        // The test marker is prefixed to the subject after the personal value is filled in.
        QCOMPARE(mail["subject"].toString(), QStringLiteral("[Test] Grüße für Jörg"));
        QCOMPARE(mail["to_address"].toString(), d.from);
        // Belongs to no run: a bounce of it must not be taken for a member's.
        QCOMPARE(mail["run_header"].toString(), QStringLiteral("None"));
        QVERIFY2(mail["plain"].toString().contains(QStringLiteral("Liebe(r) Jörg Groß,")),
                 qPrintable(mail["plain"].toString()));

        DeliveryJournal journal;
        QCOMPARE(journal.open(), DeliveryJournal::Opening::Opened);
        QVERIFY(!journal.isFinished());
        const DeliveryJournal::Contents contents = journal.read();
        QVERIFY(contents.whole);
        // Both entries keep their states, and the second still has zero attempts, so the test mail
        // was never recorded as a delivery.
        QCOMPARE(contents.entries.size(), 2);
        QCOMPARE(contents.entries[0].state, DeliveryState::Sent);
        QCOMPARE(contents.entries[1].state, DeliveryState::Pending);
        QCOMPARE(contents.entries[1].attempts, 0);
        // Removes the journal so it does not linger after this test.
        journal.discard();

        // A server that is gone: the outcome says so, nothing pretends it went out.
        d.smtpPort = 9;
        const RunEngine::TestMailOutcome refused = engine.sendTestMail(d, 0);
        QVERIFY(!refused.sent);
        QVERIFY(!refused.explanation.isEmpty());
    }

    // Names as member lists hold them arrive exactly as written, as sender and as recipient,
    // each as one name of one address.
    void displayNamesArriveAsWritten_data()
    {
        // Names with commas, quotes, backslashes, semicolons, angle brackets, non-ASCII letters
        // and characters special in encoded words, each of which needs quoting or encoding in a
        // header.
        QTest::addColumn<QString>("name");
        QTest::addRow("plain") << QStringLiteral("Anna Berta");
        QTest::addRow("comma") << QStringLiteral("Müller, Anna");
        QTest::addRow("ASCII comma") << QStringLiteral("Mueller, Anna");
        QTest::addRow("quotes") << QStringLiteral("Dr. \"Doc\" Brown");
        QTest::addRow("quotes and umlaut") << QStringLiteral("Dr. \"Döc\" Brown <x@y>");
        QTest::addRow("backslash") << QStringLiteral("Anna\\Berta");
        QTest::addRow("backslash quote backslash") << QStringLiteral("\\\"\\");
        QTest::addRow("semicolon") << QStringLiteral("a\\b; c");
        QTest::addRow("umlauts") << QStringLiteral("Jörg Groß-Übel");
        QTest::addRow("outside Latin-1") << QStringLiteral("Zoë Ђорђе, €-Kasse");
        QTest::addRow("special Q characters") << QStringLiteral("ä=?_(x) [y]: @z.");
    }
    void displayNamesArriveAsWritten()
    {
        QFETCH(QString, name);
        QTemporaryDir store;
        START_SERVER_WITH(server, (QStringList{QStringLiteral("--store-dir"), store.path()}));
        RunDescription d = club({"Name"}, {{name}});
        d.smtpPort = server.port;
        d.fromName = name;
        d.subject = QStringLiteral("Hallo {{Name}}");
        d.message = QStringLiteral("Text");
        clsSendMail session;
        RunEngine engine(&session);
        DeliveryJournal journal;
        // One row, so exactly one mail, stored as 1.eml.
        QCOMPARE(engine.start(d, journal).sent, 1);

        const QJsonObject mail = readMail(store.filePath(QStringLiteral("1.eml")));
        QCOMPARE(mail["from_name"].toString(), name);
        QCOMPARE(mail["to_name"].toString(), name);
        QCOMPARE(mail["to_count"].toInt(), 1);
        // Both recipient counts from the reader must be 1, showing that no character in the name
        // splits it into several addresses.
        QCOMPARE(mail["to_count_strict"].toInt(), 1);
        QCOMPARE(mail["to_address"].toString(), QStringLiteral("m0@verein.de"));
        QCOMPARE(mail["subject"].toString(), QStringLiteral("Hallo ") + name);
    }

    // A personal unsubscribe link goes with each single mail, its values percent-encoded;
    // blind copies carry only the parts that are the same for everyone.
    void unsubscribeHeaders()
    {
        // Batch 0 sends one mail per member. Batch 2 puts both members into one blind-copy mail,
        // so only 1.eml is read in that case.
        for (const int batch : {0, 2}) {
            QTemporaryDir store;
            START_SERVER_WITH(server, (QStringList{QStringLiteral("--store-dir"), store.path()}));
            // The values need percent-encoding: & becomes %26, space %20 and / %2F.
            RunDescription d = club({"Kennung"}, {{"a&b 1"}, {"c/2"}});
            d.smtpPort = server.port;
            d.bccBatch = batch;
            d.subject = QStringLiteral("Rundbrief");
            d.message = QStringLiteral("Hallo");
            d.unsubscribe = QStringLiteral("abmelden@verein.de https://verein.de/ab?k={{Kennung}}");
            clsSendMail session;
            RunEngine engine(&session);
            DeliveryJournal journal;
            QCOMPARE(engine.start(d, journal).sent, 2);
            if (batch == 0) {
                const QJsonObject first = readMail(store.filePath(QStringLiteral("1.eml")));
                QCOMPARE(first["list_unsubscribe"].toString(),
                         QStringLiteral("<https://verein.de/ab?k=a%26b%201>, "
                                        "<mailto:abmelden@verein.de?subject=Abmelden>"));
                // Only single personal mails carry the one-click header. The batch mail's reader
                // output has it null.
                QCOMPARE(first["list_unsubscribe_post"].toString(), QStringLiteral("List-Unsubscribe=One-Click"));
                QCOMPARE(readMail(store.filePath(QStringLiteral("2.eml")))["list_unsubscribe"].toString(),
                         QStringLiteral("<https://verein.de/ab?k=c%2F2>, "
                                        "<mailto:abmelden@verein.de?subject=Abmelden>"));
            } else {
                const QJsonObject batchMail = readMail(store.filePath(QStringLiteral("1.eml")));
                QCOMPARE(batchMail["list_unsubscribe"].toString(),
                         QStringLiteral("<mailto:abmelden@verein.de?subject=Abmelden>"));
                QVERIFY(batchMail["list_unsubscribe_post"].isNull());
            }
        }
    }

    // A list without fields and a text without placeholders go out as they always did: the
    // address is its own display name.
    void plainMailsStayAsTheyWere()
    {
        QTemporaryDir store;
        START_SERVER_WITH(server, (QStringList{QStringLiteral("--store-dir"), store.path()}));
        // One empty value row gives exactly one recipient with no fields.
        RunDescription d = club({}, {{}});
        d.smtpPort = server.port;
        d.subject = QStringLiteral("Rundbrief {Nr. 3}");
        d.message = QStringLiteral("Hallo {Mitglied},\r\nbis bald.");
        clsSendMail session;
        RunEngine engine(&session);
        DeliveryJournal journal;
        QCOMPARE(engine.start(d, journal).sent, 1);
        const QJsonObject mail = readMail(store.filePath(QStringLiteral("1.eml")));
        QCOMPARE(mail["subject"].toString(), d.subject);
        QCOMPARE(mail["to_name"].toString(), QStringLiteral("m0@verein.de"));
        // CRs are removed before the search, so only the text counts and not how its line breaks
        // were written.
        QVERIFY2(
            mail["plain"].toString().remove(QLatin1Char('\r')).contains(QStringLiteral("Hallo {Mitglied},\nbis bald.")),
            qPrintable(mail["plain"].toString()));
    }
};

// Supplies the test program's main for this class. The moc include is needed because the Q_OBJECT
// class is defined in this source file.
BREVANTO_TEST_MAIN(tst_personalization)
#include "tst_personalization.moc"
