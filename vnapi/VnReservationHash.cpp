/*
 * Splits the text at its top-level commas and stores each parsed piece under its full name; when
 * an insert is refused, record and key are still owned here and are freed.
 */
#include "VnReservationHash.h"

#include "VnSplit.h"

void VnReservationHash::parse(const VnString& text)
{
    clear();
    VnStringList pieces;
    vn_split_list(text, pieces);
    for (VnString* piece : pieces) {
        auto* reservation = new VnReservation;
        reservation->parse(*piece);
        auto* key = new VnString(reservation->fullName());
        if (!insertGrowing(reservation, key)) {
            delete key;
            delete reservation;
        }
    }
}
