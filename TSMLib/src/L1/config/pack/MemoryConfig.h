#pragma once

#include "config/IConfig.h"

namespace config::pack {

// A value that lives in memory only, starting from the definition's default.
class MemoryConfig : public IConfig
{
    Q_OBJECT

public:
    explicit MemoryConfig(const ConfigDefinition& definition);
    ~MemoryConfig() override;

    void store() override {}
    void load() override {}
    void resetToDefault() override;

protected:
    QString configTypeName() const override;
    std::shared_ptr<IConfig> newInstance(const ConfigDefinition& definition) const override;

private:
    QVariant m_default;
};

} // namespace config::pack
