#pragma once

#include <QAction>
#include <QMetaObject>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace plugin {

// One entry of a context menu, the panels menu or the Submit menu: an action that knows its
// identity (name, type, context), its place in a menu (group, sub-menu path) and whether the
// current selection allows it. The enabled field is the plugin's own: menus leave a disabled
// plugin out instead of greying its action.
class IPlugin : public QAction
{
    Q_OBJECT

public:
    // Post-processes the evaluated enabled state; built-in actions add their own conditions.
    using EnabledCheck = std::function<bool(bool)>;

    explicit IPlugin(const QString& path, QObject* parent = nullptr);

    virtual const QString& name() const { return m_name; }
    virtual QString type() const { return m_type; }
    virtual QString context() const { return m_context; }
    virtual void run(const QVariant& selection) = 0;
    virtual void evaluateEnabledFor(const QStringList& statuses, const QStringList& owners);
    virtual void evaluateEnabled();

    const QString& path() const { return m_path; }
    const QString& group() const { return m_group; }
    const QStringList& menuPath() const { return m_menuPath; }
    bool enabled() const { return m_enabled; }
    bool isValid() const { return m_valid; }
    const EnabledCheck& enabledCheck() const { return m_enabledCheck; }

    void setContext(const QString& context) { m_context = context; }
    void setGroup(const QString& group) { m_group = group; }
    void setMenuPath(const QStringList& menuPath) { m_menuPath = menuPath; }
    // The plugin's enabled field; the Qt action's own enabled property stays untouched.
    void setEnabled(bool enabled) { m_enabled = enabled; }
    void setEnabledCheck(EnabledCheck check);

    // Evaluates, then lets the enabled check have the last word; answers the result.
    bool updateEnabledFor(const QStringList& statuses, const QStringList& owners);
    bool updateEnabled();

    // The one connection through which the menus run this plugin; a new menu build replaces it.
    void setRunConnection(const QMetaObject::Connection& connection);

protected:
    void setName(const QString& name) { m_name = name; }
    void setType(const QString& type) { m_type = type; }
    void setPath(const QString& path) { m_path = path; }
    void setValid(bool valid) { m_valid = valid; }
    // Copies the identity, place and state fields of another plugin (for copy constructors).
    void copyFieldsFrom(const IPlugin& other);

private:
    bool applyEnabledCheck();

    EnabledCheck m_enabledCheck;
    QStringList m_menuPath;
    QString m_name;
    QString m_type;
    QString m_context;
    QString m_path;
    QString m_group;
    bool m_valid = false;
    bool m_enabled = true;
    QMetaObject::Connection m_runConnection;
};

} // namespace plugin
