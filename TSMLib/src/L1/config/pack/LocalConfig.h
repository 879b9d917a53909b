#pragma once

#include "config/IConfig.h"

namespace config::pack {

// A preference kept in the local settings store. A first construction writes the default once,
// so that the store lists every preference.
class LocalConfig : public IConfig
{
    Q_OBJECT

public:
    // A prototype: creates local values and touches no store.
    LocalConfig();
    explicit LocalConfig(const ConfigDefinition& definition);
    ~LocalConfig() override;

    void store() override;
    void load() override;
    void resetToDefault() override;

    // A stored "true"/"false" becomes a bool and a text holding a fraction a double; whole
    // numbers and other texts stay as they are.
    static QVariant normalised(const QVariant& stored);

protected:
    QString configTypeName() const override;
    std::shared_ptr<IConfig> newInstance(const ConfigDefinition& definition) const override;
};

} // namespace config::pack
