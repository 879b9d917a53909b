#pragma once

namespace util {

// Registers the program's value types (ChoiceValue, StringMapItem, StringMap, QVariantMapMap,
// QStringMap, type::Path, type::Table) with Qt's meta types, by name and with equality, so that
// values of them compare by content. Safe to call more than once.
void registerValueTypes();

} // namespace util
