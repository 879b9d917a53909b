#pragma once

#include "VnList.h"
#include "VnRecord.h"
#include "VnValue.h"

#include <memory>

// One named property of a worker, such as host.memory = 4096. A property whose
// value text names a rule owns that rule; the rule stays local, only name,
// value and kind travel.
class VnProperty : public VnRecord<VnProperty>
{
public:
    VN_RECORD(90, "property")

    enum Kind : int32_t { Unknown = 0, Host = 2, Global = 3 };

    VnProperty() = default;
    VnProperty(const VnProperty& other);
    VnProperty& operator=(const VnProperty& other);
    ~VnProperty() override;

    // "host" and "global" name their kinds; any other word gives Unknown.
    void setKind(const VnString& word);
    VnString kindName() const;
    // Kind word, "." and name.
    VnString fullName() const;
    // Fills the record from one text "kind.name = value"; a text without "="
    // changes nothing.
    void parse(const VnString& text);

    const VnString& name() const { return m_name; }
    const VnString& value() const { return m_value; }
    int32_t kind() const { return m_kind; }
    // The rule that the value text named, or null.
    const VnValue* rule() const { return m_rule.get(); }

    template<class F> void fields(F& field)
    {
        field(2, "value", m_value);
        field(1, "name", m_name);
        field(3, "cls", m_kind);
    }

private:
    VnString m_value;
    VnString m_name;
    int32_t m_kind = Unknown;
    std::unique_ptr<VnValue> m_rule;
};

VN_DECLARE_LIST(VnPropertyList, VnProperty, 91, "property_list");
