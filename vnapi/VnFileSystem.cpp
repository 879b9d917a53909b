/*
 * Wraps stat() and C streams for file queries, writes, and whole or partial reads. The queries
 * share vnStatPath(), and the read functions check existence before they open the file. Failures
 * show only in the return value, as false, 0, empty text or -1.
 */
#include "VnFileSystem.h"

#include <cstdio>
#include <sys/stat.h>

namespace {

// Refuses an empty path before asking the system; callers may read info only when the result is
// true.
bool vnStatPath(const VnString& path, struct stat& info)
{
    return !path.isEmpty() && ::stat(path.constData(), &info) == 0;
}

} // namespace

// Also true for a directory, since only the success of stat() counts.
bool vn_file_exists(const VnString& path)
{
    struct stat info;
    return vnStatPath(path, info);
}

bool vn_directory_exists(const VnString& path)
{
    struct stat info;
    return vnStatPath(path, info) && S_ISDIR(info.st_mode);
}

VnString vn_read_file(const VnString& path)
{
    VnString text;
    if (!vn_file_exists(path))
        return text;
    std::FILE* file = std::fopen(path.constData(), "r");
    if (!file)
        return text;
    char block[1024];
    // A short block is not the end: only a read that returns nothing is.
    for (;;) {
        const size_t got = std::fread(block, 1, sizeof block, file);
        if (got == 0)
            break;
        text.appendBytes(block, int(got));
    }
    std::fclose(file);
    return text;
}

bool vn_write_file(const VnString& path, const VnString& text)
{
    std::FILE* file = path.isEmpty() ? nullptr : std::fopen(path.constData(), "w");
    if (!file)
        return false;
    const size_t wanted = size_t(text.length());
    const bool written = std::fwrite(text.constData(), 1, wanted, file) == wanted;
    // Buffered bytes may reach the file only at the close, so its result counts too. An empty text
    // succeeds: 0 bytes wanted, 0 written.
    const bool closed = std::fclose(file) == 0;
    return written && closed;
}

int32_t vn_file_mtime(const VnString& path)
{
    struct stat info;
    return vnStatPath(path, info) ? int32_t(info.st_mtime) : 0;
}

// An empty file gives 0 as well, so only vn_file_exists() tells it from a missing one.
int64_t vn_file_size(const VnString& path)
{
    struct stat info;
    return vnStatPath(path, info) ? int64_t(info.st_size) : 0;
}

int32_t vn_read_file_range(const VnString& path, int64_t start, int64_t count, VnString& out)
{
    if (!vn_file_exists(path))
        return -1;
    std::FILE* file = std::fopen(path.constData(), "rb");
    if (!file)
        return -1;
    bool positioned;
    if (start >= 0) {
        positioned = fseeko(file, off_t(start), SEEK_SET) == 0;
    } else {
        positioned = fseeko(file, 0, SEEK_END) == 0;
        const off_t end = positioned ? ftello(file) : 0;
        // In a 100-byte file, start -30 reads from 70, while -200 would land at -100 and is raised
        // to 0.
        const off_t from = end + off_t(start) < 0 ? 0 : end + off_t(start);
        positioned = positioned && fseeko(file, from, SEEK_SET) == 0;
    }
    if (positioned) {
        char block[4096];
        int64_t left = count;
        // A negative count sets no limit. With count 5000 the first read asks for 4096 bytes and
        // the second for 904.
        while (count < 0 || left > 0) {
            const size_t want =
                (count < 0 || left > int64_t(sizeof block)) ? sizeof block : size_t(left);
            const size_t got = std::fread(block, 1, want, file);
            if (got == 0)
                break;
            out.appendBytes(block, int(got));
            left -= int64_t(got);
        }
    }
    const off_t position = ftello(file);
    std::fclose(file);
    return int32_t(position);
}

int32_t vn_read_file_range(const VnString& path, int64_t start, VnString& out)
{
    return vn_read_file_range(path, start, -1, out);
}
