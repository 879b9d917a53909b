/*
 * Answers a single request sent to a simulated worker, such as a ping or a configuration query.
 * The payload is decoded, the worker's mode is read from the switches, and the worker is copied
 * out of the model under its read lock; the reply is then built from the copy after the lock is
 * released. A payload that cannot be decoded, or a worker the model no longer has, leads to the
 * closing plan.
 */
#include "WorkerHandler.h"

#include "Envelope.h"
#include "IntroText.h"
#include "Model.h"
#include "RecordFields.h"
#include "ReplyTags.h"
#include "StateFiles.h"
#include "Switches.h"
#include "WireText.h"

#include "VnConfig.h"
#include "VnIntro.h"
#include "VnMessage.h"

#include <QReadLocker>

namespace vornfarm {

namespace {

constexpr int kWorkerPing = 400;
constexpr int kWorkerConfiguration = 111;
// These two number fields inside the configuration record, whereas the two above are message tags.
constexpr int kWorkerConfigAddress = 1;
constexpr int kWorkerConfigName = 2;

} // namespace

// The model and the switches are held by reference and have to outlive the handler.
WorkerHandler::WorkerHandler(const QString& workerName, Model& model, Switches& switches,
                             const QString& stateDir)
    : m_name(workerName)
    , m_model(model)
    , m_switches(switches)
    , m_stateDir(stateDir)
{
}

ReplyPlan WorkerHandler::handle(const QByteArray& payload, const RequestContext& context)
{
    bool cut = false;
    const std::unique_ptr<VnMessage> request = Envelope::decodeMessage(payload, &cut);
    if (!request)
        return Envelope::closePlan();
    // The mode is read anew for each request, so a changed switch applies from the next one.
    const Switches::WorkerMode mode = m_switches.workerMode(m_name);
    if (mode == Switches::WorkerMode::Silent)
        return Envelope::silentPlan();

    // A copy is needed because the pointer found in the model may be used only while the lock is
    // held.
    Worker worker;
    {
        QReadLocker locker(&m_model.lock());
        const Worker* found = m_model.worker(m_name);
        if (!found)
            return Envelope::closePlan();
        worker = *found;
    }
    // A request that was cut short is reported as too large in any mode that replies; the forced
    // error comes next, and the normal answer last.
    Reply reply = cut ? Reply::tooLargeToRead(request->tag())
                  : mode == Switches::WorkerMode::Tag4
                      ? Reply::peerError(request->tag(), Reply::kMessageInvalid)
                      : answer(*request, worker, mode, context.localPort);
    return Envelope::plan(reply, worker.macText(), VnMessage::kProtocolVersion,
                          Switches::Fault::None, 0);
}

// Of the modes, just Short makes a difference here, and just for the ping.
Reply WorkerHandler::answer(const VnMessage& request, const Worker& worker,
                            Switches::WorkerMode mode, quint16 port)
{
    switch (request.tag()) {
    case kWorkerPing: {
        auto intro = std::make_unique<VnIntro>();
        // A short intro lacks the fields a client needs, so the worker shows as invalid.
        intro->setValues(toWire(mode == Switches::WorkerMode::Short
                                    ? QLatin1String(IntroText::version())
                                    : IntroText::worker(worker.name(), worker.cores())));
        return Reply(ReplyTags::kPingAnswer, std::move(intro));
    }
    case kWorkerConfiguration: {
        auto config = std::make_unique<VnConfig>();
        RecordFields::assign(*config, kWorkerConfigAddress, VnAddress(worker.address()));
        RecordFields::assign(*config, kWorkerConfigName, toWire(worker.name()));
        const auto option = [&config](const char* key, const QString& value) {
            config->setOption(key, toWire(value));
        };
        // This is the port the request came in on, so the reported value agrees with the listener
        // the client reached.
        option("worker_port", QString::number(port));
        option("worker_logpath", StateFiles::logDir(m_stateDir));
        option("worker_logfile", StateFiles::workerLogFile(m_stateDir));
        option("worker_logmode", QStringLiteral("remote"));
        option("Max_Cpus", QString::number(worker.cores()));
        option("host.os", QStringLiteral("Linux"));
        return Reply(request.tag(), std::move(config));
    }
    // Unknown tags get the same error that the Tag4 mode forces for known ones.
    default:
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    }
}

} // namespace vornfarm
