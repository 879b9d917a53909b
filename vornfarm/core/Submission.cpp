/*
 * Files a submitted job in the model, then fills in the stored record in place, because the pgrp
 * default and the callbacks need the id that filing yields. The history line and the log folder
 * come last, once the record is complete.
 */
#include "Submission.h"

#include "JobLogs.h"
#include "Model.h"
#include "RecordFields.h"
#include "WireFields.h"
#include "WireText.h"

#include "VnJob.h"

namespace vornfarm {

int32_t Submission::store(Model& model, const VnJob& submitted, const QString& user, int32_t stamp,
                          const JobLogs* logs)
{
    const int32_t id = model.addJob(submitted);
    VnJob& job = *model.job(id);
    if (job.pgrp() < 1)
        job.setPgrp(id);
    RecordFields::put(job, JobField::kUser, toWire(user));
    // A submitted status other than blocked, such as running or complete, falls back to pending.
    job.status() =
        VnStatus(job.status().value() == VnStatus::Blocked ? VnStatus::Blocked : VnStatus::Pending);
    VnTime now;
    now.setValue(stamp);
    job.timeSubmit() = now;
    job.lastUpdate() = now;
    int32_t order = 0;
    for (VnWork* work : job.agenda()) {
        RecordFields::put(*work, WorkField::kId, ++order);
        RecordFields::put(*work, WorkField::kStatus, VnStatus(VnStatus::Pending));
        RecordFields::put(*work, WorkField::kLastUpdate, now);
    }
    RecordFields::put(job, JobField::kTodo, order);
    int32_t callbackId = 0;
    for (VnCallback* callback : job.callbacks()) {
        RecordFields::put(*callback, CallbackField::kId, callbackId++);
        RecordFields::put(*callback, CallbackField::kPid, id);
    }
    if (job.reservations().isEmpty())
        job.setReservations("host.processors=1");
    model.addHistory(id, -1, QString(), QStringLiteral("submitted by ") + user, stamp);
    if (logs)
        logs->createJobFolder(id);
    return id;
}

} // namespace vornfarm
