#pragma once

#include "VnBase.h"
#include "VnHostname.h"
#include "VnString.h"

// The client configuration, read afresh on construction from the environment (VN_SUPERVISOR,
// VN_DOMAIN, VN_DIR), then vn.conf, then the built-in defaults. Not a wire record.
class VnClientConfig : public VnBase
{
public:
    static constexpr int kClassId = 75;
    int classId() const override { return kClassId; }

    VnClientConfig();

    const VnHostnameList& supervisorList() const { return m_supervisors; }
    const VnString& domain() const { return m_domain; }
    const VnString& region() const { return m_region; }
    int32_t supervisorPort() const { return m_supervisorPort; }
    int32_t workerPort() const { return m_workerPort; }
    int32_t clientTimeout() const { return m_clientTimeout; }
    const VnString& hostDomain() const { return m_clientHostDomain; }
    // The client log path, or the supervisor log path when that is empty.
    const VnString& logPath() const;
    // The folder of the supervisor's own logs (supervisor_logpath).
    const VnString& supervisorLogPath() const { return m_supervisorLogPath; }
    int32_t clientFlags() const { return m_clientFlags; }
    int32_t clientJobFlags() const { return m_clientJobFlags; }

    // Appends one host (port 0) per entry of a list separated by blanks or commas.
    void setSupervisors(const VnString& text);

private:
    VnHostnameList m_supervisors;
    VnString m_domain;
    VnString m_region;
    VnString m_supervisorText;
    VnString m_supervisorLogPath;
    VnString m_workerPathMap;
    VnString m_workerLogPath;
    VnString m_clientLogPath;
    VnString m_workerAddress;
    VnString m_workerTemplatePath;
    VnString m_workerLogMode;
    VnString m_clientPathMap;
    VnString m_clientCluster;
    VnString m_clientHostDomain;
    VnString m_clientAccount;
    VnString m_clientRestrictions;
    VnString m_clientDriveMap;
    VnString m_clientPriority;
    VnString m_clientAgendaPriority;
    VnString m_clientMailAddress;
    int32_t m_workerPort = 50011;
    int32_t m_supervisorPort = 50001;
    int32_t m_supervisorSubPort = 50002;
    int32_t m_supervisorHttpPort = 44444;
    int32_t m_clientFlags = 0;
    int32_t m_clientJobFlags = 8;
    int32_t m_clientTimeout = 600000;
};
