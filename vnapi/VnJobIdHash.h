#pragma once

#include "VnHash.h"
#include "VnJobId.h"

// Job ids keyed by text.
VN_DECLARE_HASH(VnJobIdHash, VnJobId, 174, "job_id_hash");
