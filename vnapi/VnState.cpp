/*
 * Gives the word for each listed state code and "none" for others.
 */
#include "VnState.h"

VnString VnState::name() const
{
    switch (m_value) {
    case Active: return "active";
    case Panic: return "panic";
    case Registering: return "registering";
    case Down: return "down";
    default: return "none";
    }
}
