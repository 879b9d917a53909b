/*
 * Keeps one preference under its key in the settings object from InternalConfigManager.
 * Construction takes the default and writes it if the key is missing; an existing value is read
 * only by load(), which passes it through normalised(). With an empty key, storing, loading and
 * resetting do nothing.
 */
#include "config/pack/LocalConfig.h"

#include "config/InternalConfigManager.h"
#include "util/Assert.h"
#include "util/Constants.h"

#include <QSettings>

#include <cmath>

namespace config::pack {

LocalConfig::LocalConfig()
    : IConfig(prototypeDefinition())
{
}

LocalConfig::LocalConfig(const ConfigDefinition& definition)
    : IConfig(definition)
{
    // Must come before store(), which writes the current value.
    setCurrentValue(definition.defaultValue);
    if (!InternalConfigManager::settings()->contains(definition.key))
        store();
}

LocalConfig::~LocalConfig() = default;

void LocalConfig::store()
{
    const ConfigDefinition& own = definition();
    if (own.key.isEmpty())
        return;
    exception::assertCondition(!own.area.isEmpty(), QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("LocalConfig area is empty"));
    exception::assertCondition(!own.key.isEmpty(), QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("LocalConfig id is empty (area: %1)").arg(own.area));
    exception::assertCondition(
        !own.label.isEmpty(), QStringLiteral(__FILE__), __LINE__,
        QStringLiteral("LocalConfig name is empty (area: %1 key: %2)").arg(own.area, own.key));
    // Outside a batch this settings object ends with the statement, and its destructor writes the
    // change out.
    InternalConfigManager::settings()->setValue(own.key, currentValue());
}

void LocalConfig::load()
{
    const ConfigDefinition& own = definition();
    if (own.key.isEmpty())
        return;
    const auto settings = InternalConfigManager::settings();
    // The "nostate" store is never read: every value is its default there.
    const bool readsDefaults =
        settings->fileName().isEmpty() || settings->format() == QSettings::NativeFormat;
    setCurrentValue(normalised(readsDefaults ? own.defaultValue : settings->value(own.key)));
}

QVariant LocalConfig::normalised(const QVariant& stored)
{
    const QString text = stored.toString();
    if (text == TEXT_TRUE)
        return true;
    if (text == TEXT_FALSE)
        return false;
    // "2.5" gives 0 and 2.5, which differ, so the double is returned. "12" gives 12 twice and
    // "abc" gives 0 twice, so both stay text. A whole number beyond the range of int also differs
    // and becomes a double.
    const int whole = stored.toInt();
    const double number = stored.toDouble();
    if (std::isnan(number) || double(whole) != number)
        return number;
    return stored;
}

void LocalConfig::resetToDefault()
{
    if (!definition().key.isEmpty())
        setValue(definition().defaultValue);
}

QString LocalConfig::configTypeName() const
{
    return CONFIG_TYPE_LOCAL;
}

std::shared_ptr<IConfig> LocalConfig::newInstance(const ConfigDefinition& definition) const
{
    return std::make_shared<LocalConfig>(definition);
}

} // namespace config::pack
