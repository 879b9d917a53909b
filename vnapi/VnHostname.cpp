/*
 * Writes a host as text, adding the port unless it is 0.
 */
#include "VnHostname.h"

VnString VnHostname::toString() const
{
    VnString text = m_host;
    if (m_port != 0) {
        text += ':';
        text += m_port;
    }
    return text;
}
