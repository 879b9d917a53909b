#pragma once

#include "VnRecord.h"
#include "VnStringHash.h"

// A worker property's value, and the base of the rules that let it follow the
// time of day or the activity of the machine. Every rule travels as a plain
// value: only the value text is on the wire, the rule's own settings stay
// local.
class VnValue : public VnRecord<VnValue>
{
public:
    VN_RECORD(200, "value")

    // Brings the value text up to date; the context holds text values by name.
    virtual void evaluate(VnStringHash& context);
    // Takes the rule's argument text.
    virtual void parse(const VnString& argument);
    virtual VnString toString() const;
    virtual VnString ruleName() const;
    // A copy of the same class, owned by the caller.
    virtual VnValue* clone() const;

    const VnString& value() const { return m_value; }
    void setValue(const VnString& value) { m_value = value; }

    template<class F> void fields(F& field) { field(1, "value", m_value); }

protected:
    VnString m_value;
};

// The rule value named by the first word of text, handed the first token of the
// rest; owned by the caller. Null when the word names no rule (the words are
// case-sensitive).
VnValue* vnCreateValue(const VnString& text);
