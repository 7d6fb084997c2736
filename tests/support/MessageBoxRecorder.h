#pragma once

#include "platform/MessageBox.h"

#include <QList>
#include <QQueue>

// Installs itself behind the message-box seam for its lifetime: records every box
// shown and answers with the queued answers, then with the default answer.
class MessageBoxRecorder {
public:
    explicit MessageBoxRecorder(platform::BoxAnswer defaultAnswer = platform::BoxAnswer::Ok);
    ~MessageBoxRecorder();
    MessageBoxRecorder(const MessageBoxRecorder &) = delete;
    MessageBoxRecorder &operator=(const MessageBoxRecorder &) = delete;

    void queueAnswer(platform::BoxAnswer answer) { m_answers.enqueue(answer); }
    const QList<platform::BoxRequest> &boxes() const { return m_boxes; }
    int count() const { return int(m_boxes.size()); }
    const platform::BoxRequest &last() const { return m_boxes.last(); }
    void clear() { m_boxes.clear(); }

private:
    QList<platform::BoxRequest> m_boxes;
    QQueue<platform::BoxAnswer> m_answers;
    platform::BoxAnswer m_defaultAnswer;
    platform::BoxHandler m_previous;
};
