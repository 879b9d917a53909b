#pragma once

#include "plugin/pack/IMenuPluginContext.h"

#include <QStringList>

namespace plugin::pack {

// Registers a context for each list: "job", "host", "frame", "instance", "runningInstance".
void registerMenuPluginContexts();

// The statements a context runs for a selection, before they run (tests read them).
QStringList jobContextLines(const QVariant& selection);
QStringList hostContextLines(const QVariant& selection);
QStringList frameContextLines(const QVariant& selection);
QStringList instanceContextLines(const QVariant& selection);

class MenuPluginJobContext : public IMenuPluginContext
{
public:
    void bindSelection(const QVariant& selection, const QString& pluginKey) override;
    void handleResult(const QVariantMap&) override {}
    QString itemListName() const override { return QStringLiteral("jobs"); }
    QString uiListName() const override { return QStringLiteral("uiJobs"); }
};

class MenuPluginHostContext : public IMenuPluginContext
{
public:
    void bindSelection(const QVariant& selection, const QString& pluginKey) override;
    void handleResult(const QVariantMap&) override {}
    QString itemListName() const override { return QStringLiteral("hosts"); }
    QString uiListName() const override { return QStringLiteral("uiHosts"); }
};

class MenuPluginFrameContext : public IMenuPluginContext
{
public:
    void bindSelection(const QVariant& selection, const QString& pluginKey) override;
    // "refresh.jobs", whatever its value, refreshes the frame list.
    void handleResult(const QVariantMap& result) override;
    QString itemListName() const override { return QStringLiteral("frames"); }
    QString uiListName() const override { return QStringLiteral("uiFrames"); }
};

class MenuPluginInstanceContext : public IMenuPluginContext
{
public:
    void bindSelection(const QVariant& selection, const QString& pluginKey) override;
    // "refresh.jobs", whatever its value, refreshes the instance list.
    void handleResult(const QVariantMap& result) override;
    QString itemListName() const override { return QStringLiteral("instances"); }
    QString uiListName() const override { return QStringLiteral("uiInstances"); }
};

} // namespace plugin::pack
