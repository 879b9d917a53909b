/*
 * Parses the job's data text into a package returned by value.
 */
#include "VnJob.h"

VnPackage VnJob::package() const
{
    VnPackage root;
    root.parse(m_data);
    return root;
}
