/*
 * Carries out the orders clients send to the farm. A dispatcher picks a method by tag; each method
 * checks the type of the content, works on the model under its lock, and leaves logging or the
 * call to the farm control until that lock is released. Job and worker orders collect what they
 * affected in a result, which goes into the reply whole or cut down to one list, depending on the
 * reply version.
 */
#include "SupervisorOrders.h"

#include "FarmControl.h"
#include "JobActions.h"
#include "Model.h"
#include "ReplyTags.h"
#include "StateFiles.h"
#include "Switches.h"
#include "WireText.h"
#include "WorkerActions.h"

#include "VnAdminOrder.h"
#include "VnBumpCommand.h"
#include "VnJob.h"
#include "VnMessage.h"
#include "VnModifyCommand.h"
#include "VnRequests.h"
#include "VnStringList.h"

#include <QWriteLocker>

namespace vornfarm {

namespace {

// A new tag needs a case in both handles() and answer(): the first lets the request in, the second
// picks its method.
enum OrderTag {
    kSubmitTag = 200,
    kBanTag = 1001,
    kPasswordTag = 1011,
    kLockTag = 1026,
    kRebootTag = 1030,
    kShutdownTag = 1031,
};

// Replies of this version and later carry results.
constexpr int kResultVersion = 530;

bool isJobCommandTag(int tag)
{
    // The bump codes travel as tag 223; they are no tags themselves.
    return vn_is_command_code(tag) && tag != VnCommandBumpUp && tag != VnCommandBumpDown;
}

} // namespace

SupervisorOrders::SupervisorOrders(Model& model, Switches& switches, FarmControl& control,
                                   const QString& stateDir)
    : m_model(model)
    , m_switches(switches)
    , m_control(control)
    , m_stateDir(stateDir)
{
}

// SupervisorRequests asks this before it passes a request on, so it has to accept the same tags as
// answer().
bool SupervisorOrders::handles(int tag)
{
    switch (tag) {
    case kSubmitTag:
    case kBanTag:
    case kPasswordTag:
    case kLockTag:
    case kRebootTag:
    case kShutdownTag:
        return true;
    default:
        return isJobCommandTag(tag);
    }
}

Reply SupervisorOrders::answer(VnMessage& request)
{
    switch (request.tag()) {
    case kSubmitTag:
        return submit(request);
    case kBanTag:
        return ban(request);
    case kPasswordTag:
        return password(request);
    case kLockTag:
    case kRebootTag:
    case kShutdownTag:
        return workerOrder(request);
    default:
        return isJobCommandTag(request.tag())
                   ? jobCommand(request)
                   : Reply::peerError(request.tag(), Reply::kMessageInvalid);
    }
}

void SupervisorOrders::log(const QString& text) const
{
    StateFiles::appendLogLine(StateFiles::supervisorLogFile(m_stateDir), text);
}

// Either way the content is moved out of the result, so what the caller needs from it, such as the
// ids submit() logs, has to be read before this call.
Reply SupervisorOrders::jobReply(int tag, VnResult& result) const
{
    if (m_switches.replyVersion() >= kResultVersion)
        return Reply(tag, std::make_unique<VnResult>(std::move(result)));
    auto ids = std::make_unique<VnJobIdList>();
    result.jobIdList().moveTo(*ids);
    return Reply(tag, std::move(ids));
}

// Empties the result like jobReply(), but moves out the host names when the version is below 530.
Reply SupervisorOrders::workerReply(int tag, VnResult& result) const
{
    if (m_switches.replyVersion() >= kResultVersion)
        return Reply(tag, std::make_unique<VnResult>(std::move(result)));
    auto hosts = std::make_unique<VnHostnameList>();
    result.hostnameList().moveTo(*hosts);
    return Reply(tag, std::move(hosts));
}

Reply SupervisorOrders::submit(VnMessage& request)
{
    auto* jobs = dynamic_cast<VnJobList*>(request.content());
    if (!jobs)
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    const QString user = fromWire(request.user());
    VnResult result;
    {
        QWriteLocker locker(&m_model.lock());
        result = JobActions::submit(m_model, *jobs, user, StateFiles::logDir(m_stateDir));
    }
    // Written after the lock is released, so file output does not keep other threads from the
    // model, and before jobReply(), which takes the ids.
    for (const VnJobId* id : result.jobIdList())
        log(QStringLiteral("job %1 submitted by %2").arg(id->id()).arg(user));
    return jobReply(request.tag(), result);
}

Reply SupervisorOrders::jobCommand(const VnMessage& request)
{
    const auto* command = dynamic_cast<const VnCommand*>(request.content());
    if (!command)
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    const int tag = request.tag();
    const QString user = fromWire(request.user());
    // A modify or bump tag also needs content of its own class: with a plain command the pointer
    // is null and the request falls through to the acts() test.
    const auto* modify = dynamic_cast<const VnModifyCommand*>(command);
    const auto* bump = dynamic_cast<const VnBumpCommand*>(command);
    VnResult result;
    QString refused;
    {
        QWriteLocker locker(&m_model.lock());
        if (tag == JobActions::Modify && modify)
            result = JobActions::modify(m_model, *modify, user, &refused);
        else if (tag == JobActions::Bump && bump)
            result = JobActions::bump(m_model, *bump, user);
        else if (JobActions::acts(tag))
            result = JobActions::command(m_model, tag, *command, user);
    }
    // Repeats the three conditions above, and the two places must stay in step. When none holds,
    // the model is left alone and the client still gets a reply under the same tag, with an empty
    // result.
    const bool acted = (tag == JobActions::Modify && modify) || (tag == JobActions::Bump && bump) ||
                       JobActions::acts(tag);
    if (!acted)
        log(QStringLiteral("command %1 by %2: no change").arg(tag).arg(user));
    // Only modify() can fill this in. The reason goes to the log; the reply has no place for it.
    if (!refused.isEmpty())
        log(QStringLiteral("ERROR: modify by %1 refused: %2").arg(user, refused));
    return jobReply(tag, result);
}

Reply SupervisorOrders::ban(const VnMessage& request)
{
    const auto* names = dynamic_cast<const VnStringList*>(request.content());
    if (!names)
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    const QString user = fromWire(request.user());
    {
        QWriteLocker locker(&m_model.lock());
        // Tested under the same lock as the ban, so no other writer gets in between the two.
        if (!m_model.users().isAdmin(user))
            return Reply(ReplyTags::kRefused);
        WorkerActions::ban(m_model, *names);
    }
    // Reached only when the ban was carried out; a refused user has returned above.
    m_control.workersChanged();
    return Reply(request.tag());
}

Reply SupervisorOrders::password(const VnMessage& request)
{
    const auto* order = dynamic_cast<const VnAdminOrder*>(request.content());
    if (!order)
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    bool matches = false;
    {
        QReadLocker locker(&m_model.lock());
        // The length is passed along because encrypted bytes may include a zero, which would end a
        // plain C string early.
        const VnString& encrypted = order->password();
        matches =
            m_model.passwordMatches(fromWire(order->userName()), fromWire(order->userDomain()),
                                    QByteArray(encrypted.constData(), encrypted.length()));
    }
    // A match is confirmed by echoing the request's tag with no content.
    return Reply(matches ? request.tag() : ReplyTags::kRefused);
}

Reply SupervisorOrders::workerOrder(const VnMessage& request)
{
    const auto* order = dynamic_cast<const VnOrder*>(request.content());
    if (!order)
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    const QString user = fromWire(request.user());
    VnResult result;
    {
        QWriteLocker locker(&m_model.lock());
        switch (request.tag()) {
        case kLockTag:
            result = WorkerActions::lock(m_model, *order, user);
            break;
        case kRebootTag:
            result = WorkerActions::reboot(m_model, *order, user);
            break;
        default:
            result = WorkerActions::shutdown(m_model, *order, user);
            break;
        }
    }
    // Reboot and shutdown orders give this notice even when they affected no worker; a lock order
    // does not.
    if (request.tag() != kLockTag)
        m_control.workersChanged();
    return workerReply(request.tag(), result);
}

} // namespace vornfarm
