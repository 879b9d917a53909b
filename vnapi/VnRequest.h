/*
 * Pairs a reservation with a subjob as one record, readable from outside and filled or read
 * through the fields visitor, and declares the list type for such pairs.
 */
#pragma once

#include "VnList.h"
#include "VnReservation.h"
#include "VnSubjob.h"

// A reservation together with an instance.
class VnRequest : public VnRecord<VnRequest>
{
public:
    VN_RECORD(93, "request")

    const VnReservation& reservation() const { return m_reservation; }
    const VnSubjob& subjob() const { return m_subjob; }

    template<class F> void fields(F& field)
    {
        field(1, "reservation", m_reservation);
        field(2, "subjob", m_subjob);
    }

private:
    VnReservation m_reservation;
    VnSubjob m_subjob;
};

VN_DECLARE_LIST(VnRequestList, VnRequest, 94, "request_list");
