/*
 * Keeps a set of address keys in a UTF-8 text file, one per line. read() loads the file into a
 * set, add() merges new keys into what read() returns and rewrites the whole file sorted, and
 * rowsIn() finds the rows of a list whose key is in a loaded set. keyOf() is the one normalising
 * step all three share, so a stored entry and a list entry compare equal despite blanks or case.
 * Failures leave their message in m_error, which read() may set although it is const.
 */
#include "address/UnreachableAddresses.h"

#include "platform/ProgramFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>
#include <algorithm>

QString UnreachableAddresses::keyOf(const QString &address)
{
    return address.trimmed().toLower();
}

QString UnreachableAddresses::fileFor(const QString &listFile)
{
    if (listFile.isEmpty())
        return QDir(platform::ProgramFolder()).filePath(QStringLiteral("unzustellbar.txt"));
    const QFileInfo list(listFile);
    // completeBaseName drops only the last suffix: "/a/Mitglieder.alt.adr" gives
    // "/a/Mitglieder.alt.unzustellbar.txt".
    return list.dir().filePath(list.completeBaseName() + QStringLiteral(".unzustellbar.txt"));
}

std::optional<QSet<QString>> UnreachableAddresses::read() const
{
    QSet<QString> addresses;
    QFile file(m_path);
    if (!file.exists())
        return addresses;
    if (!file.open(QIODevice::ReadOnly)) {
        m_error = QStringLiteral("Die Datei %1 lässt sich nicht lesen: %2").arg(m_path, file.errorString());
        return std::nullopt;
    }
    // The whole content is decoded in one call, so hasError() afterwards reports any invalid byte
    // sequence and a file in another encoding is refused instead of read garbled.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(file.readAll());
    if (file.error() != QFileDevice::NoError || utf8.hasError()) {
        m_error = QStringLiteral("Die Datei %1 lässt sich nicht lesen: %2")
                      .arg(m_path, utf8.hasError() ? QStringLiteral("sie ist kein UTF-8-Text") : file.errorString());
        return std::nullopt;
    }
    // Splitting on '\n' alone leaves the '\r' of CRLF lines; keyOf's trimming removes it, and
    // blank lines are skipped.
    for (const QString &line : text.split(QLatin1Char('\n'))) {
        if (!line.trimmed().isEmpty())
            addresses.insert(keyOf(line));
    }
    return addresses;
}

bool UnreachableAddresses::add(const QStringList &addresses)
{
    const std::optional<QSet<QString>> kept = read();
    // An unreadable file stops the add, so its entries are never replaced by a file holding only
    // the new ones.
    if (!kept)
        return false;
    QStringList lines(kept->cbegin(), kept->cend());
    for (const QString &address : addresses) {
        if (!kept->contains(keyOf(address)))
            lines << keyOf(address);
    }
    std::sort(lines.begin(), lines.end());
    // The same new address given twice passes the contains check both times; removeDuplicates
    // drops the second copy, which sorting has placed next to the first.
    lines.removeDuplicates();
    // QSaveFile writes to a temporary file and replaces m_path only on commit(), so a failed write
    // leaves the old file as it was.
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly) || file.write(lines.join(QLatin1Char('\n')).toUtf8() + '\n') < 0 ||
        !file.commit()) {
        m_error = QStringLiteral("Die Datei %1 lässt sich nicht schreiben: %2").arg(m_path, file.errorString());
        return false;
    }
    return true;
}

QList<int> UnreachableAddresses::rowsIn(const QStringList &list, const QSet<QString> &unreachable)
{
    QList<int> rows;
    for (int row = 0; row < list.size(); ++row) {
        if (unreachable.contains(keyOf(list[row])))
            rows << row;
    }
    return rows;
}
