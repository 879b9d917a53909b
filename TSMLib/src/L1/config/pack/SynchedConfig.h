#pragma once

#include "config/IConfig.h"

#include <memory>

namespace config::pack {

class LocalConfig;

// A local preference mirrored into a central partner once one is attached: the partner's value
// wins once at attachment, and every later change on either side reaches the local store.
class SynchedConfig : public IConfig
{
    Q_OBJECT

public:
    explicit SynchedConfig(const ConfigDefinition& definition);
    ~SynchedConfig() override;

    void store() override;
    void load() override;
    void resetToDefault() override;

    void setCentralizedPartner(const std::shared_ptr<IConfig>& partner);
    std::shared_ptr<IConfig> centralizedPartner() const { return m_partner; }

    // Applied to whichever of the two values is central.
    void removeUserValue();
    bool hasUserValue() const;
    void setMandate(const QString& level, bool mandated);

protected:
    QString configTypeName() const override;
    std::shared_ptr<IConfig> newInstance(const ConfigDefinition& definition) const override;
    QString valueTypeName() const override;

private:
    void takePartnerValue(const QVariant& value);

    std::shared_ptr<IConfig> m_partner;
    std::shared_ptr<LocalConfig> m_local;
};

} // namespace config::pack
