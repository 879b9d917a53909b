#pragma once

#include "VnString.h"

#include <cstdint>

// The library's numbered built-in strings and integers, and the process-wide farm directory.
//
// Paths are built from three bases: the install base (the farm directory, default
// "/usr/local/tsm/vorn"), the configuration base (where vn.conf lives: $VN_CONFIG_DIR, else
// "/etc/tsm/vorn") and the data base ("/var/lib/tsm/vorn"). Unknown numbers give empty text.
VnString vn_default_string(int number);
int32_t vn_default_int(int number);

// Offers a farm directory: it replaces the current one only when it is not empty and its
// priority is higher ($VN_DIR offers 3, vn_directory of vn.conf 2; the start value has 0).
void vn_set_farm_directory(const VnString& directory, int priority);
VnString vn_farm_directory();

// The two built-in secrets (numbers 202 and 506) are settings; false for any other number.
bool vn_set_default_secret(int number, const VnString& value);
