/*
 * Makes integers and texts comparable under one rule for what counts as a number. Comparison puts
 * text sides through the same parser that reads filter values, so a stored text "10" equals the
 * number 10, and falls back to text unless both sides pass.
 */
#include "FieldValue.h"

namespace vornfarm {

FieldValue FieldValue::number(qint64 value)
{
    FieldValue result;
    result.m_kind = Kind::Number;
    result.m_number = value;
    return result;
}

FieldValue FieldValue::text(const QString& value)
{
    FieldValue result;
    result.m_kind = Kind::Text;
    result.m_text = value;
    return result;
}

FieldValue FieldValue::parse(const QString& value)
{
    bool ok = false;
    const qint64 parsed = value.toLongLong(&ok, 10);
    // Only a plain decimal integer: no blanks, no "+".
    if (ok && !value.isEmpty() && !value.at(0).isSpace() && !value.at(value.size() - 1).isSpace() &&
        value.at(0) != QLatin1Char('+'))
        return number(parsed);
    return text(value);
}

QString FieldValue::toText() const
{
    return m_kind == Kind::Number ? QString::number(m_number) : m_text;
}

int FieldValue::compare(const FieldValue& a, const FieldValue& b)
{
    const FieldValue numberA = a.isNumber() ? a : parse(a.m_text);
    const FieldValue numberB = b.isNumber() ? b : parse(b.m_text);
    if (numberA.isNumber() && numberB.isNumber()) {
        const qint64 x = numberA.m_number;
        const qint64 y = numberB.m_number;
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    // Text "9" against number 10 was settled above as -1; text "9a" sends both sides here, where
    // "10" sorts before it. An unset value counts as empty text.
    const int order = QString::compare(a.toText(), b.toText(), Qt::CaseSensitive);
    return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

} // namespace vornfarm
