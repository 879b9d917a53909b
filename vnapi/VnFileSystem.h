#pragma once

#include "VnString.h"

#include <cstdint>

// File operations of the library (its cache, time and log files).

// True when the file system reports attributes for the path.
bool vn_file_exists(const VnString& path);
bool vn_directory_exists(const VnString& path);
// The whole contents, or empty text when the file is missing or unreadable.
VnString vn_read_file(const VnString& path);
// Creates or truncates the file and writes text without a line end; false when the file
// cannot be opened or the text not written completely.
bool vn_write_file(const VnString& path, const VnString& text);
// Seconds since 1970, 0 when the file cannot be examined.
int32_t vn_file_mtime(const VnString& path);
// Size in bytes, 0 when the file cannot be examined.
int64_t vn_file_size(const VnString& path);
// Appends the bytes from start (a negative start counts back from the end, never before the
// beginning) up to the end of the file or, when count >= 0, up to count bytes. Returns the
// read position after the last byte, or -1 when the file cannot be read.
int32_t vn_read_file_range(const VnString& path, int64_t start, int64_t count, VnString& out);
int32_t vn_read_file_range(const VnString& path, int64_t start, VnString& out);
