#pragma once

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

// What a server fixture wrote when it started: its ports, spool folder and certificate.
// Empty when the fixture did not run; callers fail with the returned message then.
inline QJsonObject serverState(const QString &name)
{
    QFile file(QStringLiteral(BREVANTO_SERVER_STATE "/") + name + QStringLiteral(".json"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

#define REQUIRE_SERVER(variable, name)                                                                                 \
    const QJsonObject variable = serverState(QStringLiteral(name));                                                    \
    if (variable.isEmpty())                                                                                            \
        QFAIL("the test server '" name "' is not running: run the test through ctest (fixture server_" name ")");
