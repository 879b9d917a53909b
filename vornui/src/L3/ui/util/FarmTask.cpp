/*
 * Sends work to the thread pool and brings calls back to the GUI thread.
 */
#include "ui/util/FarmTask.h"

#include <QCoreApplication>
#include <QThread>
#include <QtConcurrent>

namespace ui::util {

void runFarmTask(std::function<void()> work)
{
    QtConcurrent::run(std::move(work));
}

void onGuiThread(std::function<void()> call)
{
    QCoreApplication* application = QCoreApplication::instance();
    // Without an application there is no event loop to queue to, so the call runs right here.
    if (!application || QThread::currentThread() == application->thread()) {
        call();
        return;
    }
    QMetaObject::invokeMethod(application, std::move(call), Qt::QueuedConnection);
}

} // namespace ui::util
