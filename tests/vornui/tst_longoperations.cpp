// Submitting, resubmitting and modifying a job of many frames against the stand-in farm: the
// window keeps answering while the farm works, shows that it works, refuses a second Submit
// meanwhile, and reports the outcome as it was.

#include "../tsm/StandInFarm.h"
#include "ArgumentFixture.h"
#include "PluginTestHost.h"

#include "plugin/Argument.h"
#include "plugin/PluginManager.h"
#include "plugin/pack/SubmissionPlugin.h"
#include "ui/SubmissionView.h"
#include "ui/util/LongOperation.h"
#include "ui/util/ModalDialogs.h"
#include "ui/widget/ModifyJobWidget.h"

#include "logging/LogManager.h"
#include "util/PythonModules.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <ctime>
#include <functional>

using plugin::pack::SubmissionPlugin;

namespace {

// Frames of the long job; VORN_LONG_FRAMES measures other sizes by hand.
int longFrames()
{
    bool ok = false;
    const int frames = qEnvironmentVariableIntValue("VORN_LONG_FRAMES", &ok);
    return ok && frames > 0 ? frames : 100001;
}

// The longest time the GUI thread went without turning its event loop, seen by a 20 ms timer,
// and a look at the window on every tick.
class HoldProbe : public QObject
{
public:
    explicit HoldProbe(std::function<void()> onTick = {})
        : m_onTick(std::move(onTick))
    {
        m_timer.setInterval(20);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            note();
            if (m_onTick)
                m_onTick();
        });
        m_clock.start();
        m_last = 0;
        m_timer.start();
    }
    qint64 stop()
    {
        m_timer.stop();
        note();
        return m_longest;
    }
    int ticks() const { return m_ticks; }

private:
    void note()
    {
        const qint64 now = m_clock.elapsed();
        m_longest = qMax(m_longest, now - m_last);
        m_last = now;
        ++m_ticks;
    }

    std::function<void()> m_onTick;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
    int m_ticks = 0;
};

// The progress window a long operation shows, if one is up.
QProgressDialog* shownProgress()
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* progress = qobject_cast<QProgressDialog*>(widget);
            progress && progress->isVisible())
            return progress;
    }
    return nullptr;
}

// Turns of the GUI thread's event loop made while it runs a job script (where the frame list
// is made), seen by a timer that fires on every turn.
class ScriptTurns : public QObject
{
public:
    ScriptTurns()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const python::Module main = util::mainPythonModule();
            main.exec("import sys as _sys\n"
                      "_f = _sys._getframe()\n"
                      "_in_script = False\n"
                      "while _f is not None:\n"
                      "    _in_script = _in_script or _f.f_code.co_filename == '<job script>'\n"
                      "    _f = _f.f_back\n"
                      "del _f\n");
            m_turns += main.boolean("_in_script") ? 1 : 0;
        });
        m_timer.start(0);
    }
    int stop()
    {
        m_timer.stop();
        return m_turns;
    }

private:
    QTimer m_timer;
    int m_turns = 0;
};

// A base field as the user sets it.
void setValue(const std::shared_ptr<SubmissionPlugin>& plugin, const QString& name,
              const QString& value)
{
    const auto argument = plugin->allPages().argument("Vorn Basics", name);
    QVERIFY2(argument, qPrintable(name));
    argument->setValueFromText(value, true);
    argument->updateValue();
}

// Whether a progress window was shown, however briefly: a fast farm may answer between two of
// the probe's ticks.
class ProgressWatch : public QObject
{
public:
    ProgressWatch() { qApp->installEventFilter(this); }
    ~ProgressWatch() override { qApp->removeEventFilter(this); }
    bool seen() const { return m_seen; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Show && qobject_cast<QProgressDialog*>(watched))
            m_seen = true;
        return false;
    }

private:
    bool m_seen = false;
};

// Generous for a loaded CI machine: what still holds the window is the job's Python steps (a
// few hundred ms at 100 001 frames); without the mend the hold is the whole farm exchange.
constexpr qint64 MAX_HOLD_MS = 1500;

} // namespace

class TestLongOperations : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();
    void submitKeepsAnswering_data();
    void submitKeepsAnswering();
    void failedLongSubmitIsReported();
    void resubmitKeepsAnswering();
    void modifyKeepsAnswering();
    void longValueIsFreedInSlices();

private:
    int submitLongJob(const QString& name, int frames);
    std::shared_ptr<SubmissionPlugin> shipped(const QString& file);
    int jobsNamed(const QString& name);

    QTemporaryDir m_appDir;
    QTemporaryDir m_settings;
    FakeHost m_host;
    std::unique_ptr<vornfarm::Farm> m_farm;
    QList<ui::util::MessageRequest> m_messages;
    std::unique_ptr<ui::util::ScopedModalAnswers> m_answers;
};

void TestLongOperations::initTestCase()
{
    qputenv("TZ", "UTC");
    tzset();
    m_farm = startStandInFarm([](vornfarm::Options& options) { options.frames = "off"; });
    QVERIFY(m_farm->isRunning());
    QVERIFY(useShippedPluginFolders(m_appDir));
    util::setSupervisorAddressSource([] { return QStringLiteral("127.0.0.1"); });
    startLocalFormProcess(m_settings);
    plugin::PluginManager::setMainWindow(&m_host);
    plugin::PluginManager::initPluginTypes();
    plugin::PluginManager::readSubmissionPlugins(qEnvironmentVariable("VORNUI_RESOURCES") +
                                                 "/plugins/submission");
    m_answers = std::make_unique<ui::util::ScopedModalAnswers>(
        [this](const ui::util::MessageRequest& request) {
            m_messages.append(request);
            return QMessageBox::Ok;
        });
}

void TestLongOperations::cleanupTestCase()
{
    plugin::PluginManager::getPlugins("menu", "submission").clear();
    m_answers.reset();
    m_farm->stop();
}

void TestLongOperations::cleanup()
{
    m_messages.clear();
}

std::shared_ptr<SubmissionPlugin> TestLongOperations::shipped(const QString& file)
{
    return std::make_shared<SubmissionPlugin>(qEnvironmentVariable("VORNUI_RESOURCES") +
                                              "/plugins/submission/" + file + ".py");
}

int TestLongOperations::jobsNamed(const QString& name)
{
    const python::Module main = util::mainPythonModule();
    main.setVariable("_name", name);
    if (!main.exec("import vn\n"
                   "_ids = [j['id'] for j in vn.jobinfo(id=list(range(1, 1000)))\n"
                   "        if j['name'] == _name]\n"))
        return -1;
    return main.variable("_ids").toList().size();
}

// A Command Line job of `frames` frames put on the farm directly; its id.
int TestLongOperations::submitLongJob(const QString& name, int frames)
{
    const python::Module main = util::mainPythonModule();
    main.setVariable("_name", name);
    main.setVariable("_frames", frames);
    if (!main.exec("import vn\n"
                   "_range = '1-%d' % _frames\n"
                   "_id = vn.submit({'name': _name, 'priority': 10, 'range': _range,\n"
                   "    'agenda': vn.genframes(_range),\n"
                   "    'package': {'submitType': 'cmdline', 'simpleCmdType': 'Command Line',\n"
                   "                'range': _range, 'cmdline_command': 'echo x'}})[0]['id']\n"))
        return 0;
    return main.integer("_id");
}

void TestLongOperations::submitKeepsAnswering_data()
{
    QTest::addColumn<QString>("file");
    // Blender's pre_submit hook gets the whole job and gives it back.
    QTest::newRow("blender") << "blender";
    QTest::newRow("command line") << "cmdline";
}

void TestLongOperations::submitKeepsAnswering()
{
    QFETCH(QString, file);
    const int frames = longFrames();
    auto plugin = shipped(file);
    QVERIFY(plugin->isValid());
    plugin->run(QVariant());
    QPointer<ui::SubmissionView> form = plugin->submissionView();
    QVERIFY(form && form->isVisible());
    const QString name = "long submit " + file;
    setValue(plugin, "Job Name", name);
    setValue(plugin, "Range", QStringLiteral("1-%1").arg(frames));
    auto* submitButton = form->findChild<QPushButton*>("submitButton");
    QVERIFY(submitButton);
    QVERIFY2(submitButton->isEnabled(), qPrintable(submitButton->toolTip()));

    QStringList progressTexts;
    bool buttonOffWhileBusy = true;
    bool triedAgain = false;
    ScriptTurns turns;
    // Looked at on every turn of the event loop: a fast farm takes the job between two of the
    // probe's ticks.
    QTimer everyTurn;
    connect(&everyTurn, &QTimer::timeout, this, [&] {
        QProgressDialog* progress = shownProgress();
        if (!progress)
            return;
        if (!progressTexts.contains(progress->labelText()))
            progressTexts << progress->labelText();
        buttonOffWhileBusy &= !submitButton->isEnabled();
        // A click that reaches the form anyway starts nothing.
        if (!triedAgain) {
            triedAgain = true;
            form->submit();
        }
    });
    everyTurn.start(0);
    HoldProbe probe([] {});
    QElapsedTimer clock;
    clock.start();
    form->submit();
    const qint64 hold = probe.stop();
    everyTurn.stop();
    const int scriptTurns = turns.stop();
    qInfo("%s, %d frames: submit took %lld ms, longest hold %lld ms over %d ticks (%d turns in "
          "the job script)",
          qPrintable(file), frames, clock.elapsed(), hold, probe.ticks(), scriptTurns);

    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().text.startsWith("Submitted job: "),
             qPrintable(m_messages.first().title + ": " + m_messages.first().text));
    QVERIFY(form.isNull() || !form->isVisible());
    QVERIFY2(!progressTexts.isEmpty(), "no progress was shown while the job was submitted");
    // The event loop turned while the farm took the job.
    QVERIFY2(progressTexts.contains("Sending the job to the supervisor..."),
             qPrintable(progressTexts.join(", ")));
    QVERIFY(triedAgain);
    QVERIFY(buttonOffWhileBusy);
    // The frame list is made a slice at a time, the window answering between slices.
    QVERIFY(scriptTurns > 0);
    QVERIFY(!shownProgress());
    QCOMPARE(jobsNamed(name), 1);
    const python::Module module = plugin->module();
    QVERIFY(module.exec("info = vn.jobinfo(id=result[0]['id'])[0]\n"
                        "todo = info['todo']\n"));
    QCOMPARE(module.integer("todo"), frames);
    QVERIFY2(hold < MAX_HOLD_MS, qPrintable(QStringLiteral("held %1 ms").arg(hold)));
}

// The farm gone while a long job is sent: the failure is reported and the form stays open.
void TestLongOperations::failedLongSubmitIsReported()
{
    auto plugin = shipped("cmdline");
    QVERIFY(plugin->isValid());
    plugin->run(QVariant());
    QPointer<ui::SubmissionView> form = plugin->submissionView();
    QVERIFY(form);
    setValue(plugin, "Job Name", "unsent");
    setValue(plugin, "Range", QStringLiteral("1-%1").arg(longFrames()));
    // The farm listens on 127.0.0.1 only: at its port on 127.0.0.2 nobody answers.
    QVERIFY(plugin->module().exec("vn.setsupervisor('127.0.0.2')"));
    form->submit();
    QVERIFY(plugin->module().exec("vn.setsupervisor('')"));
    QCOMPARE(m_messages.size(), 1);
    QCOMPARE(m_messages.first().title, QStringLiteral("Job submission failed"));
    QVERIFY2(m_messages.first().text.contains("unable to contact supervisor"),
             qPrintable(m_messages.first().text));
    QVERIFY(form && form->isVisible());
    QVERIFY(!shownProgress());
    QCOMPARE(jobsNamed("unsent"), 0);
    form->close();
}

// What VornUI().openSubmit(id) does: the farm's job found, its form opened, submitted again.
void TestLongOperations::resubmitKeepsAnswering()
{
    const int frames = longFrames();
    const int id = submitLongJob("long resubmit", frames);
    QVERIFY(id > 0);
    ProgressWatch progress;
    ScriptTurns turns;
    HoldProbe probe([] {});
    QElapsedTimer clock;
    clock.start();
    const auto plugin = SubmissionPlugin::findPluginForJob(unsigned(id), false);
    QVERIFY(plugin);
    plugin->run(QVariant());
    const qint64 openMs = clock.elapsed();
    QPointer<ui::SubmissionView> form = plugin->submissionView();
    QVERIFY(form && form->isVisible());
    QCOMPARE(plugin->basePages().valueText("Vorn Basics", "Range"),
             QStringLiteral("1-%1").arg(frames));
    form->submit();
    const qint64 hold = probe.stop();
    const int scriptTurns = turns.stop();
    qInfo("%d frames: resubmission opened in %lld ms, submitted in %lld ms, longest hold %lld ms "
          "(%d turns in the job script)",
          frames, openMs, clock.elapsed(), hold, scriptTurns);
    QCOMPARE(m_messages.size(), 1);
    QVERIFY2(m_messages.first().text.startsWith("Submitted job: "),
             qPrintable(m_messages.first().title + ": " + m_messages.first().text));
    QCOMPARE(jobsNamed("long resubmit"), 2);
    QVERIFY(progress.seen());
    QVERIFY(scriptTurns > 0);
    QVERIFY2(hold < MAX_HOLD_MS, qPrintable(QStringLiteral("held %1 ms").arg(hold)));
}

void TestLongOperations::modifyKeepsAnswering()
{
    const int frames = longFrames();
    const int id = submitLongJob("long modify", frames);
    QVERIFY(id > 0);
    ui::widget::ModifyJobWidget widget({QString::number(id)});
    ProgressWatch progress;
    bool pressed = false;
    HoldProbe probe([&] {
        if (pressed || !widget.plugin())
            return;
        ui::SubmissionView* form = widget.plugin()->submissionView();
        if (!form || !form->isVisible() || QApplication::activeModalWidget() != form)
            return;
        pressed = true;
        const auto priority = widget.plugin()->allPages().argument("Vorn Basics", "Priority");
        priority->setValueFromText("77", true);
        priority->updateValue();
        // Pressed from an event of its own: the probe's ticks go on meanwhile.
        QTimer::singleShot(0, form, [form] { form->submit(); });
    });
    QElapsedTimer clock;
    clock.start();
    widget.startModification();
    const qint64 hold = probe.stop();
    qInfo("%d frames: modify took %lld ms, longest hold %lld ms", frames, clock.elapsed(), hold);
    QVERIFY(pressed);
    QVERIFY2(m_messages.isEmpty(), qPrintable(m_messages.value(0).text));
    const python::Module main = util::mainPythonModule();
    main.setVariable("_id", id);
    QVERIFY(main.exec("_priority = vn.jobinfo(id=_id)[0]['priority']\n"));
    QCOMPARE(main.integer("_priority"), 77);
    QVERIFY(progress.seen());
    QVERIFY2(hold < MAX_HOLD_MS, qPrintable(QStringLiteral("held %1 ms").arg(hold)));
}

// A converted job's long list is freed with the window answering between slices; a list
// someone else still holds stays whole.
void TestLongOperations::longValueIsFreedInSlices()
{
    QVariantList shared;
    QVariantList own;
    for (int i = 1; i <= 100001; ++i) {
        shared << QString::number(i);
        own << QString::number(i);
    }
    const QVariantList kept = shared;
    QVariantMap job{{"name", "long"}, {"agenda", shared}, {"frames", own}};
    shared.clear();
    own.clear();
    QVariant value(job);
    job.clear();
    int turns = 0;
    QTimer everyTurn;
    connect(&everyTurn, &QTimer::timeout, this, [&turns] { ++turns; });
    {
        ui::util::LongOperation operation(nullptr, "Freeing");
        everyTurn.start(0);
        ui::util::LongOperation::release(value);
        everyTurn.stop();
    }
    QVERIFY(!value.isValid());
    // Only the list nobody else holds is freed here, in slices.
    QVERIFY2(turns > 0, qPrintable(QString::number(turns)));
    QCOMPARE(kept.size(), 100001);
    QCOMPARE(kept.last().toString(), QStringLiteral("100001"));
}

QTEST_MAIN(TestLongOperations)
#include "tst_longoperations.moc"
