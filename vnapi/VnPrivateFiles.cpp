/*
 * Reads and writes small files inside one folder per effective user. Both file functions first
 * call vn_private_directory(), which creates or checks the folder on every call, and give up when
 * it returns an empty path. They then open the file without following a link and check through the
 * descriptor that it is a regular file before touching its contents.
 */
#include "VnPrivateFiles.h"

#include "VnDebug.h"
#include "VnDefaults.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

void reportUnusableFolder(const VnString& path, const char* reason)
{
    VnString line("ERROR: private folder ");
    line += path;
    line += " is not usable - ";
    line += reason;
    line += ".";
    VnDebug::line(line);
}

} // namespace

VnString vn_private_directory()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    // A relative or empty XDG_RUNTIME_DIR is ignored, since it would make the folder depend on the
    // current directory.
    VnString path = runtime && runtime[0] == '/' ? VnString(runtime) : vn_default_string(304);
    path += "/vorn-";
    path += int(geteuid());

    // An existing entry is no failure here; the checks below decide whether it can be used.
    if (mkdir(path.constData(), 0700) != 0 && errno != EEXIST) {
        reportUnusableFolder(path, std::strerror(errno));
        return VnString();
    }
    // Owner and mode are checked on this descriptor, so fstat() and fchmod() act on the same
    // folder even if the path is changed meanwhile.
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        reportUnusableFolder(path, errno == ELOOP || errno == ENOTDIR ? "a link or not a folder"
                                                                      : std::strerror(errno));
        return VnString();
    }
    struct stat info
    {
    };
    const char* fault = nullptr;
    // Loose permissions are repaired rather than refused: mode 0755 has 055 under the mask 077, so
    // it is set to 0700, and only a failing fchmod() counts as a fault.
    if (fstat(fd, &info) != 0)
        fault = std::strerror(errno);
    else if (info.st_uid != geteuid())
        fault = "owned by another user";
    else if ((info.st_mode & 077) != 0 && fchmod(fd, 0700) != 0)
        fault = std::strerror(errno);
    close(fd);
    if (fault) {
        reportUnusableFolder(path, fault);
        return VnString();
    }
    return path;
}

VnString vn_read_private_file(const VnString& name, int maxBytes)
{
    // A name with a slash could lead out of the private folder.
    if (name.isEmpty() || std::strchr(name.constData(), '/') || maxBytes <= 0)
        return VnString();
    VnString path = vn_private_directory();
    if (path.isEmpty())
        return VnString();
    path += '/';
    path += name;
    // O_NONBLOCK keeps open() from waiting for a writer when the name is a FIFO; the S_ISREG test
    // then skips it.
    const int fd = open(path.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return VnString();
    VnString contents;
    struct stat info
    {
    };
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        char block[1024];
        while (contents.length() < maxBytes) {
            // With maxBytes 1500 the first request is for 1024 bytes and, if that is filled, the
            // next for 476, so the limit is never exceeded.
            const int wanted = std::min(int(sizeof block), maxBytes - contents.length());
            const ssize_t got = read(fd, block, size_t(wanted));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            contents.appendBytes(block, int(got));
        }
    }
    close(fd);
    return contents;
}

bool vn_write_private_file(const VnString& name, const VnString& contents)
{
    if (name.isEmpty() || std::strchr(name.constData(), '/'))
        return false;
    VnString path = vn_private_directory();
    if (path.isEmpty())
        return false;
    path += '/';
    path += name;
    // An existing file is emptied here already, so a false result further down can leave it empty
    // or partly written.
    const int fd =
        open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    struct stat info
    {
    };
    // a file that was there before keeps its mode through O_TRUNC: tighten it
    bool ok = fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && fchmod(fd, 0600) == 0;
    const char* at = contents.constData();
    int left = ok ? contents.length() : 0;
    while (left > 0) {
        const ssize_t written = write(fd, at, size_t(left));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            ok = false;
            break;
        }
        at += written;
        left -= int(written);
    }
    // close() stands first so that the descriptor is released even when ok is false; its own
    // failure also makes the result false.
    return close(fd) == 0 && ok;
}
