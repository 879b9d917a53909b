/*
 * Rebuilds the hash from a properties text, parsing each piece into a property stored under its
 * full name.
 */
#include "VnPropertyHash.h"

#include "VnSplit.h"

void VnPropertyHash::parse(const VnString& text)
{
    clear();
    VnStringList pieces;
    vn_split_list(text, pieces);
    for (VnString* piece : pieces) {
        auto* property = new VnProperty;
        property->parse(*piece);
        auto* key = new VnString(property->fullName());
        // When the insertion is refused, both objects still belong to this loop.
        if (!insertGrowing(property, key)) {
            delete property;
            delete key;
        }
    }
}
