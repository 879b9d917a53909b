#include "WorkerHandler.h"

#include "Envelope.h"
#include "IntroText.h"
#include "Model.h"
#include "ReplyTags.h"
#include "Switches.h"
#include "WireText.h"

#include "VnIntro.h"
#include "VnMessage.h"

#include <QReadLocker>

namespace vornfarm {

namespace {

constexpr int kWorkerPing = 400;

} // namespace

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

    Worker worker;
    {
        QReadLocker locker(&m_model.lock());
        const Worker* found = m_model.worker(m_name);
        if (!found)
            return Envelope::closePlan();
        worker = *found;
    }
    Reply reply = mode == Switches::WorkerMode::Tag4
                      ? Reply::peerError(request->tag(), Reply::kMessageInvalid)
                      : answer(*request, worker, mode);
    return Envelope::plan(reply, worker.macText(), VnMessage::kProtocolVersion,
                          Switches::Fault::None, 0);
}

Reply WorkerHandler::answer(const VnMessage& request, const Worker& worker,
                            Switches::WorkerMode mode)
{
    switch (request.tag()) {
    case kWorkerPing: {
        auto intro = std::make_unique<VnIntro>();
        // A short intro lacks the fields a client needs, so the worker shows as invalid.
        intro->setValues(toWire(mode == Switches::WorkerMode::Short
                                    ? QLatin1String(IntroText::version())
                                    : IntroText::worker(worker.name, worker.cores)));
        return Reply(ReplyTags::kPingAnswer, std::move(intro));
    }
    default:
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    }
}

} // namespace vornfarm
