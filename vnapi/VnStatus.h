#pragma once

#include "VnRecord.h"

// Status of a job, instance or agenda item; wire class id 2. Bit 0x100 marks the active codes.
class VnStatus : public VnRecord<VnStatus>
{
public:
    VN_RECORD(2, "status")

    enum Code : int32_t {
        Saved = 0x5,
        Complete = 0x10,
        Warning = 0x15,
        Failed = 0x20,
        Killed = 0x30,
        Dying = 0x105,
        Exiting = 0x106,
        Registering = 0x109,
        Blocked = 0x110,
        Paused = 0x125,
        Suspended = 0x130,
        Pending = 0x140,
        Waiting = 0x143,
        Badlogin = 0x145,
        Running = 0x150,
    };
    static constexpr int32_t kActiveBit = 0x100;

    VnStatus() = default;
    explicit VnStatus(int32_t code)
        : m_value(code)
    {
    }

    int32_t value() const { return m_value; }
    void setValue(int32_t code) { m_value = code; }

    // The status name; "none" for codes outside the table.
    VnString name() const { return nameOf(m_value); }
    static VnString nameOf(int32_t code);
    bool isComplete() const { return m_value == Complete; }
    bool isFinished() const { return isFinishedCode(m_value); }
    static bool isFinishedCode(int32_t code) { return (code & kActiveBit) == 0; }

    template<class F>
    void fields(F& field)
    {
        field(1, "value", m_value);
    }

private:
    int32_t m_value = 0;
};
