#pragma once

#include "VnCommand.h"

// A command that moves jobs up or down the queue.
class VnBumpCommand : public VnRecord<VnBumpCommand, VnCommand>
{
public:
    VN_RECORD(69, "bump_command")

    enum Direction : int32_t { Up = 1, Down = 2 };

    int32_t direction() const { return m_direction; }
    void setDirection(int32_t direction) { m_direction = direction; }
    int32_t diff() const { return m_diff; }

    template<class F> void fields(F& field)
    {
        VnCommand::fields(field);
        field(10, "diff", m_diff);
        field(11, "direction", m_direction);
    }

private:
    int32_t m_diff = 0;      // no sender sets a step size
    int32_t m_direction = 0; // set by the sender
};
