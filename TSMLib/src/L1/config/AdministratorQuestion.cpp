/*
 * Asks the supervisor once whether the current user is an administrator and passes the answer to
 * every value that wanted it. The first load starts a pool task and lists the value as waiting;
 * later loads only join the list. The task stores the answer, then queues the hand-out on the
 * application's thread. Once the state is Answered, a load applies the stored answer directly. One
 * mutex guards state, answer and list.
 */
#include "config/AdministratorQuestion.h"

#include "config/IConfig.h"
#include "util/PythonModules.h"
#include "util/StringConversion.h"

#include "VnRequests.h"

#include <QCoreApplication>
#include <QList>
#include <QMetaObject>
#include <QMutex>
#include <QPointer>
#include <QThreadPool>

namespace config {

namespace {

enum class AnswerState { NotAsked, Asking, Answered };

struct AdministratorAnswer
{
    QMutex mutex;
    AnswerState state = AnswerState::NotAsked;
    bool isAdministrator = false;
    // Values read while the question was out; they get the answer when it arrives.
    QList<QPointer<IConfig>> waiting;
};

AdministratorAnswer& administratorAnswer()
{
    static AdministratorAnswer answer;
    return answer;
}

void applyAdministratorAnswer(IConfig* value, bool isAdministrator)
{
    // Setting only on a difference spares listeners a change signal when the answer confirms the
    // held value.
    if (value->currentValue() != QVariant(isAdministrator))
        value->setValue(isAdministrator);
}

// Runs on the application's thread, where the waiting values live.
void handOutAdministratorAnswer()
{
    AdministratorAnswer& answer = administratorAnswer();
    QList<QPointer<IConfig>> waiting;
    bool isAdministrator = false;
    {
        QMutexLocker locker(&answer.mutex);
        // The list is taken out under the lock and worked through after it, because setValue() can
        // run listeners that load a value again and need this mutex.
        waiting.swap(answer.waiting);
        isAdministrator = answer.isAdministrator;
    }
    for (const QPointer<IConfig>& value : qAsConst(waiting)) {
        // The pointer is null if the value was deleted while the question was out.
        if (value)
            applyAdministratorAnswer(value, isAdministrator);
    }
}

void askAdministratorQuestion()
{
    const bool isAdministrator = vn_is_admin_user(util::toVnString(util::currentUserName()));
    AdministratorAnswer& answer = administratorAnswer();
    {
        QMutexLocker locker(&answer.mutex);
        answer.isAdministrator = isAdministrator;
        answer.state = AnswerState::Answered;
    }
    // Without an application the values take the answer at their next read.
    if (QCoreApplication* application = QCoreApplication::instance())
        QMetaObject::invokeMethod(application, &handOutAdministratorAnswer, Qt::QueuedConnection);
}

} // namespace

void loadAdministratorAnswer(IConfig* value)
{
    AdministratorAnswer& answer = administratorAnswer();
    QMutexLocker locker(&answer.mutex);
    if (answer.state == AnswerState::Answered) {
        const bool isAdministrator = answer.isAdministrator;
        // Released first for the same reason: a listener may come back here.
        locker.unlock();
        applyAdministratorAnswer(value, isAdministrator);
        return;
    }
    // A value read repeatedly while waiting is listed once.
    if (!answer.waiting.contains(value))
        answer.waiting.append(QPointer<IConfig>(value));
    if (answer.state == AnswerState::Asking)
        return;
    // Set under the lock before the task starts, so no second caller can start another.
    answer.state = AnswerState::Asking;
    QThreadPool::globalInstance()->start(&askAdministratorQuestion);
}

} // namespace config
