/*
 * Enters the record types in Qt's run-time type registry, where queued connections look up
 * argument types by their spelled names.
 */
#include "supervisor/record/RecordMetaTypes.h"

namespace type {

void registerRecordMetaTypes()
{
    qRegisterMetaType<VornWork>("type::VornWork");
    qRegisterMetaType<VornSubJob>("type::VornSubJob");
    qRegisterMetaType<VornCallback>("type::VornCallback");
    qRegisterMetaType<VornPackage>("type::VornPackage");
    qRegisterMetaType<VornStatusTally>("type::VornStatusTally");
    qRegisterMetaType<VornJob>("type::VornJob");
    qRegisterMetaType<VornWorker>("type::VornWorker");
    qRegisterMetaType<VornItemData>("type::VornItemData");
    // This alias names a QMap, which Qt declares as a metatype itself; signals spelled with the
    // alias still need its name registered.
    qRegisterMetaType<VornItemModelData>("type::VornItemModelData");
    qRegisterMetaType<NetworkMessage>("type::NetworkMessage");
}

} // namespace type
