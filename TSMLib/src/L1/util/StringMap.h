#pragma once

#include "util/StringMapItem.h"

#include <QList>
#include <QMetaType>

// Text pairs in the order they were given; a key may repeat.
class StringMap : public QList<StringMapItem>
{
public:
    using QList<StringMapItem>::QList;
    StringMap() = default;
};

Q_DECLARE_METATYPE(StringMap)
