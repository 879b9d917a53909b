/*
 * Decides in two steps whether a menu entry applies: an overridable evaluation sets m_enabled,
 * then the stored check maps it to the final state. The base evaluations answer true, leaving the
 * decision to the check.
 */
#include "plugin/IPlugin.h"

namespace plugin {

namespace {
const QString kDefaultGroup = QStringLiteral("None");
bool passThrough(bool enabled)
{
    return enabled;
}
} // namespace

IPlugin::IPlugin(const QString& path, QObject* parent)
    : QAction(parent)
    , m_enabledCheck(passThrough)
    , m_path(path)
    , m_group(kDefaultGroup)
{
}

void IPlugin::evaluateEnabledFor(const QStringList&, const QStringList&)
{
    m_enabled = true;
}

void IPlugin::evaluateEnabled()
{
    m_enabled = true;
}

void IPlugin::setEnabledCheck(EnabledCheck check)
{
    // Never empty: an empty check means "no condition of its own".
    m_enabledCheck = check ? std::move(check) : EnabledCheck(passThrough);
}

bool IPlugin::updateEnabledFor(const QStringList& statuses, const QStringList& owners)
{
    evaluateEnabledFor(statuses, owners);
    return applyEnabledCheck();
}

bool IPlugin::updateEnabled()
{
    evaluateEnabled();
    return applyEnabledCheck();
}

bool IPlugin::applyEnabledCheck()
{
    // Overwrites its own input, so a call without a fresh evaluation would feed the last result
    // back in.
    m_enabled = m_enabledCheck(m_enabled);
    return m_enabled;
}

void IPlugin::setRunConnection(const QMetaObject::Connection& connection)
{
    // Without this, a second menu build would run the plugin twice per trigger.
    QObject::disconnect(m_runConnection);
    m_runConnection = connection;
}

void IPlugin::copyFieldsFrom(const IPlugin& other)
{
    // m_runConnection is left out, since sharing it would let the copy disconnect the original.
    m_enabledCheck = other.m_enabledCheck;
    m_menuPath = other.m_menuPath;
    m_name = other.m_name;
    m_type = other.m_type;
    m_context = other.m_context;
    m_path = other.m_path;
    m_group = other.m_group;
    m_valid = other.m_valid;
    m_enabled = other.m_enabled;
    setText(m_name);
}

} // namespace plugin
