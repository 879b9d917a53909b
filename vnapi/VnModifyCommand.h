#pragma once

#include "VnCommand.h"
#include "VnField.h"
#include "VnJob.h"

// A command that changes jobs: a template job with the new values and the names
// of the fields to take from it.
class VnModifyCommand : public VnRecord<VnModifyCommand, VnCommand>
{
public:
    VN_RECORD(48, "modify_command")

    const VnJob& job() const { return m_job; }
    void setJob(const VnJob& job) { m_job.copy(job); }
    VnFieldList& fieldList() { return m_fieldList; }
    const VnFieldList& fieldList() const { return m_fieldList; }

    template<class F> void fields(F& field)
    {
        VnCommand::fields(field);
        field(10, "job", m_job);
        field(11, "fields", m_fieldList);
    }

private:
    VnJob m_job;
    VnFieldList m_fieldList;
};
