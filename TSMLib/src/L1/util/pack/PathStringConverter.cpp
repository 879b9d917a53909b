/*
 * Converts type::Path values by way of the path's own text form. A value that holds no path is
 * written like a default-constructed one, and reading reports each text as readable.
 */
#include "util/pack/PathStringConverter.h"

#include "util/Path.h"

namespace util::pack {

QString PathStringConverter::toString(const QVariant& value) const
{
    return value.value<type::Path>().toString(1);
}

QVariant PathStringConverter::fromString(const QString& text, bool* ok) const
{
    if (ok)
        *ok = true;
    return QVariant::fromValue(type::Path(text, false));
}

} // namespace util::pack
