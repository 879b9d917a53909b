#pragma once

#include "VnString.h"

// Per-user files (the clock offset, the supervisor cache) live in a private folder rather than
// in the shared temporary folder: "vorn-<uid>" under $XDG_RUNTIME_DIR, else under the
// temporary folder. It is created with mode 0700 when missing, and refused (empty result, one
// "ERROR:" line) when it is a link, not a folder, or belongs to someone else.
VnString vn_private_directory();

// Contents of the named file of the private folder, at most maxBytes; empty when the folder
// or the file cannot be used. Links and anything but a plain file are not read.
VnString vn_read_private_file(const VnString& name, int maxBytes);
// Replaces the named file of the private folder with contents (mode 0600, no link
// followed); false when the folder or the file cannot be used.
bool vn_write_private_file(const VnString& name, const VnString& contents);
