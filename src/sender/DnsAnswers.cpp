#include "sender/DnsAnswers.h"

const modMXQuery::DnsRecords &DnsAnswers::records(const QString &name, modMXQuery::RecordType type)
{
    const QPair<QString, int> key(name.toLower(), int(type));
    auto known = m_answers.constFind(key);
    if (known == m_answers.constEnd())
        known = m_answers.insert(key, modMXQuery::LookupRecords(key.first, type));
    return *known;
}
