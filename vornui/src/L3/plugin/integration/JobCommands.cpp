/*
 * Runs supervisor commands on selected jobs, from the question to the user to the report of what
 * failed. confirmJobCommand sorts the ids and asks on the GUI thread, then hands over to
 * runJobCommandInBatches on the pool. That function sends the ids in batches and compares each
 * answer with what was asked. Problems go to a warning sink, which by default puts a box on the
 * GUI thread.
 */
#include "plugin/integration/JobCommands.h"

#include "VnRequests.h"
#include "ui/util/ConfirmWithDontAsk.h"
#include "ui/util/FarmTask.h"
#include "ui/util/PlainMessageBox.h"
#include "util/ListHelpers.h"

#include <QMessageBox>
#include <QSet>

#include <algorithm>

namespace plugin::integration {

namespace {

// Upper limit of ids in one request: 250 jobs go out as 100, 100 and 50.
constexpr int kBatchSize = 100;

void showWarning(const QString& title, const QString& text)
{
    // The commands run on the pool; their warnings show on the GUI thread.
    ui::util::onGuiThread([title, text] {
        ui::util::showPlainMessage(QMessageBox::Warning, nullptr, title, text);
    });
}

QString idList(const QList<int>& ids)
{
    QStringList texts;
    for (int id : ids)
        texts << QString::number(id);
    return texts.join(QStringLiteral(", "));
}

} // namespace

// Kill and Interrupt send the same request and differ in label and permission. The label is more
// than menu text: the confirmation, the warnings and the "don't ask" key are built from it.
QList<JobCommand> jobCommands()
{
    return {
        {QStringLiteral("Retry Job"), QStringLiteral("retry"), vn_retry_jobs},
        {QStringLiteral("Remove"), QStringLiteral("remove"), vn_remove_jobs},
        {QStringLiteral("Kill Job"), QStringLiteral("kill"), vn_kill_jobs},
        {QStringLiteral("Shove"), QStringLiteral("admin"), vn_shove_jobs},
        {QStringLiteral("Interrupt"), QStringLiteral("interrupt"), vn_kill_jobs},
    };
}

// For "Remove", job 42 alone gives "Remove job 42" and three jobs give "Remove 3 jobs". The key is
// the same for one job or many, here showDialog/VORNUI_REMOVE_JOB. A changed label means a new
// key, so a stored choice no longer applies.
JobCommandTexts jobCommandTexts(const QString& label, const QVariantList& ids)
{
    const QString suffix = ids.size() >= 2 ? QStringLiteral("s") : QString();
    JobCommandTexts texts;
    texts.title = QStringLiteral("%1 job%2").arg(label, suffix);
    texts.text = ids.size() == 1 ? QStringLiteral("%1 job %2").arg(label, ids.first().toString())
                                 : QStringLiteral("%1 %2 jobs").arg(label).arg(ids.size());
    texts.dontAskKey = QStringLiteral("showDialog/VORNUI_%1_JOB").arg(label.toUpper());
    return texts;
}

void confirmJobCommand(const JobCommand& command, const QVariant& selection,
                       const std::function<void()>& beforeEachBatch)
{
    QVariantList ids = selection.toList();
    // Compares as numbers, because as text "10" would come before "9".
    std::sort(ids.begin(), ids.end(),
              [](const QVariant& a, const QVariant& b) { return a.toInt() < b.toInt(); });
    const JobCommandTexts texts = jobCommandTexts(command.label, ids);
    const QString suffix = ids.size() >= 2 ? QStringLiteral("s") : QString();
    ui::util::confirmWithDontAsk(texts.title, texts.text, QString(), texts.dontAskKey,
                                 [command, ids, suffix, beforeEachBatch] {
                                     // Done before the requests go out, on the GUI thread.
                                     if (beforeEachBatch)
                                         beforeEachBatch();
                                     // The hook has already run once for the whole selection, so
                                     // an empty one is passed on; otherwise it would run again per
                                     // batch, on a pool thread. The empty sink selects the default
                                     // warning box.
                                     ui::util::runFarmTask([command, ids, suffix] {
                                         runJobCommandInBatches(command, ids, suffix, {}, {});
                                     });
                                 });
}

void runJobCommandInBatches(const JobCommand& command, const QVariantList& sortedIds,
                            const QString& pluralSuffix, const WarningSink& warn,
                            const std::function<void()>& beforeEachBatch)
{
    // An empty sink falls back to the warning box; a caller can pass its own to receive the texts
    // instead.
    const WarningSink sink = warn ? warn : WarningSink(showWarning);
    const QString title =
        QStringLiteral("Could not %1 job%2").arg(command.label.toLower(), pluralSuffix);
    const QString failed = QStringLiteral("%1 of job%2 failed").arg(command.label, pluralSuffix);
    for (const QVariantList& batch : util::splitIntoChunks(sortedIds, kBatchSize)) {
        if (beforeEachBatch)
            beforeEachBatch();
        // Each batch gets a new request, so no ids carry over from the one before.
        VnCommand request;
        request.setRestrictions(false);
        QList<int> asked;
        for (const QVariant& id : batch) {
            asked << id.toInt();
            request.jobIdList().append(new VnJobId(asked.last()));
        }
        VnJobIdList affected;
        // A refused request gives one warning for the whole batch, without ids, and the next batch
        // still goes out.
        if (!command.command(request, affected)) {
            sink(title, failed);
            continue;
        }
        // The farm may accept a request and still leave jobs alone (rights, states): say which.
        QSet<int> done;
        for (int i = 0; i < affected.count(); ++i)
            done.insert(affected.at(i)->id());
        QList<int> missing;
        // Walks the asked ids, not the answer, so the warning keeps their ascending order and ids
        // that were never asked for have no effect.
        for (int id : asked) {
            if (!done.contains(id))
                missing << id;
        }
        // The plural follows the missing ids, not the selection: if only 42 of several jobs is
        // left, the text reads "Remove of jobs failed for job 42".
        if (!missing.isEmpty())
            sink(title, QStringLiteral("%1 for job%2 %3")
                            .arg(failed, missing.size() > 1 ? QStringLiteral("s") : QString(),
                                 idList(missing)));
    }
}

} // namespace plugin::integration
