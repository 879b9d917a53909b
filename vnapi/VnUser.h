#pragma once

#include "VnString.h"

// The operating-system account of the process (never $USER), at most 256 characters; empty
// when the account cannot be looked up. It names the sender of every request and the
// per-user files.
VnString vn_user_name();

// The sender's domain: client_host_domain of the client configuration when set, otherwise
// "." (there is no logon-session domain here).
VnString vn_user_domain();
