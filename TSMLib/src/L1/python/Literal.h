#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <QVariantMap>
#include <QVector>

namespace python {

// Stored texts read back by literal evaluation only: str, int, float, bool and None constants,
// unary minus on numbers, lists (tuples read as lists) and dicts; a backslash inside quotes is
// an ordinary character. No name, call or operator is evaluated; anything else reads as empty.
// Needs the running interpreter (empty results otherwise); any thread.

// A dict display; the bare words true and false stand for True and False.
QVariantMap evalLiteralMap(const QString& text);

// A dict display without bare booleans, keys in order of first appearance (a repeated key keeps
// its first position and last value), keys and values as texts.
using LiteralPairs = QList<QPair<QString, QString>>;
LiteralPairs evalLiteralStringMap(const QString& text);

// Text starting with "{": the string map's entries as two-cell rows. Otherwise a list display
// without bare booleans, one row per element: a list gives its items as texts, a text one cell.
using LiteralRows = QVector<QVector<QString>>;
LiteralRows evalLiteralTable(const QString& text);

} // namespace python
