// The selected job's information text and the average work time the list columns use.
#include "ui/VornUIMainWindow.h"

#include "supervisor/record/VornJob.h"

#include <QDateTime>
#include <QPointer>
#include <QStringList>
#include <QtConcurrent>

namespace ui {

namespace {

// Describes the selected job as plain text and works out its average seconds per completed work
// item. startJobInformationTask copies the job, lets a pool thread run jobInformationText on the
// copy, and sends the text and the average back through postToWindow. A generation number on the
// window tells whether a result still belongs to the latest request; only then is the average
// written to the job and the text announced with vnjobsFinished.
template<typename Items> double averageOf(const Items& items, int counter)
{
    // A count below 1 gives 0, which keeps the final division away from zero.
    if (counter < 1)
        return 0;
    double seconds = 0;
    for (const auto& item : items) {
        // Only completed items count. Two of them that took 1500 ms and 2500 ms add 1.5 and 2.5,
        // so with a counter of 2 the result is 2.0 seconds.
        if (item.status == QLatin1String("complete"))
            seconds += item.timeStart.msecsTo(item.timeComplete) / 1000.0;
    }
    return seconds / counter;
}

} // namespace

double VornUIMainWindow::averageWorkTime(const type::VornJob& job)
{
    // Work items when the job has them, its instances otherwise.
    if (job.todo > 0)
        return averageOf(job.agenda, job.todoTally.complete);
    return averageOf(job.subJobs, job.cpusTally.complete);
}

QString VornUIMainWindow::jobInformationText(type::VornJob& job)
{
    // The average is stored in the job passed in, which is how the task below gets the number
    // along with the text.
    job.averageTime = averageWorkTime(job);
    const QString list = QStringLiteral(", ");
    QStringList reservations;
    for (auto it = job.reservations.cbegin(); it != job.reservations.cend(); ++it)
        reservations.append(QStringLiteral("%1=%2").arg(it.key(), it.value()));

    QStringList lines{QStringLiteral("Job ID: %1").arg(job.numericId),
                      QStringLiteral("Status: %1").arg(job.status)};
    if (job.status == QLatin1String("pending"))
        lines << QStringLiteral("Pending Reason:") << job.reason;
    lines << QString() << QStringLiteral("Job Times")
          << QStringLiteral("Submitted: %1").arg(job.timeSubmit.toString(Qt::TextDate))
          << QStringLiteral("Started: %1").arg(job.timeStart.toString())
          << QStringLiteral("ETA: %1").arg(job.eta.toString())
          << QStringLiteral("Completed: %1").arg(job.timeComplete.toString())
          << QStringLiteral("Average Frame: %1").arg(job.averageTime) << QString()
          << QStringLiteral("Basic Job Properties") << QStringLiteral("Name: %1").arg(job.name)
          << QStringLiteral("Priority: %1").arg(job.priority)
          << QStringLiteral("User: %1").arg(job.user) << QStringLiteral("Range: %1").arg(job.range)
          << QStringLiteral("Prototype: %1").arg(job.prototype)
          << QStringLiteral("Max Instances: %1").arg(job.maxCpus)
          << QStringLiteral("Tasks / Frames: %1 (%2 complete)")
                 .arg(job.todoTally.total)
                 .arg(job.todoTally.complete)
          << QString() << QStringLiteral("Worker Selection Properties")
          << QStringLiteral("Hosts: %1").arg(job.hosts.join(list))
          << QStringLiteral("Groups: %1").arg(job.groups.join(list))
          << QStringLiteral("OmitHosts: %1").arg(job.omitHosts.join(list))
          << QStringLiteral("OmitGroups: %1").arg(job.omitGroups.join(list))
          << QStringLiteral("Cluster: %1").arg(job.cluster)
          << QStringLiteral("Requirements: %1").arg(job.requirements)
          << QStringLiteral("Reservations: %1").arg(reservations.join(list))
          << QStringLiteral("Restrictions: %1").arg(job.restrictions);
    // The empty strings among the lines become the blank lines between the sections.
    return lines.join(QLatin1Char('\n'));
}

void VornUIMainWindow::startJobInformationTask(VornUIMainWindow* window, const JobPtr& job)
{
    if (!window || !job)
        return;
    // Each request takes a new number, so an older task no longer matches: if task 4 finishes
    // after request 5 was made, 4 differs from 5 and its text is dropped.
    const quint64 generation = ++window->m_jobTextGeneration;
    // The lists go on changing the job on the GUI thread; the pool reads a copy (its
    // containers are shared, so the copy is cheap).
    auto copy = std::make_shared<type::VornJob>(*job);
    // The window can be destroyed while the pool is working; the QPointer then turns null instead
    // of dangling.
    QPointer<VornUIMainWindow> target(window);
    QtConcurrent::run([target, job, copy, generation] {
        const QString text = jobInformationText(*copy);
        const double average = copy->averageTime;
        // The pool thread carries the shared job along but does not write to it. The write waits
        // for this function, behind the generation check.
        postToWindow(target, [job, generation, text, average](VornUIMainWindow* window) {
            if (generation != window->m_jobTextGeneration)
                return; // another job was selected meanwhile
            job->averageTime = average;
            emit window->vnjobsFinished(text);
        });
    });
}

} // namespace ui
