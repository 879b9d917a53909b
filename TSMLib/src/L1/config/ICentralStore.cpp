/*
 * Holds the process's one central store and, on replacement, moves the internal settings from the
 * old store's signals to the new one's.
 */
#include "config/ICentralStore.h"

#include "config/InternalConfigManager.h"

namespace config {

namespace {

std::shared_ptr<ICentralStore>& registeredStore()
{
    static std::shared_ptr<ICentralStore> store;
    return store;
}

} // namespace

ICentralStore::~ICentralStore() = default;

void ICentralStore::registerStore(const std::shared_ptr<ICentralStore>& store)
{
    std::shared_ptr<ICentralStore>& current = registeredStore();
    // A replaced store that others still hold must not go on switching the preference source.
    if (current)
        current->disconnect(InternalConfigManager::instance().get());
    current = store;
    if (store)
        InternalConfigManager::followCentralStore(store.get());
}

ICentralStore* ICentralStore::instance()
{
    return registeredStore().get();
}

} // namespace config
