#pragma once

#include <QString>
#include <QVariant>

namespace util::pack {

// Text form of one kind of value. fromString never fails outright: an unreadable text gives the
// empty or zero value of the kind, and *ok (when given) tells the caller that the text was
// not readable, so that it can keep the text instead.
class IStringConverter
{
public:
    virtual ~IStringConverter() = default;
    virtual QString toString(const QVariant& value) const = 0;
    virtual QVariant fromString(const QString& text, bool* ok = nullptr) const = 0;
};

} // namespace util::pack
