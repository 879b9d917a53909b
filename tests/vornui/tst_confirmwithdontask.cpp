// The confirmation box with its "don't show again" key, and the wait cursor guard.
#include "ui/util/ConfirmWithDontAsk.h"
#include "ui/util/WaitCursorGuard.h"

#include "config/InternalConfigManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

namespace {

const QString kKey = QStringLiteral("showDialog/VORNUI_KILL_JOB");

// Answers the next box: ticks its check box the given ways, then presses a button (or Escape).
// Records what the box showed.
class BoxAnswer : public QObject
{
public:
    BoxAnswer(QList<bool> ticks, QMessageBox::StandardButton button)
    {
        m_timer.setInterval(10);
        connect(&m_timer, &QTimer::timeout, this, [this, ticks, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || !box->isVisible())
                return;
            m_timer.stop();
            shown = true;
            title = box->windowTitle();
            text = box->text();
            informative = box->informativeText();
            for (QLabel* label : box->findChildren<QLabel*>())
                markupShown = markupShown || (label->textFormat() != Qt::PlainText &&
                                              Qt::mightBeRichText(label->text()));
            checkText = box->checkBox()->text();
            for (bool tick : ticks)
                box->checkBox()->setChecked(tick);
            if (button == QMessageBox::Escape)
                QTest::keyClick(box, Qt::Key_Escape);
            else
                box->button(button)->click();
        });
        m_timer.start();
    }

    bool shown = false;
    QString title;
    QString text;
    QString informative;
    QString checkText;
    bool markupShown = false;

private:
    QTimer m_timer;
};

QVariant storedValue()
{
    return config::InternalConfigManager::settings()->value(kKey);
}

} // namespace

class TestConfirmWithDontAsk : public QObject
{
    Q_OBJECT

    int m_runs = 0;

    void ask()
    {
        ui::util::confirmWithDontAsk(QStringLiteral("Kill jobs?"), QStringLiteral("Kill 2 jobs?"),
                                     QStringLiteral("They stop at once."), kKey,
                                     [this] { ++m_runs; });
    }

private slots:
    void init()
    {
        config::InternalConfigManager::settings()->remove(kKey);
        m_runs = 0;
    }

    void dontAskAgainIsStoredWhicheverAnswer()
    {
        {
            BoxAnswer answer({true}, QMessageBox::No);
            ask();
            QVERIFY(answer.shown);
            QCOMPARE(answer.title, QStringLiteral("Kill jobs?"));
            QCOMPARE(answer.text, QStringLiteral("Kill 2 jobs?"));
            QCOMPARE(answer.informative, QStringLiteral("They stop at once."));
            QCOMPARE(answer.checkText,
                     QStringLiteral("Don't show this message again (assume yes)"));
        }
        QCOMPARE(m_runs, 0);
        QCOMPARE(storedValue(), QVariant(false));
        // remembered: the action runs without a box
        BoxAnswer unexpected({}, QMessageBox::No);
        ask();
        QVERIFY(!unexpected.shown);
        QCOMPARE(m_runs, 1);
    }

    void answers_data()
    {
        QTest::addColumn<QList<bool>>("ticks");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("runs");
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("yes") << QList<bool>() << int(QMessageBox::Yes) << 1 << QVariant();
        QTest::newRow("no") << QList<bool>() << int(QMessageBox::No) << 0 << QVariant();
        QTest::newRow("closed") << QList<bool>() << int(QMessageBox::Escape) << 0 << QVariant();
        QTest::newRow("ticked and unticked")
            << QList<bool>({true, false}) << int(QMessageBox::Yes) << 1 << QVariant(true);
    }
    void answers()
    {
        QFETCH(QList<bool>, ticks);
        QFETCH(int, button);
        QFETCH(int, runs);
        QFETCH(QVariant, stored);
        {
            BoxAnswer answer(ticks, QMessageBox::StandardButton(button));
            ask();
            QVERIFY(answer.shown);
        }
        QCOMPARE(m_runs, runs);
        QCOMPARE(storedValue(), stored);
        // still asking
        BoxAnswer again({}, QMessageBox::No);
        ask();
        QVERIFY(again.shown);
    }

    // Job names in a question are text, not markup.
    void textsArePlain()
    {
        BoxAnswer answer({}, QMessageBox::No);
        ui::util::confirmWithDontAsk(QStringLiteral("Kill"), QStringLiteral("Kill <b>shot</b>?"),
                                     QStringLiteral("<i>render</i> stops"), kKey,
                                     [this] { ++m_runs; });
        QVERIFY(answer.shown);
        QCOMPARE(answer.text, QStringLiteral("Kill <b>shot</b>?"));
        QVERIFY(!answer.markupShown);
    }

    void storedTrueAsksAgain()
    {
        config::InternalConfigManager::settings()->setValue(kKey, true);
        BoxAnswer answer({}, QMessageBox::Yes);
        ask();
        QVERIFY(answer.shown);
        QCOMPARE(m_runs, 1);
    }

    void waitCursorGuardsNest()
    {
        QApplication::setOverrideCursor(Qt::CrossCursor); // somebody else's, kept
        {
            ui::util::WaitCursorGuard outer;
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            {
                ui::util::WaitCursorGuard inner;
                QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            }
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
        }
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::CrossCursor);
        QApplication::restoreOverrideCursor();
        QVERIFY(!QApplication::overrideCursor());
    }
};

int main(int argc, char** argv)
{
    // The settings store of this run lives in a folder of its own.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
    QApplication application(argc, argv);
    TestConfirmWithDontAsk test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_confirmwithdontask.moc"
