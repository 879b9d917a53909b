/*
 * Turns "kind.name = value" texts into properties and back into full names. parse() splits off the
 * key, sets kind and name from it, then takes the value either from a rule that vnCreateValue()
 * recognises or from the first token of the text. Copies clone the rule, so no two properties
 * share one.
 */
#include "VnProperty.h"

#include "VnSplit.h"

VnProperty::VnProperty(const VnProperty& other)
    : VnRecord<VnProperty>(other)
    , m_value(other.m_value)
    , m_name(other.m_name)
    , m_kind(other.m_kind)
    , m_rule(other.m_rule ? other.m_rule->clone() : nullptr)
{
}

VnProperty& VnProperty::operator=(const VnProperty& other)
{
    if (&other != this) {
        m_value = other.m_value;
        m_name = other.m_name;
        m_kind = other.m_kind;
        m_rule.reset(other.m_rule ? other.m_rule->clone() : nullptr);
    }
    return *this;
}

VnProperty::~VnProperty() = default;

void VnProperty::setKind(const VnString& word)
{
    if (word == VnString("host"))
        m_kind = Host;
    else if (word == VnString("global"))
        m_kind = Global;
    else
        m_kind = Unknown;
}

VnString VnProperty::kindName() const
{
    // The kind can also arrive as a plain number through fields(), so values outside the enum end
    // up as "unknown".
    switch (m_kind) {
    case Host:
        return VnString("host");
    case Global:
        return VnString("global");
    default:
        return VnString("unknown");
    }
}

VnString VnProperty::fullName() const
{
    // An unrecognised kind word is not kept: after parsing "foo.x = 1" this gives "unknown.x".
    VnString full = kindName();
    full += '.';
    full += m_name;
    return full;
}

void VnProperty::parse(const VnString& text)
{
    VnString key;
    VnString valueText;
    if (!vn_split_key_value(text, key, valueText))
        return;
    VnString kindWord;
    VnString name;
    vn_split_at_dot(key, kindWord, name);
    setKind(kindWord);
    m_name = name;

    // A rule is evaluated at once with an empty context, so value() has a result straight after
    // parsing.
    if (VnValue* rule = vnCreateValue(valueText)) {
        m_rule.reset(rule);
        VnStringHash context;
        rule->evaluate(context);
        if (rule->value() != m_value)
            m_value = rule->value();
        return;
    }
    VnStringList tokens;
    vn_tokenize_list(valueText, tokens);
    // With an Unknown kind the plain value text is dropped and m_value stays as it was.
    if (tokens.count() > 0 && (m_kind == Host || m_kind == Global))
        m_value = *tokens.at(0);
}
