#pragma once

#include "VnResult.h"

#include <QString>
#include <cstdint>

class VnBumpCommand;
class VnCommand;
class VnJob;
class VnJobList;
class VnModifyCommand;
class VnTime;

namespace vornfarm {

class Model;

// What commands, modifications, bumps and submissions do to the farm's jobs. The caller holds
// the model's write lock. A user acts on their own jobs, and on any job when their mask holds
// the right the action needs; each job refused or not found becomes a fault of the result.
class JobActions
{
public:
    // Command codes the farm acts on.
    enum Code : int32_t {
        Remove = 201,
        Kill = 207,
        Block = 208,
        Unblock = 209,
        Suspend = 210,
        Modify = 211,
        Resume = 215,
        Retry = 220,
        Bump = 223,
        Shove = 225,
    };
    // Errors of results and faults.
    static constexpr int32_t kAccessDenied = 2054;
    static constexpr int32_t kNoJobsToSubmit = 3056;
    static constexpr int32_t kSubmitDenied = 3058;
    static constexpr int32_t kJobsNotFound = 3063;
    // A modification naming a column the farm keeps itself, or a value no job may have.
    static constexpr int32_t kModifyRefused = 3055;

    // A command code on the jobs of the command's job id list. Codes without an effect here
    // change nothing and give an empty result.
    static VnResult command(Model& model, int32_t code, const VnCommand& command,
                            const QString& user);
    // Whether the code changes jobs (the others are accepted and ignored).
    static bool acts(int32_t code);
    // Copies the named columns of the template job into each listed job.
    // Refuses the whole command when a column is one the farm keeps or a value is one no job
    // may have (*refused says which); brings numbers into their ranges.
    static VnResult modify(Model& model, const VnModifyCommand& command, const QString& user,
                           QString* refused = nullptr);
    // Moves the listed jobs' priorities up (direction 1) or down (direction 2).
    static VnResult bump(Model& model, const VnBumpCommand& command, const QString& user);
    // Adds the jobs, in order; logRoot is where each new job's log folder is made.
    // The jobs' agendas move into the model.
    static VnResult submit(Model& model, VnJobList& jobs, const QString& user,
                           const QString& logRoot);
    // Files one job as the supervisor takes a submission, owned by owner and submitted at
    // time: the next id, pgrp, status, times, agenda and callback ids, todo, the default
    // reservation, and its log folder under logRoot (none when logRoot is empty). Returns the
    // new id; the history entry is the caller's.
    static int32_t enter(Model& model, const VnJob& job, const QString& owner, const VnTime& time,
                         const QString& logRoot);

    // The priority a bump gives: diff (1 when outside 1-9998) up or down, kept in 1-9999.
    static int32_t bumpedPriority(int32_t priority, int32_t diff, int32_t direction);

private:
    // What enter does once the job is stored under id.
    static int32_t file(Model& model, int32_t id, const QString& owner, const VnTime& time,
                        const QString& logRoot);
};

} // namespace vornfarm
