#pragma once

#include "mail/DnsRecords.h"

#include <QHash>
#include <QPair>

// The DNS answers of one sender check: each name and type is asked once, however often the
// records lead back to it, and once the server has not answered in time it is not kept
// waiting for again. Lives only as long as the check.
class DnsAnswers {
public:
    const modMXQuery::DnsRecords &records(const QString &name, modMXQuery::RecordType type);

private:
    QHash<QPair<QString, int>, modMXQuery::DnsRecords> m_answers;
    QString m_silence; // the first time-out, named in the questions not asked after it
};
