/*
 * Maps a status code to its word in a static function, so it also works on a bare code without an
 * object. The whole code must match, active bit included: 0x10 is "complete" but 0x110 is
 * "blocked".
 */
#include "VnStatus.h"

VnString VnStatus::nameOf(int32_t code)
{
    switch (code) {
    case Saved: return "saved";
    case Complete: return "complete";
    case Warning: return "warning";
    case Failed: return "failed";
    case Killed: return "killed";
    case Dying: return "dying";
    case Exiting: return "exiting";
    case Registering: return "registering";
    case Blocked: return "blocked";
    case Paused: return "paused";
    case Suspended: return "suspended";
    case Pending: return "pending";
    case Waiting: return "waiting";
    case Badlogin: return "badlogin";
    case Running: return "running";
    default: return "none";
    }
}
