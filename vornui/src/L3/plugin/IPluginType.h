#pragma once

#include <QVariant>

namespace plugin {

class PluginHost;

// Turns the main window's current selection into the value a plugin of one context receives.
class IPluginType
{
public:
    explicit IPluginType(PluginHost* host);
    virtual ~IPluginType();
    IPluginType(const IPluginType&) = delete;
    IPluginType& operator=(const IPluginType&) = delete;

    // An empty selection gives an empty list, never an invalid value.
    virtual QVariant selection() const = 0;

protected:
    PluginHost& host() const;

private:
    PluginHost* m_host;
};

// Job ids as ints.
class JobPluginType : public IPluginType
{
public:
    using IPluginType::IPluginType;
    QVariant selection() const override;
};

// Worker names as a QStringList.
class HostPluginType : public IPluginType
{
public:
    using IPluginType::IPluginType;
    QVariant selection() const override;
};

// "jobId:agendaIndex" texts.
class FramePluginType : public IPluginType
{
public:
    using IPluginType::IPluginType;
    QVariant selection() const override;
};

// "jobId:instanceId" texts of the job's instances or of the running instances.
class InstancePluginType : public IPluginType
{
public:
    InstancePluginType(PluginHost* host, bool running);
    QVariant selection() const override;
    bool running() const { return m_running; }

private:
    bool m_running;
};

} // namespace plugin
