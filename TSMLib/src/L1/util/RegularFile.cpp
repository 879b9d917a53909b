/*
 * Opens first and checks the type on the descriptor itself, so the answer holds for the very file
 * that was opened, even if the path is replaced meanwhile. On success the descriptor passes to the
 * caller, who must close it; on failure `size` is left untouched.
 */
#include "util/RegularFile.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace util {

int openRegularFile(const QString& path, qint64* size, QString* error)
{
    const QByteArray name = QFile::encodeName(path);
    // O_NOCTTY keeps a terminal device from becoming the controlling terminal.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        *error = QStringLiteral("%1 cannot be opened: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return -1;
    }
    struct stat info
    {
    };
    if (::fstat(fd, &info) != 0) {
        *error = QStringLiteral("%1 cannot be read: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
    } else if (!S_ISREG(info.st_mode)) {
        *error = QStringLiteral("%1 is not a regular file").arg(path);
    } else {
        *size = qint64(info.st_size);
        return fd;
    }
    ::close(fd);
    return -1;
}

} // namespace util
