/*
 * Keeps one modeless failure box per run. The first failure opens the box and keeps its updater.
 * Later failures rewrite the box's text with a count of further failures, until the updater is no
 * longer taken.
 */
#include "mailing/FailureNotice.h"

void FailureNotice::show(const QString &explanation)
{
    if (m_update) {
        ++m_further;
        const QString more = m_further == 1 ? QStringLiteral("… und 1 weiterer Fehler, siehe Protokoll")
                                            : QStringLiteral("… und %1 weitere Fehler, siehe Protokoll").arg(m_further);
        // When the update is not taken, a fresh box is opened and the count starts again.
        if (m_update(m_text + QStringLiteral("\r\n") + more))
            return;
    }
    m_further = 0;
    m_text = QStringLiteral("Der Versand der Mail wurde auf folgenden Gründen abgebrochen: \r\n\r\n") + explanation;
    m_update = platform::showModelessMessageBox(
        {m_text, QStringLiteral("Fehler"), platform::BoxIcon::Error, platform::BoxButtons::Ok});
}

void FailureNotice::reset()
{
    m_update = nullptr;
    m_further = 0;
}
