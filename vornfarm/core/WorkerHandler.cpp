#include "WorkerHandler.h"

#include "Envelope.h"
#include "Model.h"
#include "ReplyTags.h"
#include "Switches.h"

#include "VnMessage.h"

#include <QReadLocker>

namespace vornfarm {

WorkerHandler::WorkerHandler(const QString& workerName, Model& model, Switches& switches)
    : m_name(workerName)
    , m_model(model)
    , m_switches(switches)
{
}

ReplyPlan WorkerHandler::handle(const QByteArray& payload, const RequestContext& context)
{
    Q_UNUSED(context)
    const std::unique_ptr<VnMessage> request = Envelope::decodeMessage(payload);
    if (!request)
        return Envelope::closePlan();
    const Switches::WorkerMode mode = m_switches.workerMode(m_name);
    if (mode == Switches::WorkerMode::Silent)
        return Envelope::silentPlan();

    QString mac;
    {
        QReadLocker locker(&m_model.lock());
        const Worker* worker = m_model.worker(m_name);
        if (!worker)
            return Envelope::closePlan();
        mac = worker->macText();
    }
    Reply reply = Reply::peerError(request->tag(), Reply::kMessageInvalid);
    return Envelope::plan(reply, mac, VnMessage::kProtocolVersion, Switches::Fault::None, 0);
}

} // namespace vornfarm
