#pragma once

#include "VnString.h"

// Job, client and worker flag masks and their names.

// A decimal number gives its value; otherwise the comma-separated names set their bits
// (unknown names are ignored).
int vn_job_flags_from_string(const VnString& text);
int vn_client_flags_from_string(const VnString& text);
// The names of the set worker flags joined by ","; "0" when none is set.
VnString vn_worker_flags_to_string(int flags);
