// The list docks collaborator on a plain main window against the stand-in farm: custom docks
// come and go with their Panels entries, the window's own wiring runs once per dock, and the
// feed reaches docks set up before it started as well as after.
#include "../vornfarm/ClientFixture.h"

#include "ListDockFixture.h"

#include "supervisor/proxy/VornSupervisorProxyClient.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/window/ListDocks.h"

#include <QMainWindow>
#include <QMenu>
#include <QSignalSpy>
#include <QtTest>

using listdocktest::holdsId;
using ui::widget::CustomModelViewDock;
using ui::window::ListDocks;

namespace {

constexpr int kWaitMs = 20000;

QStringList actionTexts(const QMenu& menu)
{
    QStringList texts;
    for (QAction* action : menu.actions())
        texts.append(action->text().trimmed());
    return texts;
}

} // namespace

class TestListDocks : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<vornfarm::Farm> m_farm;
    farmtest::LoopbackClient m_client;

    int submit(const char* name)
    {
        return farmtest::submit(quint16(m_farm->ports().supervisor), {farmtest::newJob(name)})
            .value(0);
    }

private slots:
    void initTestCase()
    {
        m_farm = farmtest::startFarm();
        QVERIFY(m_farm->isRunning());
        m_client.attach(*m_farm);
        ListDocks::setProxyPorts(quint16(m_farm->ports().proxy), quint16(m_farm->ports().recovery));
    }

    void cleanupTestCase() { m_farm.reset(); }

    void customDocksAndWiring()
    {
        QMainWindow window;
        QMenu panels;
        ListDocks docks(&window, &panels);
        QList<QPair<CustomModelViewDock*, bool>> wired;
        docks.setDockWiring([&wired](CustomModelViewDock* dock, bool jobs) {
            wired.append({dock, jobs});
        });
        QStringList answers{"mine", "mine", "other"};
        docks.setNamePrompt([&answers](const QString&, const QString&) {
            return answers.isEmpty() ? QString() : answers.takeFirst();
        });

        docks.promptCustomDock(true);  // mine
        docks.promptCustomDock(true);  // mine is taken, then other
        docks.promptCustomDock(false); // cancelled
        QCOMPARE(docks.customDocks().keys(), (QStringList{"Jobs (mine)", "Jobs (other)"}));
        QCOMPARE(wired.size(), 2);
        QCOMPARE(wired.first().first, docks.customDocks().value("Jobs (mine)").data());
        QVERIFY(wired.first().second);
        QCOMPARE(actionTexts(panels), (QStringList{"Jobs (mine)", "Jobs (other)"}));

        CustomModelViewDock* workers = docks.addCustomDock("Workers (w)", true, false);
        QCOMPARE(workers->kind(), QStringLiteral("worker"));
        QVERIFY(!wired.last().second);
        QCOMPARE(window.dockWidgetArea(workers), Qt::RightDockWidgetArea);
        // The same name again replaces the dock.
        QPointer<CustomModelViewDock> replaced = workers;
        CustomModelViewDock* again = docks.addCustomDock("Workers (w)", false, false);
        QVERIFY(again != workers);
        QTRY_VERIFY(replaced.isNull());
        QCOMPARE(actionTexts(panels).count("Workers (w)"), 1);

        // The dock's own remove button asks; the dock goes with its entry and its poll.
        QPointer<CustomModelViewDock> mine = docks.customDocks().value("Jobs (mine)");
        const auto poll = mine->pollState();
        emit mine->removeDockRequested(mine->name());
        QVERIFY(!docks.customDocks().contains("Jobs (mine)"));
        QVERIFY(!actionTexts(panels).contains("Jobs (mine)"));
        QTRY_VERIFY(mine.isNull());
        QVERIFY(!poll->running);
    }

    // Docks set up before the feed started follow it once it does, and so do later ones; each
    // gets a change once.
    void feedReachesEveryDock()
    {
        QMainWindow window;
        ListDocks docks(&window, nullptr);
        auto* before = new CustomModelViewDock(&window);
        docks.setupJobListDock(before, QStringLiteral("Jobs"));
        auto* workers = new CustomModelViewDock(&window);
        docks.setupWorkerListDock(workers, QStringLiteral("Workers"));
        QVERIFY(!docks.proxyClient());
        docks.startFeed();
        QVERIFY(docks.proxyClient());
        QSignalSpy connected(docks.proxyClient(), &proxy::VornSupervisorProxyClient::connected);
        QTRY_VERIFY_WITH_TIMEOUT(!connected.isEmpty(), kWaitMs);
        CustomModelViewDock* after =
            docks.addCustomDock(QStringLiteral("Jobs (later)"), true, true);

        const int id = submit("fed");
        QVERIFY(id > 0);
        QTRY_VERIFY_WITH_TIMEOUT(holdsId(before, id) && holdsId(after, id), kWaitMs);
        QVERIFY(!holdsId(workers, id));
        const auto rowsOf = [id](CustomModelViewDock* dock) {
            int rows = 0;
            for (const auto& item : dock->items())
                rows += item->data(0).toInt() == id;
            return rows;
        };
        QCOMPARE(rowsOf(before), 1);
        QCOMPARE(rowsOf(after), 1);
        docks.stopFeed();
    }
};

QTEST_MAIN(TestListDocks)
#include "tst_listdocks.moc"
