/*
 * Plain record whose fields() list drives the binary and text forms that VnRecord derives.
 */
#pragma once

#include "VnAddress.h"
#include "VnList.h"

// A job id, an id, a port, a trigger expression and an address.
class VnPost : public VnRecord<VnPost>
{
public:
    VN_RECORD(133, "post")

    int32_t pid() const { return m_pid; }
    int32_t id() const { return m_id; }
    int32_t port() const { return m_port; }
    const VnString& triggers() const { return m_triggers; }
    const VnAddress& address() const { return m_address; }

    template<class F> void fields(F& field)
    {
        // The order of these calls is the order of writing, so the numbers go out as 2, 1, 4, 5,
        // 3; decoding finds members by number instead.
        field(2, "pid", m_pid);
        field(1, "id", m_id);
        field(4, "port", m_port);
        field(5, "triggers", m_triggers);
        field(3, "address", m_address);
    }

private:
    int32_t m_pid = -1;
    int32_t m_id = -1;
    int32_t m_port = -1;
    VnString m_triggers;
    VnAddress m_address;
};

VN_DECLARE_LIST(VnPostList, VnPost, 134, "post_list");
