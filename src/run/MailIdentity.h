#pragma once

#include <QByteArray>

// How the mails of a run can be recognised when they come back: each carries a Message-ID
// made of the run's mark and the recipient's place in the run. A mail sent again keeps its
// Message-ID, as the same message should.
namespace MailIdentity {

// A new run's mark: random, so that no two runs share it.
QByteArray newRunId();
// "<runId.position@domain>"; the position is the first one of a blind-copy batch.
QByteArray messageId(const QByteArray &runId, int position, const QByteArray &domain);

} // namespace MailIdentity
