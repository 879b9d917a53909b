#pragma once

#include <QString>
#include <QVariant>

namespace plugin::pack {

// The Python expression of a destination's place in `job`: "package.x.y" → job['package']['x.y'],
// up to three levels otherwise; four or more give an empty text.
QString jobPythonPath(const QString& destination);

// The right-hand side that writes one form value into the job script. Ordinary values keep
// their plain form ('''v '''[:-1], 'VN_CONVERT_PATH("v")', a bare number); anything that form
// would not read back exactly becomes an escaped literal, so a value never becomes code.
struct JobValue
{
    QString text;
    // Empty when the value can be written; else why not (the caller names the argument).
    QString error;
};
JobValue encodeJobValue(const QString& type, const QString& valueText, const QVariant& value,
                        bool convertPaths);

// The literal of a text that the form escaped for a double-quoted string (every backslash
// doubled, every double quote as `\"`): what Python reads back is the text with those escapes
// undone.
QString encodeCommandText(const QString& escapedText);

// Whether `literal` is a Python string literal that reads back as exactly `value`.
bool readsBackAs(const QString& literal, const QString& value);

} // namespace plugin::pack
