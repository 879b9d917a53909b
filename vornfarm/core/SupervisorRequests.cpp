#include "SupervisorRequests.h"

#include "FarmControl.h"
#include "IntroText.h"
#include "Model.h"
#include "NetworkPolicy.h"
#include "ReplyTags.h"
#include "Switches.h"
#include "WireText.h"

#include "VnIntro.h"
#include "VnMessage.h"
#include "VnOldError.h"
#include "VnStringHash.h"
#include "VnStringList.h"

#include <QReadLocker>
#include <QWriteLocker>

namespace vornfarm {

namespace {

enum RequestTag {
    kIsAdminUser = 117,
    kPing = 400,
};

} // namespace

SupervisorRequests::SupervisorRequests(Model& model, Switches& switches, FarmControl& control)
    : m_model(model)
    , m_switches(switches)
    , m_control(control)
    , m_hostName(IntroText::hostName())
{
}

void SupervisorRequests::setPorts(const FarmPorts& ports)
{
    QWriteLocker locker(&m_portsLock);
    m_ports = ports;
}

Reply SupervisorRequests::answer(const VnMessage& request)
{
    switch (request.tag()) {
    case kPing:
        return ping(request);
    case kIsAdminUser:
        return isAdminUser(request);
    case ReplyTags::kControl:
        return control(request);
    default:
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    }
}

Reply SupervisorRequests::ping(const VnMessage& request)
{
    Q_UNUSED(request)
    FarmPorts ports;
    {
        QReadLocker locker(&m_portsLock);
        ports = m_ports;
    }
    const VnString intro =
        toWire(IntroText::supervisor(m_switches.versionText(), m_hostName, ports));
    switch (m_switches.pingContent()) {
    case Switches::PingContent::None:
        return Reply(ReplyTags::kPingAnswer);
    case Switches::PingContent::OldError: {
        auto oldError = std::make_unique<VnOldError>();
        oldError->setValue(intro);
        return Reply(ReplyTags::kPingAnswer, std::move(oldError));
    }
    case Switches::PingContent::Intro:
        break;
    }
    auto answer = std::make_unique<VnIntro>();
    answer->setValues(intro);
    return Reply(ReplyTags::kPingAnswer, std::move(answer));
}

Reply SupervisorRequests::isAdminUser(const VnMessage& request)
{
    const auto* names = dynamic_cast<const VnStringList*>(request.content());
    if (!names || names->isEmpty())
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    bool admin = false;
    const int forced = m_switches.isAdminOverride();
    if (forced >= 0) {
        admin = forced == 1;
    } else {
        QReadLocker locker(&m_model.lock());
        admin = m_model.users().isAdmin(fromWire(*names->at(0)));
    }
    auto answer = std::make_unique<VnStringList>();
    answer->add(admin ? "1" : "0");
    return Reply(request.tag(), std::move(answer));
}

Reply SupervisorRequests::control(const VnMessage& request)
{
    const auto* pairs = dynamic_cast<const VnStringHash*>(request.content());
    if (!pairs)
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    QList<QPair<QString, QString>> changes;
    pairs->forEach([&changes](const VnString& key, VnString* value) {
        changes.append({fromWire(key), value ? fromWire(*value) : QString()});
    });
    for (const auto& change : changes)
        m_control.set(change.first, change.second);

    auto answer = std::make_unique<VnStringHash>();
    const QMap<QString, QString> values = m_control.switchValues();
    for (auto it = values.constBegin(); it != values.constEnd(); ++it)
        answer->insertGrowing(new VnString(toWire(it.value())), new VnString(toWire(it.key())));
    return Reply(request.tag(), std::move(answer));
}

} // namespace vornfarm
