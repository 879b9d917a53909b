#pragma once

#include "VnConfig.h"
#include "VnList.h"

// Configuration records, such as the workers' configurations of a synchronisation.
VN_DECLARE_LIST(VnConfigList, VnConfig, 51, "config_list");
