/*
 * Answers numbered settings with built-in strings and integers. Paths are put together at each
 * call from the farm directory, the configuration folder and the data folder, so a changed farm
 * directory or environment variable shows in the next answer. The farm directory and two
 * replaceable values live in one shared state behind a mutex, and are copied out while it is held.
 */
#include "VnDefaults.h"

#include "VnDebug.h"

#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

const char* const kBuiltInFarmDirectory = "/usr/local/tsm/vorn";
const char* const kConfigurationBase = "/etc/tsm/vorn";
const char* const kDataBase = "/var/lib/tsm/vorn";
const char* const kSystemConfigFolder = "/etc";

struct DefaultsState
{
    std::mutex lock;
    VnString farmDirectory = kBuiltInFarmDirectory;
    // The priority of the directory now in force; a new one must exceed it.
    int farmPriority = 0;
    VnString encryptionKey = "3e7a91c04b5f2d86e1a93c7b05f48d2ea6c17b93f0e2d54a8c61b79e30f2a5d4";
    VnString proxyPassword = "Tp7#kWz2@";
};

DefaultsState& defaultsState()
{
    // Created on first use, so that calls made while other static objects are being initialised
    // find it ready.
    static DefaultsState state;
    return state;
}

void warnUnknownDefault(int number)
{
    VnString line("WARNING: vn_default_string() unknown value[");
    line += number;
    line += "]";
    VnDebug::line(line);
}

VnString configurationBase()
{
    const char* override = std::getenv("VN_CONFIG_DIR");
    // A variable that is set but empty counts as unset; otherwise the paths built on it would
    // start at the root.
    if (override && *override)
        return override;
    return kConfigurationBase;
}

VnString temporaryFolder()
{
    const char* tmp = std::getenv("TMPDIR");
    VnString folder = tmp && *tmp ? tmp : "/tmp";
    int end = folder.length();
    // Trailing slashes go, but the first character stays: "/tmp//" becomes "/tmp", and "/" remains
    // "/".
    while (end > 1 && folder.at(end - 1) == '/')
        --end;
    return VnString(folder.constData(), end);
}

// install/types;P jobtypes;Q jobtypes, P being the install base's parent folder with one
// trailing separator and Q the same in the 32-bit program folder.
VnString jobTypeSearchPath(const VnString& install)
{
    // Three passes find the parent: trailing slashes, the last name, then the slashes before it.
    // "/usr/local/tsm/vorn" shrinks to "/usr/local/tsm/" and then to "/usr/local/tsm", and one
    // slash is put back. For a folder directly under the root, end reaches 0 and the parent is
    // "/".
    int end = install.length();
    while (end > 0 && install.at(end - 1) == '/')
        --end;
    while (end > 0 && install.at(end - 1) != '/')
        --end;
    while (end > 0 && install.at(end - 1) == '/')
        --end;
    VnString parent(install.constData(), end);
    parent += '/';
    // On a path without that program folder there is nothing to replace, so the last two entries
    // of the result name the same folder.
    const VnString parent32 = parent.replace("C:\\Program Files", "C:\\Program Files (x86)");
    VnString path = install;
    path += "/types;";
    path += parent;
    path += "jobtypes;";
    path += parent32;
    path += "jobtypes";
    return path;
}

VnString joined(const VnString& base, const char* tail)
{
    VnString path = base;
    path += tail;
    return path;
}

} // namespace

VnString vn_default_string(int number)
{
    // Fetched before the switch, so its lock is released again by the time cases 202 and 506 take
    // the same mutex, which is not recursive.
    const VnString install = vn_farm_directory();
    const VnString config = configurationBase();
    const VnString data = kDataBase;
    switch (number) {
    case -1: return config;
    case 0: return kBuiltInFarmDirectory;
    case 1:
    case 101:
    case 301:
    case 401:
    case 501:
    case 601:
    case 801:
    case 1002: return joined(config, "/vn.conf");
    case 3:
    case 104: return "/";
    case 8:
    case 9:
    case 111: return joined(data, "/logs");
    case 12: return joined(data, "/logs/manifestlog");
    case 13: return joined(data, "/logs/supelog");
    case 16:
    case 33: return "Internal";
    case 17: return "cluster";
    case 19: return joined(config, "/vnwrk.conf");
    case 20: return "open";
    case 21: return "enabled";
    case 30: return joined(data, "/logs/supe.jnl");
    case 32:
    case 304:
    case 406: return temporaryFolder();
    case 34: return "none";
    case 35: return joined(data, "/logs/supervisorpid");
    case 37:
    case 124: return joined(config, "/vnsslcert.pem");
    case 38:
    case 125: return joined(config, "/vnsslkey.pem");
    case 47: return joined(install, "/public");
    case 49: return joined(install, "/html");
    case 55: return joined(data, "/pgsql/data");
    case 59:
    case 70:
    case 121:
    // These numbers are known and have an empty default, so unlike the default branch they give no
    // warning.
    case 502: return VnString();
    case 78: return joined(install, "/callback");
    case 80:
    case 503: return "localhost";
    case 102: return joined(install, "/sbin/proxy.exe");
    case 103: return joined(data, "/logs/worker.jnl");
    case 109: return "proxy";
    case 112:
    case 302:
    case 402: return jobTypeSearchPath(install);
    case 114: return joined(data, "/logs/workerlog");
    case 117: return "remote";
    case 122: return joined(data, "/logs/workerpid");
    case 123: return "local,supervisor";
    case 129: return "vornproxy";
    case 130: return "/";
    case 136: return joined(install, "/flightCheck");
    case 201: return "/src/api/perl/vn";
    case 202: {
        // The returned copy is made before the guard is released, so a concurrent
        // vn_set_default_secret() cannot change the string halfway through.
        std::lock_guard<std::mutex> guard(defaultsState().lock);
        return defaultsState().encryptionKey;
    }
    case 403: return joined(install, "/lib/gui/icons");
    case 404: return joined(install, "/lib/gui/html");
    case 405: return joined(install, "/docs");
    case 407: return joined(install, "/lib/gui/pr");
    case 408: return joined(install, "/lib/wizard");
    case 505:
    case 611: return "vorn";
    case 506: {
        std::lock_guard<std::mutex> guard(defaultsState().lock);
        return defaultsState().proxyPassword;
    }
    case 605: return joined(install, "/etc/job.mail");
    case 606: return joined(install, "/etc/subjob.mail");
    case 607: return joined(install, "/etc/work.mail");
    case 609: return joined(install, "/etc/report.mail");
    case 612: return joined(install, "/etc/notification.mail");
    case 1001: return joined(kSystemConfigFolder, "/vn.conf");
    default: warnUnknownDefault(number); return VnString();
    }
}

int32_t vn_default_int(int number)
{
    switch (number) {
    case 10: return 50001;
    case 48: return 44444;
    case 49: return 50002;
    case 113: return 50011;
    case 305: return 8;
    case 306: return 600000;
    // An unknown number gives 0 without the warning that vn_default_string() writes, so callers
    // cannot tell it from a real value.
    default: return 0;
    }
}

void vn_set_farm_directory(const VnString& directory, int priority)
{
    DefaultsState& state = defaultsState();
    std::lock_guard<std::mutex> guard(state.lock);
    // The comparison is strict: after a directory set with priority 5, another with 5 is ignored
    // and one with 6 replaces it. As the state starts at 0, a priority of 0 or less has no effect,
    // and neither has an empty directory.
    if (!directory.isEmpty() && priority > state.farmPriority) {
        state.farmDirectory = directory;
        state.farmPriority = priority;
    }
}

VnString vn_farm_directory()
{
    DefaultsState& state = defaultsState();
    std::lock_guard<std::mutex> guard(state.lock);
    // Returned by value, so the caller's string stays valid when another thread sets a new
    // directory.
    return state.farmDirectory;
}

bool vn_set_default_secret(int number, const VnString& value)
{
    DefaultsState& state = defaultsState();
    std::lock_guard<std::mutex> guard(state.lock);
    // The numbers are those under which vn_default_string() hands the values out. Any other number
    // changes nothing and returns false, while an empty value is stored like any other.
    if (number == 202)
        state.encryptionKey = value;
    else if (number == 506)
        state.proxyPassword = value;
    else
        return false;
    return true;
}
