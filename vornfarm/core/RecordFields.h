#pragma once

#include "FieldValue.h"
#include "WireText.h"

#include "VnAddress.h"
#include "VnMacAddress.h"
#include "VnRecord.h"
#include "VnState.h"
#include "VnStatus.h"
#include "VnTime.h"

#include <QList>
#include <QPair>

#include <type_traits>

namespace vornfarm {

// A record's fields by wire number, through the record's own field list: the farm reads,
// copies and sets columns of its wire records without a hand-written accessor per column.
// Secrets are never read or copied.
class RecordFields
{
public:
    // Copies the fields whose numbers pass wanted(number) from one record to another of
    // the same class.
    template<class R, class Wanted> static void copy(R& to, const R& from, Wanted wanted)
    {
        const char* const fromBase = reinterpret_cast<const char*>(&from);
        const char* const toBase = reinterpret_cast<const char*>(&to);
        auto visit = [&](int number, const char*, auto&& member) {
            using Member = std::decay_t<decltype(member)>;
            if constexpr (!std::is_same<Member, VnSecretField>::value) {
                if (!wanted(number))
                    return;
                const char* const at = reinterpret_cast<const char*>(&member);
                member = *reinterpret_cast<const Member*>(fromBase + (at - toBase));
            }
        };
        to.fields(visit);
    }

    // Assigns value to the field with this number and exactly this member type.
    template<class R, class V> static bool assign(R& record, int number, const V& value)
    {
        bool done = false;
        auto visit = [&](int fieldNumber, const char*, auto&& member) {
            using Member = std::decay_t<decltype(member)>;
            if constexpr (std::is_same<Member, V>::value) {
                if (fieldNumber == number && !done) {
                    member = value;
                    done = true;
                }
            }
        };
        record.fields(visit);
        return done;
    }

    // The field as a value filters and orderings compare: integers and times as numbers,
    // statuses and states by name, addresses dotted, texts as they are.
    template<class R> static FieldValue read(const R& record, int number)
    {
        FieldValue result;
        auto visit = [&](int fieldNumber, const char*, auto&& member) {
            using Member = std::decay_t<decltype(member)>;
            if (fieldNumber != number || result.isSet())
                return;
            if constexpr (std::is_same<Member, int32_t>::value ||
                          std::is_same<Member, int64_t>::value)
                result = FieldValue::number(member);
            else if constexpr (std::is_same<Member, bool>::value)
                result = FieldValue::number(member ? 1 : 0);
            else if constexpr (std::is_same<Member, VnString>::value)
                result = FieldValue::text(fromWire(member));
            else if constexpr (std::is_same<Member, VnStatus>::value ||
                               std::is_same<Member, VnState>::value)
                result = FieldValue::text(fromWire(member.name()));
            else if constexpr (std::is_same<Member, VnTime>::value)
                result = FieldValue::number(member.value());
            else if constexpr (std::is_same<Member, VnAddress>::value)
                result = FieldValue::text(fromWire(member.toString()));
            else if constexpr (std::is_same<Member, VnMacAddress>::value)
                result = FieldValue::text(fromWire(member.value()));
            else if constexpr (std::is_base_of<VnPack, Member>::value) {
                Member copy = member; // the text form writes into the record it encodes
                result = FieldValue::text(fromWire(copy.encodeToText()));
            }
        };
        // Visiting only reads; the field list wants a modifiable record.
        const_cast<R&>(record).fields(visit);
        return result;
    }

    // The field numbers and text keys of a record class, in wire order; secrets left out.
    template<class R> static QList<QPair<int, QString>> keys()
    {
        QList<QPair<int, QString>> list;
        for (const VnFieldInfo& field : R::fieldTable().fields) {
            if (field.kind != VnFieldKind::SecretString)
                list.append({field.number, fromWire(field.key)});
        }
        return list;
    }
};

} // namespace vornfarm
