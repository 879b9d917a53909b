#pragma once

#include "VnAddress.h"
#include "VnList.h"

// An address and a port that want to hear of events.
class VnSubscription : public VnRecord<VnSubscription>
{
public:
    VN_RECORD(152, "subscription")

    const VnAddress& address() const { return m_address; }
    int32_t port() const { return m_port; }

    template<class F> void fields(F& field)
    {
        field(2, "address", m_address);
        field(1, "port", m_port);
    }

private:
    VnAddress m_address;
    int32_t m_port = 0;
};

VN_DECLARE_LIST(VnSubscriptionList, VnSubscription, 153, "subscription_list");
