// The shortcut recorder on a private X server: combinations typed as QTest's synthetic events
// and the same combinations pressed as real keys (xdotool through the X server) give the same
// texts and announcements.
#include "PrivateXServer.h"

#include "ui/widget/ShortcutRecorderWidget.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QtTest>

using ui::widget::ShortcutRecorderWidget;

namespace {

// Counts the key releases that reach a widget, so a test knows a real press has arrived.
class ReleaseCounter : public QObject
{
public:
    int releases = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::KeyRelease && !static_cast<QKeyEvent*>(event)->isAutoRepeat())
            ++releases;
        return false;
    }
};

} // namespace

Q_DECLARE_METATYPE(Qt::Key)
Q_DECLARE_METATYPE(Qt::KeyboardModifiers)

class TestShortcutRecorder : public QObject
{
    Q_OBJECT

    // Sends the combination as QTest's event or as real key presses, and waits until the real
    // key's release has reached the widget.
    static void press(ShortcutRecorderWidget& recorder, Qt::Key key,
                      Qt::KeyboardModifiers modifiers, const QString& xdotoolKeys, bool real)
    {
        if (!real) {
            QTest::keyClick(&recorder, key, modifiers);
            return;
        }
        ReleaseCounter counter;
        recorder.installEventFilter(&counter);
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), xdotoolKeys});
        QVERIFY(xdotool.waitForFinished(10000));
        QCOMPARE(xdotool.exitCode(), 0);
        // Every key of the combination is released, the modifiers included.
        const int keys = xdotoolKeys.count(QLatin1Char('+')) + 1;
        QTRY_COMPARE_WITH_TIMEOUT(counter.releases, keys, 10000);
        recorder.removeEventFilter(&counter);
    }

private slots:
    void recordsCombinationsOfTwoModifiers_data()
    {
        QTest::addColumn<bool>("real");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("recorded");
        const auto ctrlShift = Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier);
        const auto ctrlAlt = Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier);
        for (bool real : {false, true}) {
            const char* how = real ? "real" : "synthetic";
            QTest::addRow("%s ctrl+shift+j", how)
                << real << Qt::Key_J << ctrlShift << "ctrl+shift+j"
                << "SHIFT+CTRL+J";
            QTest::addRow("%s ctrl+alt+5", how) << real << Qt::Key_5 << ctrlAlt << "ctrl+alt+5"
                                                << "CTRL+ALT+5";
            QTest::addRow("%s ctrl+j", how)
                << real << Qt::Key_J << Qt::KeyboardModifiers(Qt::ControlModifier) << "ctrl+j"
                << QString();
            QTest::addRow("%s shift+j", how)
                << real << Qt::Key_J << Qt::KeyboardModifiers(Qt::ShiftModifier) << "shift+j"
                << QString();
            QTest::addRow("%s j", how)
                << real << Qt::Key_J << Qt::KeyboardModifiers() << "j" << QString();
            QTest::addRow("%s ctrl+shift+F5", how)
                << real << Qt::Key_F5 << ctrlShift << "ctrl+shift+F5" << QString();
        }
    }

    void recordsCombinationsOfTwoModifiers()
    {
        QFETCH(bool, real);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(QString, keys);
        QFETCH(QString, recorded);
        // The stored default is not in the recorder's form and shows as it is.
        ShortcutRecorderWidget recorder(2, QStringLiteral("CTRL+SHIFT+J"));
        QSignalSpy announced(&recorder, &ShortcutRecorderWidget::shortcutSet);
        recorder.show();
        recorder.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&recorder));
        recorder.setFocus();
        QTRY_VERIFY(recorder.hasFocus());

        press(recorder, key, modifiers, keys, real);
        if (recorded.isEmpty()) {
            // Typing never edits the field.
            QCOMPARE(recorder.text(), QStringLiteral("CTRL+SHIFT+J"));
            QCOMPARE(announced.count(), 0);
            QCOMPARE(recorder.shortcut(), QStringLiteral("CTRL+SHIFT+J"));
        } else {
            QCOMPARE(announced.count(), 1);
            QCOMPARE(announced.first().first().toString(), recorded);
            QCOMPARE(recorder.text(), recorded);
            QCOMPARE(recorder.shortcut(), recorded);
        }
    }

    // Holding the modifiers and pressing one letter after another announces each; the last
    // stays. A paste is undone by the next release.
    void lastCombinationStays()
    {
        ShortcutRecorderWidget recorder(2, QString());
        QSignalSpy announced(&recorder, &ShortcutRecorderWidget::shortcutSet);
        const auto held = Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier);
        QTest::keyPress(&recorder, Qt::Key_A, held);
        QTest::keyPress(&recorder, Qt::Key_B, held);
        QCOMPARE(announced.count(), 2);
        QCOMPARE(recorder.text(), QStringLiteral("SHIFT+CTRL+B"));
        recorder.setText(QStringLiteral("pasted"));
        QTest::keyRelease(&recorder, Qt::Key_B, Qt::NoModifier);
        QCOMPARE(recorder.text(), QStringLiteral("SHIFT+CTRL+B"));
    }
};

int main(int argc, char** argv)
{
    if (!privatex::startServer()) {
        std::fprintf(stderr, "cannot start Xvfb\n");
        privatex::stopServer();
        return 1;
    }
    int result = 0;
    {
        QApplication app(argc, argv);
        TestShortcutRecorder test;
        result = QTest::qExec(&test, argc, argv);
    }
    privatex::stopServer();
    return result;
}

#include "tst_shortcutrecorder.moc"
