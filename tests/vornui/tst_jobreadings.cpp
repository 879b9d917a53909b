// A job's ETA, range and elapsed times read the same in the job list and in every pane that
// shows them, for running, finished and clock-skewed jobs: the real window's list and panes,
// the frames and instances models, and the list's own fetch from the stand-in farm.
#include "../tsm/StandInFarm.h"
#include "MainWindowFixture.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/pack/MemoryConfig.h"
#include "listdata/ListQuery.h"
#include "model/FrameModel.h"
#include "model/InstanceModel.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "python/Module.h"
#include "python/PythonEnvironment.h"
#include "supervisor/VnjobinfoCache.h"
#include "supervisor/record/ListTable.h"
#include "supervisor/record/VornJob.h"
#include "ui/VornUIMainWindow.h"
#include "ui/widget/CustomModelViewDock.h"
#include "util/PythonModules.h"

#include "VnField.h"
#include "VnFilter.h"
#include "VnQuery.h"

#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThreadPool>
#include <QtTest>

namespace {

constexpr int kFrames = 10;
constexpr int kFrameSeconds = 30;
const QString kRange = QStringLiteral("1-10");

// Seconds of a duration text ("42s", "01:05", "01:02:05"); -1 for anything else.
int secondsOf(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^(?:(?:(\\d+):)?(\\d+):(\\d+)|(\\d+)s)$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch())
        return -1;
    if (!match.captured(4).isEmpty())
        return match.captured(4).toInt();
    return match.captured(1).toInt() * 3600 + match.captured(2).toInt() * 60 +
           match.captured(3).toInt();
}

// The value after "label: " on its line of a pane's text.
QString lineValue(const QString& text, const QString& label)
{
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        if (line.startsWith(label + QStringLiteral(": ")))
            return line.mid(label.size() + 2);
    }
    return QStringLiteral("<no %1 line>").arg(label);
}

// Ten frames of 30 s each: the complete ones long done, the running ones started `startedAgo`
// seconds before this machine's now (negative: the farm's clock is ahead), the rest pending.
// Each frame ran on an instance of its own, with the frame's times.
std::shared_ptr<type::VornJob> jobFixture(int id, int complete, int running, int startedAgo)
{
    auto job = std::make_shared<type::VornJob>();
    job->numericId = id;
    job->name = QStringLiteral("readings");
    job->status = running > 0 ? QStringLiteral("running") : QStringLiteral("complete");
    job->range = kRange;
    job->todo = kFrames;
    job->todoTally.total = kFrames;
    job->todoTally.done = complete;
    job->todoTally.complete = complete;
    job->todoTally.running = running;
    job->todoTally.pending = kFrames - complete - running;
    // As the farm's own record has it until the window works one out.
    job->eta = QDateTime::currentDateTime().addSecs(3600);
    const QDateTime long_ago = QDateTime::currentDateTime().addDays(-1);
    const QDateTime runningSince = QDateTime::currentDateTime().addSecs(-startedAgo);
    for (int frame = 1; frame <= kFrames; ++frame) {
        type::VornWork work;
        work.id = frame;
        work.subId = frame;
        work.name = QString::number(frame);
        type::VornSubJob instance;
        instance.id = frame;
        if (frame <= complete) {
            work.status = instance.status = QStringLiteral("complete");
            work.done = work.complete = instance.done = instance.complete = true;
            work.timeStart = instance.timeStart = long_ago.addSecs(frame * 100);
            work.timeComplete = instance.timeComplete = work.timeStart.addSecs(kFrameSeconds);
        } else if (frame <= complete + running) {
            work.status = instance.status = QStringLiteral("running");
            work.timeStart = instance.timeStart = runningSince;
        } else {
            work.status = instance.status = QStringLiteral("pending");
        }
        job->agenda.append(work);
        job->subJobs.append(instance);
    }
    return job;
}

// The Elapsed cells (column 6 of both models) of the rows with that status.
QStringList elapsedCells(const QAbstractItemModel& model, int statusColumn, const QString& status)
{
    QStringList cells;
    for (int row = 0; row < model.rowCount(); ++row) {
        if (model.index(row, statusColumn).data().toString() == status)
            cells.append(model.index(row, 6).data().toString());
    }
    return cells;
}

} // namespace

class TestJobReadings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<vornfarm::Farm> m_farm;
    std::unique_ptr<ui::VornUIMainWindow> m_window;

    QString propertiesText() const
    {
        return m_window->findChild<QPlainTextEdit*>(QStringLiteral("jobPropertiesText"))
            ->toPlainText();
    }

    // The list's ETA cell of the job's row.
    QString listEta(int id) const
    {
        const auto model = m_window->mainListDock(true)->treeModel();
        const QList<QModelIndex> rows = model->indexesOfId(id);
        return rows.isEmpty()
                   ? QStringLiteral("<no row>")
                   : rows.first().siblingAtColumn(type::list::kJobEtaColumn).data().toString();
    }

    // What a click on the job's row does to its ETA cell.
    void clickEta(int id) const
    {
        const auto model = m_window->mainListDock(true)->treeModel();
        for (const QModelIndex& row : model->indexesOfId(id))
            ui::VornUIMainWindow::updateEtaCell(model,
                                                row.siblingAtColumn(type::list::kJobEtaColumn));
    }

private slots:
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_farm = startStandInFarm();
        QVERIFY(m_farm->isRunning());
        m_window = showMainWindow(QSize(1200, 800));
        QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    }

    void cleanupTestCase()
    {
        QThreadPool::globalInstance()->waitForDone();
        m_window.reset();
        python::PythonEnvironment::shutdown();
        m_farm->stop();
    }

    void listAndPanesReadAlike_data()
    {
        QTest::addColumn<int>("complete");
        QTest::addColumn<int>("running");
        QTest::addColumn<int>("startedAgo");
        QTest::addColumn<QString>("eta");
        QTest::addColumn<int>("elapsedAtLeast");
        QTest::addColumn<int>("elapsedAtMost");
        // 6 frames left, 2 at a time, 30 s each: 90 s.
        QTest::newRow("running") << 4 << 2 << 100 << "01:30" << 100 << 160;
        QTest::newRow("finished") << kFrames << 0 << 0 << "--" << 0 << 0;
        QTest::newRow("farm clock ahead") << 4 << 2 << -200 << "01:30" << 0 << 0;
    }

    void listAndPanesReadAlike()
    {
        QFETCH(int, complete);
        QFETCH(int, running);
        QFETCH(int, startedAgo);
        QFETCH(QString, eta);
        QFETCH(int, elapsedAtLeast);
        QFETCH(int, elapsedAtMost);
        static int nextId = 9000;
        const int id = ++nextId;
        const auto job = jobFixture(id, complete, running, startedAgo);
        ui::widget::CustomModelViewDock* jobs = m_window->mainListDock(true);
        jobs->updateItems({{id, ui::VornUIMainWindow::jobRow(job)}});
        QTRY_COMPARE_WITH_TIMEOUT(jobs->treeModel()->indexesOfId(id).size(), 1, 20000);

        // Picked before the job's average is known, then its panes are filled.
        clickEta(id);
        QSignalSpy texts(m_window.get(), &ui::VornUIMainWindow::vnjobsFinished);
        m_window->updateJobsTree(job);
        QTRY_VERIFY_WITH_TIMEOUT(!texts.isEmpty(), 20000);
        QTRY_COMPARE(propertiesText(), texts.last().at(0).toString());
        QCOMPARE(lineValue(propertiesText(), QStringLiteral("ETA")), eta);
        QCOMPARE(listEta(id), eta);
        // Picked again: the list works it out anew and still reads as the pane.
        clickEta(id);
        QCOMPARE(listEta(id), lineValue(propertiesText(), QStringLiteral("ETA")));
        QCOMPARE(lineValue(propertiesText(), QStringLiteral("Range")), kRange);

        // A frame's elapsed time and its instance's read alike, and never below 0.
        model::FrameModel frames;
        frames.update(job);
        model::InstanceModel instances;
        instances.update(job);
        for (const QString& status : {QStringLiteral("running"), QStringLiteral("complete")}) {
            const QStringList frameCells =
                elapsedCells(frames, model::FrameModel::kStatusColumn, status);
            const QStringList instanceCells =
                elapsedCells(instances, model::InstanceModel::kStatusColumn, status);
            QCOMPARE(frameCells.size(), status == QLatin1String("running") ? running : complete);
            QCOMPARE(instanceCells.size(), frameCells.size());
            for (int i = 0; i < frameCells.size(); ++i) {
                const int seconds = secondsOf(frameCells.at(i));
                QVERIFY2(seconds >= 0, qPrintable(frameCells.at(i)));
                QVERIFY2(qAbs(secondsOf(instanceCells.at(i)) - seconds) <= 1,
                         qPrintable(frameCells.at(i) + " / " + instanceCells.at(i)));
                if (status == QLatin1String("running")) {
                    QVERIFY2(seconds >= elapsedAtLeast && seconds <= elapsedAtMost,
                             qPrintable(frameCells.at(i)));
                } else {
                    QCOMPARE(frameCells.at(i), QStringLiteral("30s"));
                    QCOMPARE(seconds, kFrameSeconds);
                }
            }
        }
        jobs->removeItems({id});
    }

    // A job's range comes with the list's own fetch, as the live feed brings it too, and the
    // properties pane shows it.
    void farmRangeReachesThePane()
    {
        const python::Module main = util::mainPythonModule();
        QVERIFY(main.exec(
            QStringLiteral("import vn\nsubmitted = vn.submit({'name': 'ranged', 'range': '3-9x2', "
                           "'agenda': vn.genframes('3-9x2')})[0]['id']")));
        const int id = main.integer(QStringLiteral("submitted"));
        QVERIFY(id > 0);
        VnQuery query;
        for (const QString& field : listdata::jobQueryFields())
            query.fieldList().append(new VnField(VnString(field.toUtf8().constData())));
        query.filterList().append(new VnFilter(VnString("id"), VnString("="),
                                               VnString(QByteArray::number(id).constData())));
        util::VornJobVector answer;
        util::VnjobinfoCache::fetchJobsCached(std::move(query), answer, 0);
        QCOMPARE(answer.size(), 1);
        QCOMPARE(answer.first()->range, QStringLiteral("3-9x2"));
        QCOMPARE(lineValue(ui::VornUIMainWindow::jobInformationText(*answer.first()),
                           QStringLiteral("Range")),
                 QStringLiteral("3-9x2"));
    }
};

QTEST_MAIN(TestJobReadings)
#include "tst_jobreadings.moc"
