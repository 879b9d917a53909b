/*
 * Describes one event as plain values that are read through getters. There are no setters: single
 * values come in through a visitor passed to fields(), which receives each member by reference.
 */
#pragma once

#include "VnList.h"
#include "VnRecord.h"

// An event of the farm.
class VnEvent : public VnRecord<VnEvent>
{
public:
    VN_RECORD(16, "event")

    int32_t id() const { return m_id; }
    int32_t category() const { return m_category; }
    int32_t pid() const { return m_pid; }
    int32_t jobId() const { return m_jobId; }
    int32_t subId() const { return m_subId; }
    const VnString& textId() const { return m_textId; }
    const VnString& name() const { return m_name; }
    const VnString& extra() const { return m_extra; }
    int32_t start() const { return m_start; }
    int32_t interval() const { return m_interval; }
    int32_t flag() const { return m_flag; }
    int32_t callback() const { return m_callback; }
    const VnString& label() const { return m_label; }

    template<class F> void fields(F& field)
    {
        // The calls do not follow the numbers: label, number 11, comes second, and extra, number
        // 7, comes after name, number 8. A new field needs an unused number, and 1 to 13 are
        // taken.
        field(1, "category", m_category);
        field(11, "label", m_label);
        field(2, "job_id", m_jobId);
        field(3, "sub_id", m_subId);
        field(4, "text_id", m_textId);
        field(8, "name", m_name);
        field(7, "extra", m_extra);
        field(5, "start", m_start);
        field(6, "interval", m_interval);
        field(9, "flag", m_flag);
        field(10, "callback", m_callback);
        field(12, "pid", m_pid);
        field(13, "id", m_id);
    }

private:
    int32_t m_id = 0;
    int32_t m_category = 4;
    // m_pid, m_jobId, m_subId, m_interval and m_callback start at -1, which keeps an unset one
    // distinct from 0; m_id, m_start and m_flag start at 0.
    int32_t m_pid = -1;
    int32_t m_jobId = -1;
    int32_t m_subId = -1;
    VnString m_textId;
    VnString m_name;
    VnString m_extra;
    int32_t m_start = 0;
    int32_t m_interval = -1;
    int32_t m_flag = 0;
    int32_t m_callback = -1;
    VnString m_label;
};

VN_DECLARE_LIST(VnEventList, VnEvent, 17, "event_list");
