/*
 * Caches each DNS answer under the lower-cased name and record type. After the first timed-out
 * lookup, every new question gets a failure answer naming that time-out instead of being sent.
 */
#include "sender/DnsAnswers.h"

const modMXQuery::DnsRecords &DnsAnswers::records(const QString &name, modMXQuery::RecordType type)
{
    const QPair<QString, int> key(name.toLower(), int(type));
    auto known = m_answers.constFind(key);
    if (known != m_answers.constEnd())
        return *known;
    modMXQuery::DnsRecords answer;
    if (m_silence.isEmpty()) {
        answer = modMXQuery::LookupRecords(key.first, type);
        if (answer.timedOut)
            m_silence = answer.failure;
    } else {
        answer.failure = QStringLiteral("Die Frage nach dem %1-Eintrag von %2 wurde nicht gestellt, weil der "
                                        "DNS-Server zuvor nicht geantwortet hat: %3")
                             .arg(modMXQuery::RecordTypeName(type), key.first, m_silence);
    }
    // Failures are cached as well, so a name and type that failed are not asked again within the
    // check.
    return *m_answers.insert(key, answer);
}
