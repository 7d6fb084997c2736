#include "run/MailIdentity.h"

#include <QRandomGenerator>

namespace MailIdentity {

QByteArray newRunId()
{
    return QByteArray::number(QRandomGenerator::global()->generate64(), 36);
}

QByteArray messageId(const QByteArray &runId, int position, const QByteArray &domain)
{
    return '<' + runId + '.' + QByteArray::number(position) + '@' + domain + '>';
}

} // namespace MailIdentity
