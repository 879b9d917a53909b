/*
 * Converts the jobs, workers, frames or instances selected in a PluginHost into a QVariant, with
 * one subclass per kind. The host is asked anew on each selection() call, so nothing is cached.
 * The host pointer is not owned, and the host must outlive these objects.
 */
#include "plugin/IPluginType.h"

#include "plugin/PluginHost.h"
#include "plugin/PluginNames.h"
#include "util/Assert.h"

namespace plugin {

namespace {
const QString kTypeSource = QStringLiteral("vornui/src/L3/plugin/iPluginType");

// Wraps each text in its own QVariant, so the result holds a QVariantList, whereas HostPluginType
// answers a QStringList.
QVariant textList(const QStringList& texts)
{
    QVariantList list;
    list.reserve(texts.size());
    for (const QString& text : texts)
        list.append(text);
    return list;
}
} // namespace

IPluginType::IPluginType(PluginHost* host)
    : m_host(host)
{
    exception::assertCondition(host != nullptr, kTypeSource, __LINE__, NO_MAIN_WINDOW_MESSAGE);
}

IPluginType::~IPluginType()
{
    m_host = nullptr;
}

PluginHost& IPluginType::host() const
{
    exception::assertCondition(m_host != nullptr, kTypeSource, __LINE__, NO_MAIN_WINDOW_MESSAGE);
    return *m_host;
}

QVariant JobPluginType::selection() const
{
    QVariantList ids;
    for (int id : host().selectedJobIds())
        ids.append(id);
    return ids;
}

QVariant HostPluginType::selection() const
{
    return QVariant(host().selectedWorkerNames());
}

QVariant FramePluginType::selection() const
{
    return textList(host().selectedFrameIds());
}

InstancePluginType::InstancePluginType(PluginHost* host, bool running)
    : IPluginType(host)
    , m_running(running)
{
}

QVariant InstancePluginType::selection() const
{
    return textList(host().selectedInstanceIds(m_running));
}

} // namespace plugin
