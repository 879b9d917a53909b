#pragma once

#include "supervisor/record/NetworkMessage.h"
#include "supervisor/record/VornItemData.h"
#include "supervisor/record/VornJob.h"
#include "supervisor/record/VornWorker.h"

#include <QMetaType>

Q_DECLARE_METATYPE(type::VornWork)
Q_DECLARE_METATYPE(type::VornSubJob)
Q_DECLARE_METATYPE(type::VornCallback)
Q_DECLARE_METATYPE(type::VornPackage)
Q_DECLARE_METATYPE(type::VornStatusTally)
Q_DECLARE_METATYPE(type::VornJob)
Q_DECLARE_METATYPE(type::VornWorker)
Q_DECLARE_METATYPE(type::VornItemData)
Q_DECLARE_METATYPE(type::NetworkMessage)

namespace type {

// Registers the records under their type names, so that they travel in QVariant and through
// queued signals ("type::VornItemModelData" included). Safe to call more than once.
void registerRecordMetaTypes();

} // namespace type
