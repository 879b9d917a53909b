#pragma once

#include "plugin/IPlugin.h"
#include "plugin/pack/IMenuPluginContext.h"

#include <QMap>
#include <QMessageBox>

#include <memory>

namespace plugin::pack {

// A context-menu entry defined by a Python file: the file's class `UserUIPlugin` is built once
// in the main module and kept under vornui.plugins; a run binds the selection through the
// context of the plugin's list, may ask the user first, and hands the plugin's result back to
// that context.
class MenuPlugin : public IPlugin
{
    Q_OBJECT

public:
    using ContextMap = QMap<QString, std::shared_ptr<IMenuPluginContext>>;

    // Reads the file at path; with a name filter, only the plugin of that name becomes valid.
    // An empty path reads nothing.
    explicit MenuPlugin(const QString& path, const QString& nameFilter = QString(),
                        QObject* parent = nullptr);
    // A clone sharing the source's Python object.
    MenuPlugin(const MenuPlugin& other);

    void run(const QVariant& selection) override;
    void evaluateEnabledFor(const QStringList& statuses, const QStringList& owners) override;
    void evaluateEnabled() override;

    const QString& pluginKey() const { return m_pluginKey; }
    const QString& permission() const { return m_permission; }
    void setPermission(const QString& permission) { m_permission = permission; }
    const QStringList& statuses() const { return m_statuses; }
    const QString& special() const { return m_special; }
    int sortOrder() const { return m_sortOrder; }
    bool hidden() const { return m_hidden; }

    static void registerContext(const QString& name,
                                const std::shared_ptr<IMenuPluginContext>& context);
    static const ContextMap& contexts();

    // The settings key that stops the question of the plugin with this key.
    static QString dontAskKey(const QString& pluginKey);

private:
    void load(const QString& nameFilter);
    bool mayAsk() const;
    QString askUser(const IMenuPluginContext& context);

    QString m_pluginKey;
    QString m_permission;
    QStringList m_statuses;
    QString m_special;
    int m_sortOrder = 0;
    bool m_hidden = false;
};

// Message-box buttons for button names ("ok", "cancel", "save", "discard", "yes", "no",
// "abort", "close", in any case); other names are ignored.
QMessageBox::StandardButtons buttonsFromNames(const QStringList& names);

} // namespace plugin::pack
