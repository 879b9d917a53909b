#include "util/pack/QByteArrayStringConverter.h"

namespace util::pack {

QString QByteArrayStringConverter::toString(const QVariant& value) const
{
    return QString::fromLatin1(value.toByteArray().toBase64());
}

QVariant QByteArrayStringConverter::fromString(const QString& text, bool* ok) const
{
    if (ok)
        *ok = true;
    // Characters outside the Base64 alphabet are skipped.
    return QByteArray::fromBase64(text.toUtf8());
}

} // namespace util::pack
