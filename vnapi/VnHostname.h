#pragma once

#include "VnList.h"
#include "VnRecord.h"

// A host with a port, as supervisor addresses and lists of affected workers name it;
// wire class id 63.
class VnHostname : public VnRecord<VnHostname>
{
public:
    VN_RECORD(63, "host_name")

    VnHostname() = default;
    explicit VnHostname(const VnString& host)
        : m_host(host)
    {
    }

    const VnString& host() const { return m_host; }
    int32_t port() const { return m_port; }
    int32_t id() const { return m_id; }
    // The host, followed by ":" and the port when the port is not 0.
    VnString toString() const;

    template<class F>
    void fields(F& field)
    {
        field(1, "host", m_host);
        field(2, "port", m_port);
        field(3, "id", m_id);
    }

private:
    VnString m_host;
    int32_t m_port = 0;
    int32_t m_id = -1;
};

VN_DECLARE_LIST(VnHostnameList, VnHostname, 64, "host_name_list");
