#pragma once

#include <QString>
#include <QVariant>

#include <functional>

#include "VnCommand.h"
#include "VnJobId.h"

namespace plugin::integration {

// One supervisor command of the job list. `command` sets the command code, sends the request and
// appends the ids the supervisor reports as affected; it returns whether the request went through.
struct JobCommand
{
    QString label;
    QString permission;
    std::function<bool(VnCommand& command, VnJobIdList& affected)> command;
};

// Retry, Remove, Kill, Shove and Interrupt, in menu order.
QList<JobCommand> jobCommands();

struct JobCommandTexts
{
    QString title;
    QString text;
    QString dontAskKey;
};

// The confirmation texts for a selection of `ids` (already sorted).
JobCommandTexts jobCommandTexts(const QString& label, const QVariantList& ids);

// Shows a problem to the user (a warning box by default).
using WarningSink = std::function<void(const QString& title, const QString& text)>;

// Asks (unless the user switched the question off) and then runs the command on the selection.
void confirmJobCommand(const JobCommand& command, const QVariant& selection,
                       const std::function<void()>& beforeEachBatch = {});

// Sends the ids in ascending batches of 100. A batch the farm refused, and ids the farm did not
// report as affected, are shown through `warn`; the remaining batches are still sent.
void runJobCommandInBatches(const JobCommand& command, const QVariantList& sortedIds,
                            const QString& pluralSuffix, const WarningSink& warn = {},
                            const std::function<void()>& beforeEachBatch = {});

} // namespace plugin::integration
