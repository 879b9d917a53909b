#pragma once

#include "VnRecord.h"

// State of a worker; wire class id 8.
class VnState : public VnRecord<VnState>
{
public:
    VN_RECORD(8, "state")

    enum Code : int32_t { Active = 1, Panic = 2, Registering = 3, Down = 257 };

    VnState() = default;
    explicit VnState(int32_t code)
        : m_value(code)
    {
    }

    int32_t value() const { return m_value; }
    void setValue(int32_t code) { m_value = code; }

    // The state name; "none" for other values.
    VnString name() const;
    bool isActive() const { return m_value == Active; }

    template<class F>
    void fields(F& field)
    {
        field(1, "value", m_value);
    }

private:
    int32_t m_value = 0;
};
