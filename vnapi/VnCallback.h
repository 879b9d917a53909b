/*
 * Describes code attached to a job, with the triggers that run it, as a record of class id 46 and
 * a list type of class id 47. Getters read the members, fields() presents them to a visitor, and
 * copy() replaces them all.
 */
#pragma once

#include "VnList.h"
#include "VnRecord.h"
#include "VnTime.h"

// One callback of a job: code run on a trigger; wire class id 46.
class VnCallback : public VnRecord<VnCallback>
{
public:
    VN_RECORD(46, "callback")

    enum Language : int32_t {
        // These values travel in field 2. The value 5 is unassigned and reads as "unknown"; a new
        // language also needs a case in languageName().
        Perl = 1,
        Python = 2,
        Tcl = 3,
        Vorn = 4,
        Post = 6,
        Mail = 7,
        Dependency = 8,
        AutoWrangling = 9,
    };

    void copy(const VnCallback& other) { *this = other; }

    int32_t id() const { return m_id; }
    int32_t pid() const { return m_pid; }
    const VnString& code() const { return m_code; }
    const VnString& triggers() const { return m_triggers; }
    int32_t language() const { return m_language; }
    int32_t max() const { return m_max; }
    int32_t count() const { return m_count; }
    const VnString& user() const { return m_user; }
    const VnString& ready() const { return m_ready; }

    // The language name; "unknown" for codes outside the table.
    VnString languageName() const;

    template<class F>
    void fields(F& field)
    {
        // The calls are not in number order; the number, not the position, identifies a field.
        field(1, "id", m_id);
        field(10, "pid", m_pid);
        field(3, "code", m_code);
        field(6, "triggers", m_triggers);
        field(2, "language", m_language);
        field(5, "max", m_max);
        field(4, "count", m_count);
        field(9, "user", m_user);
        field(8, "ready", m_ready);
        field(11, "lastupdate", m_lastUpdate);
    }

private:
    // The ids and the maximum start at -1, which tells an unset value from 0.
    int32_t m_id = -1;
    int32_t m_pid = -1;
    VnString m_code;
    VnString m_triggers;
    int32_t m_language = 0; // reads "unknown" until set
    int32_t m_max = -1;
    int32_t m_count = 0;
    VnString m_user;
    // Text rather than a number, so an untouched callback reads "0", not an empty string.
    VnString m_ready = "0";
    VnTime m_lastUpdate;
};

VN_DECLARE_LIST(VnCallbackList, VnCallback, 47, "callback_list");
