// The window's frame images against the stand-in farm's demo jobs: selecting a completed job
// fills the frame list's thumbnail column with its frames and the thumbnail wall grouped by
// output folder, and the preview dock's panel lives while the dock is shown.
#include "../tsm/StandInFarm.h"
#include "ScriptTestSupport.h"
#include "ShippedThemes.h"

#include "VnJob.h"
#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/InternalConfigManager.h"
#include "model/DataModelManager.h"
#include "model/FrameModel.h"
#include "model/FrameThumbnailDelegate.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "python/PythonEnvironment.h"
#include "ui/ThemeManager.h"
#include "ui/VornUIMainWindow.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/widget/PreviewWidget.h"
#include "ui/widget/Previewer.h"
#include "ui/widget/ThumbnailViewer.h"
#include "util/Constants.h"

#include <QDockWidget>
#include <QFileInfo>
#include <QGraphicsPixmapItem>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTreeView>
#include <QtTest>

#include <set>

using ui::VornUIMainWindow;

// The slots share one farm and one window and depend on their declaration order. The preview slot
// selects no job itself, so it runs after the slot that selects one.
class TestFrameImages : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;
    // Has to outlive the window, which is deleted before the farm is stopped.
    std::unique_ptr<vornfarm::Farm> m_farm;
    // Owned by this test and deleted by hand in cleanupTestCase(), because the window must go
    // before Python and the farm do.
    VornUIMainWindow* m_window = nullptr;

    // A complete demo job whose frames exist in more than one folder; 0 when there is none.
    int jobWithFramesInFolders(QStringList& paths)
    {
        // Held for the whole search, since the loop keeps references into the farm's job map.
        QReadLocker locker(&m_farm->model().lock());
        for (const auto& [id, job] : m_farm->model().jobs()) {
            if (!job.status().isComplete())
                continue;
            QStringList found;
            std::set<QString> folders;
            for (const VnWork* work : job.agenda()) {
                // A work item's result is turned into a comma-separated list of paths, so one item
                // can contribute several frames.
                const QString text = model::FrameModel::outputPathText(
                    QString::fromUtf8(work->result().constData()));
                for (const QString& path : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
                    // Each path is kept, but only files that exist count towards the folders. The
                    // returned list can therefore hold paths with no file behind them.
                    found << path;
                    if (QFileInfo::exists(path))
                        folders.insert(QFileInfo(path).path());
                }
            }
            // With a single folder, the grouping of the thumbnail wall would not be tested. The
            // caller's list is written only when a job qualifies.
            if (folders.size() > 1) {
                paths = found;
                return id;
            }
        }
        return 0;
    }

    // Looks a widget up by type and object name. The result is null when either doesn't match, so
    // a renamed widget shows up as a crash in the calling slot.
    template<typename T> T* child(const char* name) const
    {
        return m_window->findChild<T*>(QString::fromLatin1(name));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        // Set before the farm, the preferences and the window are started, so that they work with
        // the temporary folder.
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settings.path()));
        // The options are filled in before the farm starts: demo jobs, with their frames written
        // as PNG files that the window can load.
        m_farm = startStandInFarm([](vornfarm::Options& options) {
            options.seed = vornfarm::Options::Seed::Demo;
            options.frames = QStringLiteral("png");
        });
        QVERIFY(m_farm->isRunning());
        QVERIFY(m_farm->set("users." + util::currentUserName(), QString::number(0x7FFFFFFF)));
        python::PythonEnvironment::start();
        for (const ConfigDefinition* limit : {&UI_JOB_LIMIT_N_DAYS, &UI_JOB_LIMIT_N_JOBS})
            config::ConfigManager::get(*limit)->setValue(0, true);
        memoryPreference(VORN_IS_ADMIN, false);
        config::InternalConfigManager::setUseCentralizedPreferences(false);
        m_window = new VornUIMainWindow;
        m_window->construct();
        m_window->populateMainWindow();
        m_window->resize(1600, 1000);
        m_window->show();
        // The slots below grab pixels from the window, so it has to be on screen first.
        QVERIFY(QTest::qWaitForWindowExposed(m_window));
        // Showing a dock that shares a tab area can leave it behind its neighbour; raise() brings
        // it to the front so that its contents are laid out and painted.
        for (const char* name : {"thumbnailsDock", "framesDock"}) {
            child<QDockWidget>(name)->show();
            child<QDockWidget>(name)->raise();
        }
        // Starts hidden so that previewLivesWithItsDock() can watch the panel appear when the dock
        // is shown.
        child<QDockWidget>("previewDock")->hide();
    }

    void cleanupTestCase()
    {
        // Reverse order of the set-up: the window goes first, while Python and the farm it works
        // with are still running.
        delete m_window;
        python::PythonEnvironment::shutdown();
        m_farm->stop();
    }

    void selectedJobFillsThumbnails()
    {
        QStringList paths;
        const int id = jobWithFramesInFolders(paths);
        QVERIFY2(id > 0, "the demo has a complete job with frames in two folders");
        ui::widget::CustomModelViewDock* jobs = m_window->mainListDock(true);
        // Jobs reach the list while the event loop runs, so this polls for up to 60 seconds until
        // the job has exactly one row to select.
        QTRY_COMPARE_WITH_TIMEOUT(jobs->treeModel()->indexesOfId(id).size(), 1, 60000);
        jobs->selectById(id, QItemSelectionModel::ClearAndSelect, false);

        auto* frames = child<QTreeView>("framesTree");
        QTRY_VERIFY_WITH_TIMEOUT(frames->model()->rowCount() > 0, 30000);
        // The text of the first column is the frame's path, which is also the key for asking the
        // delegate for its thumbnail.
        const QString first = frames->model()->index(0, 0).data().toString();
        QVERIFY(QFileInfo::exists(first));
        auto* delegate =
            qobject_cast<model::FrameThumbnailDelegate*>(frames->itemDelegateForColumn(0));
        QVERIFY(delegate);
        // The frame itself, scaled to the row, not the black placeholder.
        QTRY_VERIFY_WITH_TIMEOUT(delegate->thumbnail(first).size() != QSize(56, 32) &&
                                     !delegate->thumbnail(first).isNull(),
                                 30000);
        // visualRect() is in viewport coordinates, so the viewport is grabbed below and not the
        // whole tree.
        const QRect cell = frames->visualRect(frames->model()->index(0, 0));
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                // The macro evaluates the lambda again at each poll, so each try looks at a new
                // grab. The sample lies 8 pixels in from the cell's left edge at mid-height,
                // inside the thumbnail.
                const QImage shot = frames->viewport()->grab().toImage();
                const QColor pixel(shot.pixel(cell.left() + 8, cell.center().y()));
                return pixel != QColor(Qt::black) && pixel.isValid();
            }(),
            30000);

        auto* viewer = child<ui::widget::ThumbnailViewer>("thumbnailViewer");
        QStringList folders;
        for (const QString& path : paths)
            folders << QFileInfo(path).path();
        // The viewer's folder list is compared element by element, so the expected one needs the
        // same form: each folder once, in sorted order.
        folders.removeDuplicates();
        folders.sort();
        QTRY_COMPARE_WITH_TIMEOUT(viewer->directories(), folders, 30000);
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                for (const QString& folder : folders) {
                    for (QGraphicsPixmapItem* item : viewer->pictures(folder)) {
                        // Null entries are passed over. A picture that exists but isn't in a scene
                        // yet means the wall is still filling, so the poll goes on.
                        if (item && !item->scene())
                            return false;
                    }
                }
                return true;
            }(),
            60000);
    }

    void previewLivesWithItsDock()
    {
        auto* dock = child<QDockWidget>("previewDock");
        dock->show();
        dock->raise();
        QTRY_VERIFY_WITH_TIMEOUT(m_window->findChild<ui::widget::PreviewWidget*>(), 30000);
        // QPointer turns null when the panel is destroyed, so the final check can poll it without
        // touching a deleted object.
        QPointer<ui::widget::PreviewWidget> panel =
            m_window->findChild<ui::widget::PreviewWidget*>();
        QTRY_VERIFY_WITH_TIMEOUT(panel->previewer()->frameCount() > 0, 30000);
        QCOMPARE(panel->previewer()->current(), 0);

        // Playing it, in each shipped theme. A theme applies only once registered: the test
        // has no start-up that reads the theme files.
        for (const QString& theme : {QStringLiteral("Dark"), QStringLiteral("Blue")}) {
            QVERIFY2(applyShippedTheme(theme), qPrintable(theme));
            QCOMPARE(ui::ThemeManager::instancePointer()->currentTheme(), theme);
            // A new spy for each theme starts the count at zero. Three changes show that playback
            // keeps going and doesn't just redraw one frame.
            QSignalSpy shown(panel->previewer(), &ui::widget::Previewer::frameChanged);
            panel->previewer()->setPlay(true);
            QTRY_VERIFY_WITH_TIMEOUT(shown.count() >= 3, 30000);
            panel->previewer()->stop();
            // Taken after stop(), one picture for each theme, such as frameimages-Dark.png. A
            // failed save fails the test.
            QVERIFY(m_window->grab().save(
                QStringLiteral("%1/frameimages-%2.png").arg(screenshotFolder(), theme)));
        }
        dock->hide();
        // Hiding the dock has to destroy the panel, not merely hide it; the deletion may come
        // through the event loop, hence the wait.
        QTRY_VERIFY_WITH_TIMEOUT(panel.isNull(), 30000);
    }
};

QTEST_MAIN(TestFrameImages)
#include "tst_frameimages.moc"
