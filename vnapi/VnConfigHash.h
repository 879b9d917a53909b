#pragma once

#include "VnConfig.h"
#include "VnHash.h"

// Configuration records by name. It answers the class id and type name of the
// configuration list, although its body is a hash's.
VN_DECLARE_HASH(VnConfigHash, VnConfig, 51, "config_list");
