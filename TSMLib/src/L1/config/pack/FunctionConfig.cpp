/*
 * Delegates saving and loading of a value to two callbacks, each of which receives this object to
 * read or change.
 */
#include "config/pack/FunctionConfig.h"

#include "util/Constants.h"

namespace config::pack {

FunctionConfig::FunctionConfig(const ConfigDefinition& definition, const Callback& storeCallback,
                               const Callback& loadCallback)
    : IConfig(definition)
    , m_store(storeCallback)
    , m_load(loadCallback)
{
}

FunctionConfig::~FunctionConfig() = default;

void FunctionConfig::store()
{
    m_store(this);
}

void FunctionConfig::load()
{
    m_load(this);
}

QString FunctionConfig::configTypeName() const
{
    return CONFIG_TYPE_FUNCTION;
}

std::shared_ptr<IConfig> FunctionConfig::newInstance(const ConfigDefinition& definition) const
{
    // The new object gets empty callbacks rather than this one's, so it holds a value but cannot
    // store or load it.
    return std::make_shared<FunctionConfig>(definition, Callback(), Callback());
}

} // namespace config::pack
