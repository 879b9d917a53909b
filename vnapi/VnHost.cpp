/*
 * Turns the host's flag mask into text with the worker names.
 */
#include "VnHost.h"

#include "VnFlags.h"

VnString VnHost::flagsText() const
{
    return vn_worker_flags_to_string(m_flags);
}
