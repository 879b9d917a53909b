/*
 * Makes the program's value types known to Qt's meta type system, each by name and with an
 * equality comparison, once per program run.
 */
#include "util/ValueTypes.h"

#include "util/ChoiceValue.h"
#include "util/Path.h"
#include "util/QStringMap.h"
#include "util/QVariantMapMap.h"
#include "util/StringMap.h"
#include "util/Table.h"

#include <QMetaType>

namespace util {

namespace {

template<typename T> void registerValueType(const char* name)
{
    qRegisterMetaType<T>(name);
    // Qt refuses a second comparator for the same type with a warning, so a type that already has
    // one is left alone.
    if (!QMetaType::hasRegisteredComparators<T>())
        QMetaType::registerEqualsComparator<T>();
}

} // namespace

void registerValueTypes()
{
    // The initializer of a local static runs on the first call only, and the language makes
    // concurrent callers wait for it.
    static const bool registered = [] {
        registerValueType<ChoiceValue>("ChoiceValue");
        registerValueType<StringMapItem>("StringMapItem");
        registerValueType<StringMap>("StringMap");
        registerValueType<QVariantMapMap>("QVariantMapMap");
        registerValueType<QStringMap>("QStringMap");
        registerValueType<type::Path>("type::Path");
        registerValueType<type::Table>("type::Table");
        return true;
    }();
    Q_UNUSED(registered)
}

} // namespace util
