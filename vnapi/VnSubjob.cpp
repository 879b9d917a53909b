/*
 * Derives the processor count by parsing the subjob's allocation text afresh on each call.
 */
#include "VnSubjob.h"

#include "VnReservationHash.h"

int VnSubjob::processorCount() const
{
    VnReservationHash allocated;
    allocated.parse(m_allocations);
    const VnReservation* processors = allocated.find("host.processors");
    return processors ? processors->count() : 0;
}
