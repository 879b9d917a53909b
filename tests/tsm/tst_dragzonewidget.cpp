/*
 * Exercises the drag zone from its empty state through file assignment to a real drag. Assigning
 * files decides whether the zone is enabled, and a mouse press on an enabled zone announces the
 * files and creates a QDrag as its child. The tests look for that child to read the drag's URLs
 * and actions, or to prove that no drag began.
 */
#include "ui/widget/DragZoneWidget.h"

#include <QDrag>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// The drag zone of the fatal-error dialog: enabled only with an existing first file, and a press
// starts the drag at once.
class TestDragZoneWidget : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;
    QString m_log;
    QString m_other;

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        m_log = m_folder.filePath("vornUI.log");
        m_other = m_folder.filePath("other.log");
        for (const QString& path : {m_log, m_other}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("line\n");
        }
    }

    void showsItsPictureDisabled()
    {
        ui::widget::DragZoneWidget zone;
        QVERIFY(!zone.pixmap(Qt::ReturnByValue).isNull());
        QVERIFY(!zone.isEnabled());
        QVERIFY(zone.files().isEmpty());
    }

    void enabledOnlyWithAnExistingFirstFile_data()
    {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("no files") << QStringList() << false;
        QTest::newRow("empty path") << QStringList({""}) << false;
        QTest::newRow("missing file") << QStringList({"/nonexistent/vornUI.log"}) << false;
        QTest::newRow("missing first") << QStringList({"/nonexistent/vornUI.log", "LOG"}) << false;
        QTest::newRow("existing file") << QStringList({"LOG"}) << true;
        QTest::newRow("existing first") << QStringList({"LOG", "/nonexistent/x.log"}) << true;
    }

    void enabledOnlyWithAnExistingFirstFile()
    {
        QFETCH(QStringList, files);
        QFETCH(bool, enabled);
        // Only the upper-case placeholder is replaced. The match is case-sensitive, so the ".log"
        // endings of the missing paths stay as they are.
        files.replaceInStrings("LOG", m_log);

        ui::widget::DragZoneWidget zone;
        // Enables the zone first, so the rows expecting false prove that the second call disables
        // it again and not merely that it started disabled.
        zone.setFiles({m_log});
        zone.setFiles(files);
        QCOMPARE(zone.isEnabled(), enabled);
        // The list is kept as given even when it leaves the zone disabled.
        QCOMPARE(zone.files(), files);
    }

    void pressStartsTheDragAtOnce()
    {
        ui::widget::DragZoneWidget zone;
        zone.setFiles({m_log, m_other});
        zone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&zone));
        QSignalSpy dragging(&zone, &ui::widget::DragZoneWidget::dragging);

        // Some platforms run the drag in a loop of its own until the pointer lets go: look at
        // the drag there and cancel it; others return at once, leaving it for deletion.
        QList<QUrl> urls;
        Qt::DropActions actions;
        Qt::DropAction defaultAction = Qt::IgnoreAction;
        bool dragSeen = false;
        // May run twice, from the timer and after the press. The flag keeps the first finding, so
        // a later call cannot overwrite it.
        const auto inspectDrag = [&] {
            auto* drag = zone.findChild<QDrag*>();
            if (dragSeen || !drag)
                return;
            dragSeen = true;
            urls = drag->mimeData()->urls();
            actions = drag->supportedActions();
            defaultAction = drag->defaultAction();
        };
        // The timer fires only once an event loop runs, which during the press means the drag's
        // own loop. Escape ends that loop so that mousePress can return.
        QTimer::singleShot(0, &zone, [&] {
            inspectDrag();
            QTest::keyClick(&zone, Qt::Key_Escape);
        });
        // The right button is used here and no movement follows: the press alone has to start the
        // drag.
        QTest::mousePress(&zone, Qt::RightButton, Qt::NoModifier, QPoint(10, 10));
        // Covers platforms where the press returned before the timer had a chance to fire.
        inspectDrag();

        QVERIFY(dragSeen);
        // The signal comes once per file, in list order.
        QCOMPARE(dragging.size(), 2);
        QCOMPARE(dragging.at(0).at(0).toString(), m_log);
        QCOMPARE(dragging.at(1).at(0).toString(), m_other);
        QCOMPARE(urls, QList<QUrl>({QUrl::fromLocalFile(m_log), QUrl::fromLocalFile(m_other)}));
        QCOMPARE(actions, Qt::DropActions(Qt::CopyAction));
        QCOMPARE(defaultAction, Qt::CopyAction);
    }

    void disabledZoneStartsNoDrag()
    {
        ui::widget::DragZoneWidget zone;
        zone.setFiles({"/nonexistent/vornUI.log"});
        zone.show();
        QVERIFY(QTest::qWaitForWindowExposed(&zone));
        QSignalSpy dragging(&zone, &ui::widget::DragZoneWidget::dragging);
        QTest::mousePress(&zone, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
        QCOMPARE(dragging.size(), 0);
        // The silent signal alone would not rule out a drag, so the child is checked as well.
        QVERIFY(zone.findChild<QDrag*>() == nullptr);
    }
};

QTEST_MAIN(TestDragZoneWidget)
#include "tst_dragzonewidget.moc"
