#pragma once

#include "platform/FileChooser.h"

#include <QList>
#include <QQueue>

// Answers the file choosers for its lifetime (link brevanto_ui): records every request
// and gives the queued answers, then a cancel.
class FileChooserRecorder {
public:
    FileChooserRecorder()
    {
        m_previous = platform::setFileChooserHandler([this](const platform::ChooserRequest &request) {
            m_requests.append(request);
            return m_answers.isEmpty() ? platform::ChooserAnswer::cancelled() : m_answers.dequeue();
        });
    }
    ~FileChooserRecorder() { platform::setFileChooserHandler(m_previous); }
    FileChooserRecorder(const FileChooserRecorder &) = delete;
    FileChooserRecorder &operator=(const FileChooserRecorder &) = delete;

    void queuePath(const QString &fullPath) { m_answers.enqueue(platform::ChooserAnswer::path(fullPath)); }
    void queueSeveral(const QString &folder, const QStringList &names)
    {
        m_answers.enqueue(platform::ChooserAnswer::several(folder, names));
    }
    void queueCancel() { m_answers.enqueue(platform::ChooserAnswer::cancelled()); }

    const QList<platform::ChooserRequest> &requests() const { return m_requests; }
    int count() const { return int(m_requests.size()); }
    const platform::ChooserRequest &last() const { return m_requests.last(); }

private:
    QList<platform::ChooserRequest> m_requests;
    QQueue<platform::ChooserAnswer> m_answers;
    platform::ChooserHandler m_previous;
};
