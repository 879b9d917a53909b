/*
 * Joins a job id and item name, as in 42:0007.
 */
#include "VnWork.h"

VnString VnWork::fullName() const
{
    VnString text(m_pid);
    text += ':';
    text += m_name;
    return text;
}
