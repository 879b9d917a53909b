/*
 * Holds a value with no store behind it; construction and reset both set it to the default copied
 * from the definition.
 */
#include "config/pack/MemoryConfig.h"

#include "util/Constants.h"

namespace config::pack {

MemoryConfig::MemoryConfig(const ConfigDefinition& definition)
    : IConfig(definition)
    , m_default(definition.defaultValue)
{
    setCurrentValue(m_default);
}

MemoryConfig::~MemoryConfig() = default;

void MemoryConfig::resetToDefault()
{
    setValue(m_default);
}

QString MemoryConfig::configTypeName() const
{
    return CONFIG_TYPE_MEMORY;
}

std::shared_ptr<IConfig> MemoryConfig::newInstance(const ConfigDefinition& definition) const
{
    return std::make_shared<MemoryConfig>(definition);
}

} // namespace config::pack
