#pragma once

#include <QString>
#include <cstdint>

class VnJob;

namespace vornfarm {

class JobLogs;
class Model;

// How a job enters the farm: the fields the supervisor fills in on submission.
class Submission
{
public:
    // Files the job under the next id: pgrp = the id unless one of 1 or more is given; the
    // user; pending, or blocked when the record says so; submit time and last update; agenda
    // ids 1..N (the frames' order) and todo N; callback ids from 0; "host.processors=1" when
    // no reservation is given. Writes "submitted by <user>" and creates the log folder (no
    // folder without logs). Returns the new id. The caller holds the model's write lock.
    static int32_t store(Model& model, const VnJob& job, const QString& user, int32_t stamp,
                         const JobLogs* logs);
};

} // namespace vornfarm
