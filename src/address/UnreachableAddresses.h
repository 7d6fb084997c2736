#pragma once

#include <QSet>
#include <QString>
#include <QStringList>
#include <optional>

// The addresses struck from a recipient list because mail to them came back for good, kept
// in a text file beside the list (one address per line), so that later runs can name them.
class UnreachableAddresses {
public:
    // The file beside the list "Mitglieder.adr" is "Mitglieder.unzustellbar.txt"; a list never
    // saved has one in the program folder.
    static QString fileFor(const QString &listFile);

    explicit UnreachableAddresses(QString path) : m_path(std::move(path)) {}
    QString path() const { return m_path; }

    // The addresses in the file, compared without regard to case; an absent file holds none.
    // Nothing when the file cannot be read: errorText() says why.
    std::optional<QSet<QString>> read() const;
    // Adds the addresses to those already kept; the file is replaced only when complete.
    bool add(const QStringList &addresses);
    // The form in which addresses are kept and compared: trimmed, without regard to case.
    static QString keyOf(const QString &address);
    // The entries of `list` whose key is in `unreachable`, by their rows (ascending).
    static QList<int> rowsIn(const QStringList &list, const QSet<QString> &unreachable);

    QString errorText() const { return m_error; }

private:
    QString m_path;
    mutable QString m_error;
};
