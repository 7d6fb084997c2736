#include "selftest/AuthenticationResults.h"

namespace AuthenticationResults {

namespace {

// The field's text split at the semicolons between its statements, with comments taken out
// (kept aside per statement) and quoted strings kept whole.
struct Statement {
    QString text;
    QString comment;
};

QList<Statement> statementsOf(const QString &value)
{
    QList<Statement> statements(1);
    int depth = 0;
    bool quoted = false;
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        Statement &current = statements.last();
        if (c == QLatin1Char('\\') && (quoted || depth > 0) && i + 1 < value.size()) {
            (depth > 0 ? current.comment : current.text) += value.mid(i, 2);
            ++i;
        } else if (depth > 0) {
            if (c == QLatin1Char('('))
                ++depth;
            else if (c == QLatin1Char(')'))
                --depth;
            if (depth > 0)
                current.comment += c;
        } else if (quoted) {
            current.text += c;
            quoted = c != QLatin1Char('"');
        } else if (c == QLatin1Char('(')) {
            depth = 1;
            current.text += QLatin1Char(' ');
            if (!current.comment.trimmed().isEmpty())
                current.comment += QStringLiteral("; ");
        } else if (c == QLatin1Char(';')) {
            statements.append(Statement{});
        } else {
            current.text += c;
            quoted = c == QLatin1Char('"');
        }
    }
    for (Statement &statement : statements) {
        statement.text = statement.text.trimmed();
        statement.comment = statement.comment.simplified();
    }
    return statements;
}

// Words, "=" and quoted strings (unquoted) of one statement.
QStringList tokensOf(const QString &text)
{
    QStringList tokens;
    QString word;
    const auto endWord = [&] {
        if (!word.isEmpty())
            tokens << word;
        word.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c.isSpace()) {
            endWord();
        } else if (c == QLatin1Char('=')) {
            endWord();
            tokens << QStringLiteral("=");
        } else if (c == QLatin1Char('"')) {
            endWord();
            QString content;
            for (++i; i < text.size() && text[i] != QLatin1Char('"'); ++i) {
                if (text[i] == QLatin1Char('\\') && i + 1 < text.size())
                    ++i;
                content += text[i];
            }
            tokens << QLatin1Char('"') + content; // marked, so that a quoted "=" stays a value
        } else {
            word += c;
        }
    }
    endWord();
    return tokens;
}

QString unquoted(const QString &token)
{
    return token.startsWith(QLatin1Char('"')) ? token.mid(1) : token;
}

bool isEquals(const QString &token)
{
    return token == QLatin1String("=");
}

// "method[/version]=result [reason=value] [ptype.property=value …]"
bool readResult(const Statement &statement, AuthenticationResult &result)
{
    const QStringList tokens = tokensOf(statement.text);
    if (tokens.size() < 3 || tokens.size() % 3 != 0)
        return false;
    for (qsizetype i = 0; i < tokens.size(); i += 3) {
        const QString key = tokens[i].toLower();
        if (key.startsWith(QLatin1Char('"')) || !isEquals(tokens[i + 1]) || isEquals(tokens[i + 2]))
            return false;
        const QString value = unquoted(tokens[i + 2]);
        if (i == 0) {
            result.method = key.section(QLatin1Char('/'), 0, 0);
            result.result = value.toLower();
        } else if (key == QLatin1String("reason")) {
            result.reason = value;
        } else if (key.count(QLatin1Char('.')) == 1 && !key.startsWith(QLatin1Char('.')) &&
                   !key.endsWith(QLatin1Char('.'))) {
            result.properties.insert(key, value);
        } else {
            return false;
        }
    }
    result.comment = statement.comment;
    return !result.method.isEmpty() && !result.result.isEmpty();
}

} // namespace

AuthenticationResultsField parse(const QString &value)
{
    AuthenticationResultsField field;
    const QList<Statement> statements = statementsOf(value);
    // The first statement is the authserv-id, optionally followed by a version number.
    const QStringList head = tokensOf(statements.first().text);
    if (head.isEmpty() || isEquals(head.first()) || head.size() > 2)
        return field;
    field.authservId = unquoted(head.first());
    for (qsizetype i = 1; i < statements.size(); ++i) {
        const Statement &statement = statements[i];
        // "none": the host checked nothing; a trailing ";" leaves an empty statement.
        if (statement.text.isEmpty() || statement.text.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0)
            continue;
        AuthenticationResult result;
        if (readResult(statement, result))
            field.results << result;
        else
            field.unreadable << statement.text;
    }
    return field;
}

AuthenticationResultsField ofReceivingHost(const QStringList &fieldsTopmostFirst)
{
    AuthenticationResultsField host;
    if (fieldsTopmostFirst.isEmpty())
        return host;
    // The topmost field names the host. When it cannot be read, the host is unknown: a
    // field further down may be anybody's.
    host.authservId = parse(fieldsTopmostFirst.first()).authservId;
    if (host.authservId.isEmpty()) {
        host.unreadable << fieldsTopmostFirst.first().simplified();
        return host;
    }
    for (const QString &value : fieldsTopmostFirst) {
        const AuthenticationResultsField field = parse(value);
        if (field.authservId.compare(host.authservId, Qt::CaseInsensitive) != 0)
            continue;
        host.results << field.results;
        host.unreadable << field.unreadable;
    }
    return host;
}

} // namespace AuthenticationResults
