/*
 * Holds load, memory and swap figures of one worker, each split into a user and a system part,
 * next to the MAC address of the machine they belong to.
 */
#pragma once

#include "VnMacAddress.h"

// Load and memory figures of one worker.
class VnHostStats : public VnRecord<VnHostStats>
{
public:
    VN_RECORD(181, "host_stats")

    const VnMacAddress& macAddress() const { return m_macAddress; }
    int32_t userLoad() const { return m_userLoad; }
    int32_t systemLoad() const { return m_systemLoad; }
    int32_t userMemory() const { return m_userMemory; }
    int32_t systemMemory() const { return m_systemMemory; }
    int32_t userSwap() const { return m_userSwap; }
    int32_t systemSwap() const { return m_systemSwap; }

    // The visitor gets the members by reference under numbers 1 to 7, in declaration order.
    template<class F> void fields(F& field)
    {
        field(1, "mac_address", m_macAddress);
        field(2, "user_load", m_userLoad);
        field(3, "system_load", m_systemLoad);
        field(4, "user_memory", m_userMemory);
        field(5, "system_memory", m_systemMemory);
        field(6, "user_swap", m_userSwap);
        field(7, "system_swap", m_systemSwap);
    }

private:
    VnMacAddress m_macAddress;
    // Every figure starts at 0, so an unfilled record looks the same as one that reports zeros.
    int32_t m_userLoad = 0;
    int32_t m_systemLoad = 0;
    int32_t m_userMemory = 0;
    int32_t m_systemMemory = 0;
    int32_t m_userSwap = 0;
    int32_t m_systemSwap = 0;
};
