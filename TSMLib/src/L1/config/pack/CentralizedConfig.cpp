#include "config/pack/CentralizedConfig.h"

#include "preference/Preference.h"
#include "preference/PreferenceManager.h"
#include "util/Constants.h"
#include "util/PythonModules.h"
#include "util/StringConversion.h"

namespace config::pack {

using preference::PreferenceManager;

CentralizedConfig::CentralizedConfig()
    : IConfig(prototypeDefinition())
{
}

CentralizedConfig::CentralizedConfig(const ConfigDefinition& definition)
    : IConfig(definition)
    , m_user(util::currentUserName())
{
    if (!definition.area.isEmpty()) {
        std::shared_ptr<preference::Preference> found = fetchPreference();
        if (!found) {
            PreferenceManager::addPreference(definition.key, definition.label,
                                             util::variantTypeName(definition.defaultValue), 1, 0);
            found = fetchPreference();
        }
        if (found)
            takePreference(found);
        else
            setAvailable(false);
    }
    m_refreshTimer.start();
}

CentralizedConfig::~CentralizedConfig() = default;

std::shared_ptr<preference::Preference> CentralizedConfig::fetchPreference() const
{
    return PreferenceManager::userPreference(definition().key, m_user, definition().defaultValue);
}

void CentralizedConfig::takePreference(const std::shared_ptr<preference::Preference>& preference)
{
    m_preference = preference;
    setCurrentValue(preference->value());
    setReadOnly(preference->isMandated());
}

void CentralizedConfig::store()
{
    if (definition().key.isEmpty() || !m_preference || isReadOnly() ||
        m_preference->value() == currentValue())
        return;
    m_preference->setValue(currentValue());
    m_preference->setLevel(LEVEL_USER_DEFAULTS);
    m_preference->setMandate(false);
    m_preference->setUser(m_user);
    PreferenceManager::savePreference(m_preference);
}

void CentralizedConfig::load()
{
    if (definition().key.isEmpty())
        return;
    if (m_refreshTimer.isValid() && m_refreshTimer.elapsed() <= REFRESH_INTERVAL_MS)
        return;
    // A refresh that finds nothing keeps the value read before.
    if (const auto found = fetchPreference())
        takePreference(found);
    m_refreshTimer.restart();
}

void CentralizedConfig::resetToDefault()
{
    if (!definition().key.isEmpty())
        setValue(definition().defaultValue);
}

void CentralizedConfig::removeUserValue()
{
    if (m_preference)
        PreferenceManager::removeUserValue(m_preference);
}

bool CentralizedConfig::hasUserValue() const
{
    return m_preference && PreferenceManager::hasUserValue(m_preference);
}

void CentralizedConfig::setMandate(const QString& level, bool mandated)
{
    if (!m_preference)
        return;
    m_preference->setMandate(mandated);
    m_preference->setUser(m_user);
    m_preference->setLevel(level);
    m_preference->setComment(mandated ? QStringLiteral("Mandated in %1").arg(level)
                                      : QStringLiteral("Default set in %1").arg(level));
    PreferenceManager::savePreference(m_preference);
}

QString CentralizedConfig::configTypeName() const
{
    return CONFIG_TYPE_CENTRALIZED;
}

QString CentralizedConfig::toolTipText() const
{
    return m_preference ? m_preference->comment() : QString();
}

QString CentralizedConfig::valueTypeName() const
{
    return m_preference ? m_preference->type() : IConfig::valueTypeName();
}

std::shared_ptr<IConfig> CentralizedConfig::newInstance(const ConfigDefinition& definition) const
{
    return std::make_shared<CentralizedConfig>(definition);
}

} // namespace config::pack
