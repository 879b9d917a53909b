/*
 * Turns a reservation text into a record. parse() cuts the text into tokens, splits the first at
 * its dot into kind word and name, and reads the count and bounds by kind. One word table serves
 * both directions, setKind() and kindName(), and fullName() joins word and name again to form the
 * hash key.
 */
#include "VnReservation.h"

#include "VnSplit.h"

namespace {

// The position in the table is the Kind code, so the order must follow the enum.
const char* const kKindWords[] = {"unknown",       "unlimited",   "host",
                                  "global",        "scoped",      "license",
                                  "scopedlicense", "global_host", "license_host"};
constexpr int kKindCount = int(sizeof kKindWords / sizeof kKindWords[0]);

} // namespace

void VnReservation::setKind(const VnString& word)
{
    m_kind = Unknown;
    for (int code = 1; code < kKindCount; ++code) {
        if (word == VnString(kKindWords[code])) {
            m_kind = code;
            return;
        }
    }
}

VnString VnReservation::kindName() const
{
    return m_kind > 0 && m_kind < kKindCount ? kKindWords[m_kind] : kKindWords[0];
}

VnString VnReservation::fullName() const
{
    VnString text = kindName();
    text += '.';
    text += m_name;
    return text;
}

// "host.processors=2-4" gives the tokens "host.processors", "=", "2", "-" and "4": count 2, Range,
// maximum 4. With fewer than three tokens the count keeps its earlier value, 1 in a new record.
void VnReservation::parse(const VnString& text)
{
    VnStringList tokens;
    vn_tokenize_expression(text, tokens);
    if (tokens.count() == 0)
        return;
    VnString kindWord;
    VnString name;
    vn_split_at_dot(*tokens.at(0), kindWord, name);
    setKind(kindWord);
    m_name = name;
    if (tokens.count() < 3)
        return;
    const VnString& amount = *tokens.at(2);
    if (m_kind == Host) {
        m_maximum = 0;
        m_greediness = Exact;
        if (amount == VnString("all")) {
            m_count = 1;
            m_greediness = All;
            return;
        }
        m_count = amount.toInt();
        if (tokens.count() >= 4) {
            const VnString& sign = *tokens.at(3);
            if (sign == VnString("+"))
                m_greediness = AtLeast;
            else if (sign == VnString("*"))
                m_greediness = All;
            else if (sign == VnString("-"))
                m_greediness = Range;
        }
        if (tokens.count() >= 5 && tokens.at(4)->toInt() > 0)
            m_maximum = tokens.at(4)->toInt();
    } else if (m_kind >= Global && m_kind <= LicenseHost) {
        // The other counted kinds take a plain number; a sign after it is ignored.
        m_count = amount.toInt();
    }
}
