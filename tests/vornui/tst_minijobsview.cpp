// The mini jobs view against the stand-in farm's live feed: it copies the main job list and then
// follows the same feed as the main list, while hidden too.
#include "../vornfarm/ClientFixture.h"

#include "ListDockFixture.h"

#include "supervisor/proxy/VornSupervisorProxyClient.h"
#include "ui/MiniJobsView.h"
#include "ui/window/ListDocks.h"

#include <QSignalSpy>
#include <QtTest>

using listdocktest::holdsId;
using ui::widget::CustomModelViewDock;

namespace {

constexpr int kWaitMs = 20000;

} // namespace

class TestMiniJobsView : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<vornfarm::Farm> m_farm;
    farmtest::LoopbackClient m_client;

    int submit(const char* name)
    {
        const QList<int> ids =
            farmtest::submit(quint16(m_farm->ports().supervisor), {farmtest::newJob(name)});
        return ids.value(0);
    }

private slots:
    void initTestCase()
    {
        m_farm = farmtest::startFarm();
        QVERIFY(m_farm->isRunning());
        QVERIFY(m_farm->ports().proxy > 0);
        m_client.attach(*m_farm);
    }

    void cleanupTestCase() { m_farm.reset(); }

    void followsTheFeedBesideTheMainList()
    {
        const int first = submit("first");
        const int second = submit("second");
        QVERIFY(first > 0 && second > 0);

        // The window's main job list, as the mini view finds it.
        QWidget owner;
        auto* main = new CustomModelViewDock(&owner);
        main->setObjectName(QStringLiteral("MainCustomJobDock"));
        main->setup(QStringLiteral("Jobs"), QStringLiteral("job"), listdocktest::jobColumns(),
                    listdocktest::fetchFarmJobs, {});
        QTRY_COMPARE_WITH_TIMEOUT(main->items().size(), 2, kWaitMs);

        ui::MiniJobsView mini(&owner);
        mini.setup();
        CustomModelViewDock* dock = mini.jobDock();
        // Until it is first shown the mini list holds no copy of the farm's jobs.
        QVERIFY(dock->columnNames().isEmpty());
        mini.show();
        QCOMPARE(dock->columnNames(), listdocktest::jobColumns());
        QCOMPARE(dock->name(), QStringLiteral("MiniJobs"));
        QTRY_COMPARE_WITH_TIMEOUT(dock->items().size(), 2, kWaitMs);

        proxy::VornSupervisorProxyClient client(
            QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(m_farm->ports().proxy)), nullptr,
            quint16(m_farm->ports().recovery));
        QSignalSpy connected(&client, &proxy::VornSupervisorProxyClient::connected);
        ui::window::ListDocks::followFeed(&client, main, true);
        mini.follow(&client);
        QTRY_VERIFY_WITH_TIMEOUT(!connected.isEmpty(), kWaitMs);

        // Hidden again, the mini list still follows the farm.
        mini.hide();
        const int third = submit("third");
        QTRY_VERIFY_WITH_TIMEOUT(holdsId(dock, third) && holdsId(main, third), kWaitMs);

        VnCommand command = farmtest::commandOn({first});
        VnJobIdList removed;
        QVERIFY(vn_remove_jobs(command, removed));
        QCOMPARE(farmtest::idsOf(removed), QList<int>{first});
        QTRY_VERIFY_WITH_TIMEOUT(!holdsId(dock, first) && !holdsId(main, first), kWaitMs);
        QVERIFY(holdsId(dock, second) && holdsId(dock, third));
        client.stop();
    }
};

QTEST_MAIN(TestMiniJobsView)
#include "tst_minijobsview.moc"
