/*
 * Joins a list's texts into one and gives sorting a three-way order built from VnString's own
 * operators.
 */
#include "VnStringList.h"

VnString VnStringList::join(const VnString& separator) const
{
    VnString joined;
    for (int i = 0; i < count(); ++i) {
        if (i > 0)
            joined += separator;
        joined += *at(i);
    }
    return joined;
}

int VnStringList::compareText(const VnString& a, const VnString& b)
{
    if (a < b)
        return -1;
    return a == b ? 0 : 1;
}
