#pragma once

#include "util/pack/IStringConverter.h"

#include <QStringList>

namespace util::pack {

class QStringListStringConverter : public IStringConverter
{
public:
    QString toString(const QVariant& value) const override;
    QVariant fromString(const QString& text, bool* ok = nullptr) const override;

    // {"a", "b"}; an empty list as {""}.
    static QString writeList(const QStringList& items);
    // The inside of every double-quoted stretch, left to right; the rest is ignored.
    static QStringList readQuotedItems(const QString& text);
};

} // namespace util::pack
