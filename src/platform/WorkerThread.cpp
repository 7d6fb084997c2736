#include "platform/WorkerThread.h"

#include <QEventLoop>
#include <QThread>

namespace platform {

void startInWorker(std::function<void()> work, QObject *receiver, std::function<void()> done)
{
    QThread *thread = QThread::create(std::move(work));
    QObject::connect(thread, &QThread::finished, receiver, std::move(done));
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

void runInWorker(std::function<void()> work)
{
    QEventLoop loop;
    startInWorker(std::move(work), &loop, [&loop] { loop.quit(); });
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace platform
