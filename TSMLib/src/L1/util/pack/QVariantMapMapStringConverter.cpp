#include "util/pack/QVariantMapMapStringConverter.h"

#include "util/QVariantMapMap.h"
#include "util/pack/ConverterText.h"

#include <QDataStream>

namespace util::pack {

namespace {

// The stream form stays what Qt 5.14 writes by default, so that stored texts keep reading.
constexpr QDataStream::Version kMapMapStreamVersion = QDataStream::Qt_5_14;

} // namespace

QString QVariantMapMapStringConverter::toString(const QVariant& value) const
{
    const QVariantMapMap map = value.value<QVariantMapMap>();
    QByteArray bytes;
    QDataStream stream(&bytes, QIODevice::WriteOnly);
    stream.setVersion(kMapMapStreamVersion);
    stream << static_cast<const QMap<QString, QVariantMap>&>(map);
    return QString::fromLatin1(bytes.toBase64());
}

QVariant QVariantMapMapStringConverter::fromString(const QString& text, bool* ok) const
{
    const QByteArray bytes = QByteArray::fromBase64(text.toUtf8());
    QDataStream stream(bytes);
    stream.setVersion(kMapMapStreamVersion);
    QMap<QString, QVariantMap> map;
    stream >> map;
    const bool readable = stream.status() == QDataStream::Ok;
    text::reportReadable(ok, readable, text);
    return QVariant::fromValue(readable ? QVariantMapMap(map) : QVariantMapMap());
}

} // namespace util::pack
