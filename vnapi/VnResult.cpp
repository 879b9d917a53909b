#include "VnResult.h"

namespace {

// The elements change hands; none is copied or deleted on the way.
template<class T> void moveElements(VnBaseList<T>& to, VnBaseList<T>& from)
{
    if (&to != &from)
        to = std::move(from);
}

} // namespace

void VnResult::take(VnResult& other)
{
    if (&other == this)
        return;
    moveElements<VnFault>(m_faultList, other.m_faultList);
    moveElements<VnJobId>(m_jobIdList, other.m_jobIdList);
    moveElements<VnWorkId>(m_workIdList, other.m_workIdList);
    moveElements<VnCallbackId>(m_callbackIdList, other.m_callbackIdList);
    moveElements<VnHostname>(m_hostnameList, other.m_hostnameList);
    m_error = other.m_error;
}
