/*
 * Looks up the account name by the effective user id and takes the domain from the client
 * configuration.
 */
#include "VnUser.h"

#include "VnClientConfig.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

VnString vn_user_name()
{
    constexpr int kMaxName = 256;
    long size = sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit.
    if (size <= 0)
        size = 16384;
    std::vector<char> buffer(size_t(size), 0);
    passwd entry{};
    passwd* found = nullptr;
    // A return of 0 with found still null means that no such account exists.
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found
        || !found->pw_name)
        return VnString();
    int length = 0;
    while (length < kMaxName && found->pw_name[length])
        ++length;
    return VnString(found->pw_name, length);
}

VnString vn_user_domain()
{
    const VnClientConfig config;
    if (!config.hostDomain().isEmpty())
        return config.hostDomain();
    return ".";
}
