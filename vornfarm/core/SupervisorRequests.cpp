#include "SupervisorRequests.h"

#include "FarmControl.h"
#include "Model.h"
#include "NetworkPolicy.h"
#include "ReplyTags.h"
#include "Switches.h"
#include "WireText.h"

#include "VnMessage.h"
#include "VnStringHash.h"
#include "VnStringList.h"

#include <QReadLocker>

namespace vornfarm {

namespace {

enum RequestTag {
    kIsAdminUser = 117,
};

} // namespace

SupervisorRequests::SupervisorRequests(Model& model, Switches& switches, FarmControl& control)
    : m_model(model)
    , m_switches(switches)
    , m_control(control)
{
}

Reply SupervisorRequests::answer(const VnMessage& request)
{
    switch (request.tag()) {
    case kIsAdminUser:
        return isAdminUser(request);
    case ReplyTags::kControl:
        return control(request);
    default:
        return Reply::peerError(request.tag(), Reply::kMessageInvalid);
    }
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
