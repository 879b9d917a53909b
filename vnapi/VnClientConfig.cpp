/*
 * Fills a client configuration once, in the constructor, from the environment and from a
 * configuration file parsed into a local VnConfig. For the supervisors and the domain an
 * environment value wins over the file; the other members come from the file, some with a numbered
 * default behind them. The members hold their own copies, so nothing refers to the VnConfig after
 * the constructor ends.
 */
#include "VnClientConfig.h"

#include "VnConfig.h"
#include "VnDefaults.h"
#include "VnEnv.h"
#include "VnFlags.h"

namespace {

VnString textOption(const VnConfig& file, const char* key)
{
    return file.option(key);
}

// The value, or the numbered default when the value is empty.
VnString textOption(const VnConfig& file, const char* key, int defaultNumber)
{
    // An absent key and an empty value both arrive here as empty text, so an empty value in the
    // file cannot switch a default off.
    const VnString& value = file.option(key);
    return value.isEmpty() ? vn_default_string(defaultNumber) : value;
}

// Zero counts as unset: worker_port = 0 yields the fallback, while a negative number is passed on
// as it stands.
int32_t intOption(const VnConfig& file, const char* key, int32_t fallback)
{
    const int32_t value = file.option(key).toInt();
    return value != 0 ? value : fallback;
}

} // namespace

VnClientConfig::VnClientConfig()
{
    VnEnv environment;
    environment.capture();
    // The environment's directory is handed over before the file path is looked up; the file's own
    // vn_directory can follow only once the file is parsed.
    vn_set_farm_directory(environment.value("VN_DIR"), 3);

    const VnConfig file(vn_default_string(301));
    vn_set_farm_directory(file.option("vn_directory"), 2);

    const VnString envSupervisors = environment.value("VN_SUPERVISOR");
    // VN_SUPERVISOR shuts out both file keys. Without it the calls add up, since setSupervisors()
    // appends: supervisor_host = a with vn_supervisor = b gives the list a, b.
    if (!envSupervisors.isEmpty()) {
        setSupervisors(envSupervisors);
    } else {
        setSupervisors(file.option("supervisor_host"));
        if (!file.option("vn_supervisor").isEmpty())
            setSupervisors(file.option("vn_supervisor"));
    }

    m_domain = environment.value("VN_DOMAIN");
    if (m_domain.isEmpty()) {
        m_domain = file.option("supervisor_domain");
        if (!file.option("vn_domain").isEmpty())
            m_domain = file.option("vn_domain");
    }
    m_region = file.option("vn_region");

    m_supervisorLogPath = textOption(file, "supervisor_logpath", 8);
    m_workerPathMap = textOption(file, "worker_path_map");
    m_workerLogPath = textOption(file, "worker_logpath", 111);
    m_clientLogPath = textOption(file, "client_logpath");
    m_workerAddress = textOption(file, "worker_address");
    m_workerTemplatePath = textOption(file, "worker_template_path", 112);
    m_workerLogMode = textOption(file, "worker_logmode", 117);
    m_clientPathMap = textOption(file, "client_path_map");
    m_clientCluster = textOption(file, "client_cluster");
    m_clientHostDomain = textOption(file, "client_host_domain");
    m_clientAccount = textOption(file, "client_account");
    m_clientRestrictions = textOption(file, "client_restrictions");
    m_clientDriveMap = textOption(file, "client_drive_map");
    m_clientPriority = textOption(file, "client_priority");
    m_clientAgendaPriority = textOption(file, "client_p_agenda_priority");
    m_clientMailAddress = textOption(file, "client_mail_address");

    m_clientTimeout = intOption(file, "client_timeout", vn_default_int(306));
    m_workerPort = intOption(file, "worker_port", vn_default_int(113));
    m_supervisorPort = intOption(file, "supervisor_port", vn_default_int(10));
    m_supervisorSubPort = intOption(file, "supervisor_sub_port", vn_default_int(49));
    m_supervisorHttpPort = intOption(file, "supervisor_http_port", vn_default_int(48));

    // Tests presence, not emptiness, so a client_job_flags set to empty text is still converted
    // and does not bring back the default.
    if (file.hasOption("client_job_flags"))
        m_clientJobFlags = vn_job_flags_from_string(file.option("client_job_flags"));
    else
        m_clientJobFlags = vn_default_int(305);
    m_clientFlags = vn_client_flags_from_string(file.option("client_flags"));
}

const VnString& VnClientConfig::logPath() const
{
    return m_clientLogPath.isEmpty() ? m_supervisorLogPath : m_clientLogPath;
}

void VnClientConfig::setSupervisors(const VnString& text)
{
    m_supervisorText = text;
    const char* p = text.constData();
    const int n = text.length();
    int i = 0;
    // For "a, b" the rounds take the ranges 0 to 1 and 3 to 4. Trailing separators leave i equal
    // to start, so no empty host is added; repeated hosts are kept.
    while (i < n) {
        while (i < n && (p[i] == ' ' || p[i] == ','))
            ++i;
        const int start = i;
        while (i < n && p[i] != ' ' && p[i] != ',')
            ++i;
        if (i > start)
            m_supervisors.append(new VnHostname(VnString(p + start, i - start)));
    }
}
