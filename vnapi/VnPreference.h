/*
 * Keeps one preference as six strings and a flag. VnRecord builds both the binary and the text
 * form from fields(), so a member has to be listed there to travel, and its number and key must
 * stay unique within the list.
 */
#pragma once

#include "VnRecord.h"

// One preference entry of the supervisor.
class VnPreference : public VnRecord<VnPreference>
{
public:
    VN_RECORD(204, "preference")

    const VnString& type() const { return m_type; }
    const VnString& entityPath() const { return m_entityPath; }
    const VnString& entityValue() const { return m_entityValue; }
    const VnString& tier() const { return m_tier; }
    const VnString& preset() const { return m_preset; }
    const VnString& user() const { return m_user; }
    bool isMandatory() const { return m_mandate; }

    template<class F> void fields(F& field)
    {
        field(1, "type", m_type);
        field(2, "entity_path", m_entityPath);
        field(3, "entity_value", m_entityValue);
        field(4, "tier", m_tier);
        field(5, "preset", m_preset);
        field(6, "user", m_user);
        // In the binary form this flag goes out as a char, 1 or 0.
        field(7, "mandate", m_mandate);
    }

private:
    VnString m_type;
    VnString m_entityPath;
    VnString m_entityValue;
    VnString m_tier;
    VnString m_preset;
    VnString m_user;
    bool m_mandate = false;
};
