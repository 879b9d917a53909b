#pragma once

#include "util/StringMap.h"
#include "util/Table.h"

#include <QString>
#include <QVariantMap>

#include <optional>

namespace util {

// Stored map, string-map and table texts, read by literal evaluation in the embedded
// interpreter: no name, call or operator is evaluated. Empty when the text is no such literal
// (or the interpreter is not running), so that a caller can keep the text instead.

// A dict display; bare true and false stand for True and False.
std::optional<QVariantMap> readMapLiteral(const QString& text);
// A dict display without bare booleans; entries in order of first appearance, as texts.
std::optional<StringMap> readStringMapLiteral(const QString& text);
// "{...}" as a string map of two-cell rows, else a list display with one row per element.
std::optional<type::Table> readTableLiteral(const QString& text);

} // namespace util
