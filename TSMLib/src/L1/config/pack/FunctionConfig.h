#pragma once

#include "config/IConfig.h"

#include <functional>

namespace config::pack {

// A value whose store and load are callbacks. Running an empty callback throws
// std::bad_function_call.
class FunctionConfig : public IConfig
{
    Q_OBJECT

public:
    using Callback = std::function<void(IConfig*)>;

    FunctionConfig(const ConfigDefinition& definition, const Callback& storeCallback,
                   const Callback& loadCallback);
    ~FunctionConfig() override;

    void store() override;
    void load() override;
    void resetToDefault() override {}

protected:
    QString configTypeName() const override;
    std::shared_ptr<IConfig> newInstance(const ConfigDefinition& definition) const override;

private:
    Callback m_store;
    Callback m_load;
};

} // namespace config::pack
