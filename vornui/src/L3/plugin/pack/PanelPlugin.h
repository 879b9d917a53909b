#pragma once

#include "plugin/IPlugin.h"

#include <QPointer>

class QDockWidget;

namespace ui::widget {
class PanelPluginWidget;
}

namespace plugin::pack {

// A dock panel whose content a Python file builds. The plugin reads the file once in the main
// module for its identity and creates the dock; the dock's PanelPluginWidget runs the file
// again in a module of its own whenever it rebuilds.
class PanelPlugin : public IPlugin
{
    Q_OBJECT

public:
    explicit PanelPlugin(const QString& path, const QString& nameFilter = QString(),
                         QObject* parent = nullptr);
    ~PanelPlugin() override;

    void run(const QVariant&) override {}
    void evaluateEnabled() override;

    QDockWidget* dock() const;
    ui::widget::PanelPluginWidget* widget() const;
    const QString& pluginKey() const { return m_pluginKey; }
    bool updatesOnJobChange() const { return m_updateOnJobChange; }

    // The window's job selection changed: a visible panel that asked for it rebuilds for a job
    // it was not last built for. The main window connects its job selection here.
    void jobSelectionChanged(int jobId);
    // Rebuilds for the job even when it is the one shown.
    void jobReloaded(int jobId);

private:
    QString m_pluginKey;
    QPointer<QDockWidget> m_dock;
    QPointer<ui::widget::PanelPluginWidget> m_widget;
    int m_lastJobId = -1;
    bool m_updateOnJobChange = false;
    bool m_updateOnWorkerChange = false;
    bool m_updateOnFrameChange = false;
    bool m_updateOnInstanceChange = false;
};

} // namespace plugin::pack
