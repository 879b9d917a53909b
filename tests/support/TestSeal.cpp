#include "TestSeal.h"

#include <arpa/inet.h>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const char* const kSealVariable = "VORNUI_TEST_SEAL";
const char* const kPortVariable = "VORNUI_TEST_SEAL_PORT";
// The X server that scripts/private-xvfb.sh started for this run; any other display is not ours.
const char* const kDisplayVariable = "VORNUI_TEST_DISPLAY";

// Plain data only: this file's ordinary static initialisers run after the seal.
char g_folder[PATH_MAX] = {};
int g_port = 0;
pid_t g_owner = 0;

[[noreturn]] void fail(const char* what, const std::string& detail)
{
    std::fprintf(stderr, "test seal: %s %s: %s\n", what, detail.c_str(), std::strerror(errno));
    std::_Exit(2);
}

void setVariable(const char* name, const std::string& value)
{
    if (::setenv(name, value.c_str(), 1) != 0)
        fail("cannot set", name);
}

// A configuration value can be overridden by VORNUI_<key> in the environment: a developer's
// shell must not aim the tests at a supervisor that way. Names are collected first, since
// unsetting while walking environ skips entries.
void dropConfigurationOverrides()
{
    std::string names[256];
    int count = 0;
    for (char** entry = environ; *entry && count < 256; ++entry) {
        const std::string text = *entry;
        const std::string::size_type equals = text.find('=');
        for (const char* prefix : {"VORNUI_UI_", "VORNUI_VORN_", "VORNUI_SEC_",
                                   "VORNUI_SUBMISSION_", "VORNUI_ADDITIONAL_"}) {
            if (equals != std::string::npos && text.compare(0, std::strlen(prefix), prefix) == 0)
                names[count++] = text.substr(0, equals);
        }
    }
    for (int i = 0; i < count; ++i)
        ::unsetenv(names[i].c_str());
}

std::string makeFolder(const std::string& path)
{
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        fail("cannot create", path);
    return path;
}

void writeFile(const std::string& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0 || ::write(fd, text.data(), text.size()) != ssize_t(text.size()))
        fail("cannot write", path);
    ::close(fd);
}

// A loopback port bound for the life of the process and never listened on: a connection to it
// is refused at once, and no other socket can take it meanwhile (bound without address reuse,
// so neither a server nor an outgoing connection's ephemeral port can get it).
int bindLoopbackPort(int& fd)
{
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        fail("cannot reserve", "a loopback port");
    return ntohs(address.sin_port);
}

bool isDefaultFarmPort(int port)
{
    for (int farmPort : {50001, 50002, 50011, 50055, 50555, 50556, 44444}) {
        if (port == farmPort)
            return true;
    }
    return false;
}

int reserveClosedPort()
{
    int fd = -1;
    const int port = bindLoopbackPort(fd);
    if (!isDefaultFarmPort(port))
        return port;
    // Held while the next one is bound, so that the next one differs.
    int other = -1;
    const int otherPort = bindLoopbackPort(other);
    ::close(fd);
    return otherPort;
}

int removeEntry(const char* path, const struct stat*, int, FTW*)
{
    ::remove(path);
    return 0;
}

void removeFolder()
{
    if (g_folder[0] && ::getpid() == g_owner)
        ::nftw(g_folder, removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

// A process started by a sealed test keeps the seal it was given, with whatever the test aimed
// at its own farm.
bool inheritSeal()
{
    const char* folder = std::getenv(kSealVariable);
    const char* port = std::getenv(kPortVariable);
    struct stat info
    {
    };
    if (!folder || !port || ::stat(folder, &info) != 0 || !S_ISDIR(info.st_mode) ||
        info.st_uid != ::geteuid() || std::strlen(folder) >= sizeof g_folder)
        return false;
    std::strcpy(g_folder, folder);
    g_port = std::atoi(port);
    return g_port > 0;
}

void seal()
{
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp == '/' ? tmp : "/tmp") + "/vornui-test-XXXXXX";
    if (pattern.size() >= sizeof g_folder || !::mkdtemp(pattern.data()))
        fail("cannot create", pattern);
    std::strcpy(g_folder, pattern.c_str());
    const std::string folder = g_folder;
    g_owner = ::getpid();
    std::atexit(removeFolder);
    g_port = reserveClosedPort();
    const std::string port = std::to_string(g_port);

    setVariable("HOME", makeFolder(folder + "/home"));
    setVariable("XDG_CONFIG_HOME", makeFolder(folder + "/config"));
    // No system-wide settings either (QSettings falls back to these folders).
    setVariable("XDG_CONFIG_DIRS", makeFolder(folder + "/system-config"));
    setVariable("XDG_DATA_HOME", makeFolder(folder + "/data"));
    setVariable("XDG_CACHE_HOME", makeFolder(folder + "/cache"));
    setVariable("XDG_STATE_HOME", makeFolder(folder + "/state"));
    // Also where the client library remembers a discovered supervisor.
    setVariable("XDG_RUNTIME_DIR", makeFolder(folder + "/runtime"));

    // The client library: a supervisor named (so discovery never starts), on the closed port,
    // and no domain to discover in.
    const std::string vnFolder = makeFolder(folder + "/vn");
    writeFile(vnFolder + "/vn.conf", "supervisor_host = 127.0.0.1\n"
                                     "supervisor_port = " +
                                         port +
                                         "\n"
                                         "supervisor_sub_port = " +
                                         port +
                                         "\n"
                                         "supervisor_http_port = " +
                                         port +
                                         "\n"
                                         "worker_port = " +
                                         port + "\n");
    setVariable("VN_CONFIG_DIR", vnFolder);
    setVariable("VN_SUPERVISOR", "127.0.0.1");
    ::unsetenv("VN_DOMAIN");
    dropConfigurationOverrides();
    // The proxy client's live feed and its recovery channel.
    setVariable("VORN_PROXY_PORT", port);
    setVariable("VORN_PROXY_RECOVERY_PORT", port);

    // A database connection without a host goes to this empty socket folder; nothing else from
    // the environment chooses a server for libpq.
    setVariable("PGHOST", makeFolder(folder + "/pg"));
    for (const char* name : {"PGHOSTADDR", "PGPORT", "PGSERVICE", "PGSERVICEFILE", "PGDATABASE",
                             "PGUSER", "PGPASSWORD", "PGPASSFILE", "PGSYSCONFDIR"})
        ::unsetenv(name);

    // Only the X server this run started; widgets stay offscreen unless a test says otherwise.
    const char* display = std::getenv("DISPLAY");
    const char* ownDisplay = std::getenv(kDisplayVariable);
    if (display && !(ownDisplay && *ownDisplay && std::strcmp(display, ownDisplay) == 0))
        ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    if (!std::getenv("QT_QPA_PLATFORM"))
        setVariable("QT_QPA_PLATFORM", "offscreen");
    setVariable("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + folder + "/no-session-bus");

    setVariable(kSealVariable, folder);
    setVariable(kPortVariable, port);
}

// Before every other static initialiser of the executable: some read the environment.
__attribute__((constructor(101))) void sealTestProcess()
{
    if (!inheritSeal())
        seal();
}

} // namespace

namespace testseal {

const char* folder()
{
    return g_folder;
}

int closedPort()
{
    return g_port;
}

void release()
{
    removeFolder();
    g_folder[0] = 0;
    ::unsetenv(kSealVariable);
    ::unsetenv(kPortVariable);
}

} // namespace testseal
