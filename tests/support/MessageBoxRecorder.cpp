#include "MessageBoxRecorder.h"

MessageBoxRecorder::MessageBoxRecorder(platform::BoxAnswer defaultAnswer) : m_defaultAnswer(defaultAnswer)
{
    m_previous = platform::setMessageBoxHandler([this](const platform::BoxRequest &request) {
        m_boxes.append(request);
        return m_answers.isEmpty() ? m_defaultAnswer : m_answers.dequeue();
    });
}

MessageBoxRecorder::~MessageBoxRecorder()
{
    platform::setMessageBoxHandler(m_previous);
}
