#pragma once

#include <QByteArray>
#include <QRegularExpression>

// Every mail gets a Message-ID of its own, so exact comparisons of composed mails leave that
// header line out; a mail without a well-formed one gives a text that matches nothing.
inline QByteArray withoutMessageId(const QByteArray &data)
{
    static const QRegularExpression line(
        QStringLiteral("\r\nMessage-ID: <[0-9a-z]+\\.[0-9a-z]+\\.[0-9a-z]+@[A-Za-z0-9.-]+>\r\n"));
    const qsizetype headerEnd = data.indexOf("\r\n\r\n");
    const QRegularExpressionMatch match = line.match(QString::fromLatin1(data.left(headerEnd + 2)));
    if (!match.hasMatch())
        return "<no well-formed Message-ID> " + data;
    QByteArray result = data;
    return result.remove(match.capturedStart() + 2, match.capturedLength() - 2);
}
