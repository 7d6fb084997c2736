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

QByteArray runHeader(const QByteArray &runId, int position, int count)
{
    QByteArray value = runId + "; " + QByteArray::number(position);
    if (count > 1)
        value += '+' + QByteArray::number(count);
    return value;
}

} // namespace MailIdentity
