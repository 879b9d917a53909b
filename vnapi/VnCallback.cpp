/*
 * Maps a callback's stored language code to its lower-case name, with "unknown" for codes that
 * have no case.
 */
#include "VnCallback.h"

VnString VnCallback::languageName() const
{
    switch (m_language) {
    case Perl: return "perl";
    case Python: return "python";
    case Tcl: return "tcl";
    case Vorn: return "vorn";
    case Post: return "post";
    case Mail: return "mail";
    case Dependency: return "dependency";
    case AutoWrangling: return "auto_wrangling";
    default: return "unknown";
    }
}
