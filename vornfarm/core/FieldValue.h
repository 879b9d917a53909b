#pragma once

#include <QString>

namespace vornfarm {

// A record field or a filter value as queries compare them: a number when it is an integer,
// else text.
class FieldValue
{
public:
    FieldValue() = default;
    static FieldValue number(qint64 value);
    static FieldValue text(const QString& value);
    // A filter's value text: a number when the whole text is a decimal integer.
    static FieldValue parse(const QString& value);

    bool isSet() const { return m_kind != Kind::None; }
    bool isNumber() const { return m_kind == Kind::Number; }
    qint64 toNumber() const { return m_number; }
    QString toText() const;

    // Numbers compare as numbers when both sides are integers, everything else as exact
    // text; negative, zero or positive.
    static int compare(const FieldValue& a, const FieldValue& b);

private:
    enum class Kind { None, Number, Text };

    Kind m_kind = Kind::None;
    qint64 m_number = 0;
    QString m_text;
};

} // namespace vornfarm
