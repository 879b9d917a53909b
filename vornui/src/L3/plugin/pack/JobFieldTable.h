#pragma once

#include "VnJob.h"
#include "VnString.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>

namespace plugin::pack {

// One modifiable job field: its name on the wire and how a form value is written into the
// template job of a modify command.
struct JobField
{
    VnString fieldName;
    std::function<void(VnJob&, const QVariant&)> setter;
};

// Form label (a base-page argument's name) → job field; built once, visited in label order.
const QMap<QString, JobField>& jobFieldTable();
QStringList jobFieldLabels();

} // namespace plugin::pack
