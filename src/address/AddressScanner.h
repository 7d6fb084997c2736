#pragma once

#include <QString>

// Walks a pasted text (plain, a mail or HTML source) from one "@" to the next and cuts out
// the piece around each between the nearest delimiters: before the "@" a blank, ":", ">" or
// ";", after it a blank, ". ", a double quote, ", " or ";". Line breaks count as blanks.
// Each step costs only the text it passes over, so megabytes are scanned in linear time.
class AddressScanner {
public:
    explicit AddressScanner(const QString &text);

    // Moves to the next "@"; false when there is none left. `piece` becomes the address
    // found there, or a null text when the piece holds no dot.
    bool next(QString *piece);

private:
    bool isEndDelimiterAt(qsizetype position) const;

    QString m_text;
    qsizetype m_searchFrom = 0;
    qsizetype m_startDelimiter = 0; // the last start delimiter seen so far
    qsizetype m_walkedTo = 0;       // m_startDelimiter covers the text before this position
    qsizetype m_endDelimiter = -1;  // the first end delimiter after the previous "@"
};
