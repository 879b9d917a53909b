/*
 * Mirrors a preference between a local value created here and an optional partner attached later.
 * store() writes to both, while load() reads the local one only. Changes the partner signals are
 * copied into the local value, which therefore still stands when there is no partner.
 */
#include "config/pack/SynchedConfig.h"

#include "config/pack/CentralizedConfig.h"
#include "config/pack/LocalConfig.h"
#include "util/Constants.h"

namespace config::pack {

SynchedConfig::SynchedConfig(const ConfigDefinition& definition)
    : IConfig(definition)
    , m_local(std::make_shared<LocalConfig>(definition))
{
}

SynchedConfig::~SynchedConfig() = default;

void SynchedConfig::store()
{
    m_local->setValue(currentValue());
    if (m_partner)
        m_partner->setValue(currentValue());
}

void SynchedConfig::load()
{
    setCurrentValue(m_local->value());
}

void SynchedConfig::resetToDefault()
{
    m_local->resetToDefault();
    if (m_partner)
        m_partner->setValue(definition().defaultValue);
}

void SynchedConfig::setCentralizedPartner(const std::shared_ptr<IConfig>& partner)
{
    // Without this, changes of the former partner would still overwrite the local value.
    if (m_partner)
        m_partner->disconnect(this);
    m_partner = partner;
    if (!m_partner)
        return;
    connect(m_partner.get(), &IConfig::valueChanged, this, &SynchedConfig::takePartnerValue);
    // A partner that found no central value has nothing to give; the local value stands.
    const QVariant partnerValue = m_partner->value();
    // A valid partner value wins on attaching: with 3 held locally and 5 by the partner, the local
    // value is set to 5 and load() then takes it over.
    if (partnerValue.isValid())
        m_local->setValue(partnerValue);
    load();
}

void SynchedConfig::takePartnerValue(const QVariant& value)
{
    // Writes to the local value directly, since store() would send the value back to the partner
    // it came from.
    m_local->setValue(value);
    markModifiedBy(value);
    setCurrentValue(value);
}

namespace {

template<typename Operation>
void forEachCentral(const std::shared_ptr<IConfig>& local, const std::shared_ptr<IConfig>& partner,
                    Operation operation)
{
    for (const auto& value : {local, partner}) {
        // The cast yields null for a missing partner and for other kinds of value, so both are
        // passed over without a separate check.
        if (auto central = std::dynamic_pointer_cast<CentralizedConfig>(value))
            operation(*central);
    }
}

} // namespace

void SynchedConfig::removeUserValue()
{
    forEachCentral(m_local, m_partner,
                   [](CentralizedConfig& central) { central.removeUserValue(); });
}

bool SynchedConfig::hasUserValue() const
{
    bool found = false;
    forEachCentral(m_local, m_partner, [&found](CentralizedConfig& central) {
        found = found || central.hasUserValue();
    });
    return found;
}

void SynchedConfig::setMandate(const QString& level, bool mandated)
{
    forEachCentral(m_local, m_partner, [&level, mandated](CentralizedConfig& central) {
        central.setMandate(level, mandated);
    });
}

QString SynchedConfig::configTypeName() const
{
    return CONFIG_TYPE_SYNCHED;
}

std::shared_ptr<IConfig> SynchedConfig::newInstance(const ConfigDefinition& definition) const
{
    // The new object creates its own local value and starts without a partner.
    return std::make_shared<SynchedConfig>(definition);
}

QString SynchedConfig::valueTypeName() const
{
    return m_local->typeName();
}

} // namespace config::pack
