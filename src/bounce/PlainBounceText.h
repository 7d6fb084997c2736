#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

// The text of a delivery report written for people (Exim, qmail and the like): an
// explanation naming the failed addresses, often followed by a copy of the returned mail.
class PlainBounceText {
public:
    explicit PlainBounceText(const QString &text);

    // The text before the copy of the returned mail.
    QStringView explanation() const { return QStringView(m_text).first(m_copyStart); }
    // Whether the explanation calls the failure permanent ("This is a permanent error").
    bool saysPermanent() const;
    // The lines that explain one address: those after the line naming it, up to a blank line
    // or (when the address line is indented, as in Exim's) a line indented no deeper.
    // Empty when no line names the address; the lines keep their breaks, so reply codes
    // stay at their line starts.
    QString reasonFor(const QString &address) const;
    // The explanation on one line, shortened to a length a list can show.
    QString summary() const;
    // A header of the copy of the returned mail (its header block only); empty when absent.
    QByteArray returnedHeader(QByteArrayView name) const;

private:
    QStringView copy() const { return QStringView(m_text).sliced(m_copyStart); }

    QString m_text;
    qsizetype m_copyStart = 0;
};
