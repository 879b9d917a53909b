#pragma once

#include "supervisor/record/VornJob.h"

#include "VnMessage.h"

#include <QVector>

#include <memory>

class VnQuery;

namespace util {

// A job-list reply decoded straight into the front end's job records, without the client
// library's job objects in between. Every record equals what decoding the reply into a
// VnJobList and converting each job with toVornJob gives, also for a damaged reply; any
// other content decodes as the client library decodes it.
class JobRecordReply : public VnMessage
{
public:
    void decodeContent(int field, VnPack*& content) override;

    // Whether the content was a job list: false leaves the records empty.
    bool hasJobList() const { return m_jobList; }
    QVector<std::shared_ptr<type::VornJob>>& records() { return m_records; }

    // The job query sent and its answer decoded this way; false (with no records) when the
    // farm was not reached, answered with an error or with anything but a job list.
    static bool request(VnQuery& query, QVector<std::shared_ptr<type::VornJob>>& records);

    // When (ms since the epoch) the largest job list of the process so far began to decode:
    // the moment its reply was in; 0 before any. Read by the benchmark probe.
    static qint64 largestReplyReceivedMs();
    // How long that reply took to decode into records, in ms.
    static qint64 largestReplyDecodeMs();

private:
    QVector<std::shared_ptr<type::VornJob>> m_records;
    bool m_jobList = false;
};

} // namespace util
