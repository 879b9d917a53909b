/*
 * Exercises Qt objects that cross between C++ and embedded Python: widgets wrapped for scripts, a
 * layout made by a script and handed to C++, and calls from a second thread. The tests share one
 * module, so the imports made at the start serve the later scripts. That module must be released
 * before Python is shut down.
 */
#include "PythonTestSupport.h"
#include "python/Module.h"
#include "python/PythonEnvironment.h"

#include <QLabel>
#include <QLayout>
#include <QPointer>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <thread>

// A widget class of the program: PySide2 has no binding for it.
class FancyLabel : public QLabel
{
    Q_OBJECT
};

class TestPythonQt : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void wrappedWidgetIsChangedFromPython();
    void deletedWidgetRaisesInPython();
    void pythonLayoutHandedToCppSurvivesRebinding();
    void qtModulesAreAliased();
    void interpreterIsDebiansWithoutSite();
    void workerThreadCallsWhileGuiThreadRunsPython();

private:
    python::Module m_module;
};

void TestPythonQt::initTestCase()
{
    python::PythonEnvironment::start();
    m_module = python::Module::create();
    // Later scripts use `shiboken2` and `QtWidgets` without importing them, as both names stay in
    // the shared module.
    QVERIFY(m_module.exec("import shiboken2\nfrom PythonQt import QtWidgets"));
}

void TestPythonQt::cleanupTestCase()
{
    // As a member, the module would otherwise live until the test object is destroyed, after
    // Python has ended.
    m_module = python::Module();
    python::PythonEnvironment::shutdown();
}

void TestPythonQt::wrappedWidgetIsChangedFromPython()
{
    // The QPointer turns null if anything deletes the label, which is how the check after the
    // garbage collection notices a deletion from Python.
    QPointer<FancyLabel> label = new FancyLabel;
    m_module.setVariable("label", QVariant::fromValue<QObject*>(label));
    QVERIFY(m_module.exec("label.setText('from Python')\n"
                          "kind = type(label).__name__\n"
                          "owned = shiboken2.ownedByPython(label)"));
    QCOMPARE(label->text(), QStringLiteral("from Python"));
    // FancyLabel has no binding, so Python sees the nearest base class that has one.
    QCOMPARE(m_module.text("kind"), QStringLiteral("QLabel"));
    QCOMPARE(m_module.boolean("owned"), false);

    // Dropping the Python side leaves the C++ widget alone.
    QVERIFY(m_module.exec("del label\nimport gc\ngc.collect()"));
    QVERIFY(!label.isNull());
    delete label;
}

void TestPythonQt::deletedWidgetRaisesInPython()
{
    auto* label = new QLabel("short-lived");
    m_module.setVariable("kept", QVariant::fromValue<QObject*>(label));
    // Deleted while Python still holds its wrapper in `kept`.
    delete label;

    CapturedOutput output;
    // The wrapper knows that its C++ object is gone: using it raises RuntimeError instead of
    // touching freed memory, and `kept` itself can still be examined.
    QVERIFY(!m_module.exec("kept.text()"));
    QVERIFY2(output.err().contains("RuntimeError"), qPrintable(output.err()));
    QVERIFY(m_module.exec("assert not shiboken2.isValid(kept)"));
}

void TestPythonQt::pythonLayoutHandedToCppSurvivesRebinding()
{
    auto host = std::make_unique<QWidget>();
    QVERIFY(m_module.exec("layout = QtWidgets.QVBoxLayout()\n"
                          "layout.addWidget(QtWidgets.QLabel('made in Python'))"));
    auto* layout = qobject_cast<QLayout*>(m_module.variable("layout").value<QObject*>());
    QVERIFY(layout);
    // Must come before Python drops its name for the layout. Otherwise the collection below could
    // delete a layout that the host is using.
    QVERIFY(python::takeOwnership(layout));
    host->setLayout(layout);

    QVERIFY(m_module.exec("layout = None\nimport gc\ngc.collect()"));
    QCOMPARE(host->layout(), layout);
    QCOMPARE(layout->count(), 1);
    // The label was made in Python too and is kept alive by the layout's C++ parent, not by a
    // Python name.
    auto* made = qobject_cast<QLabel*>(layout->itemAt(0)->widget());
    QVERIFY(made);
    QCOMPARE(made->text(), QStringLiteral("made in Python"));
    host.reset(); // C++ deletes what Python made: no double delete
    QVERIFY(m_module.exec("x = 1"));
}

void TestPythonQt::qtModulesAreAliased()
{
    // `is` checks for the very same module object; a second copy would have classes that differ
    // from PySide2's.
    QVERIFY(m_module.exec("import PythonQt, PythonQt.QtCore, PySide2.QtCore\n"
                          "from PythonQt.QtWidgets import QLabel\n"
                          "assert PythonQt.QtCore is PySide2.QtCore\n"
                          "assert PythonQt.QtCore.QDateTime.currentDateTime().isValid()\n"
                          "assert QtWidgets.QApplication.instance() is not None"));
}

void TestPythonQt::interpreterIsDebiansWithoutSite()
{
    // Whatever python3 comes first on PATH, scripts start Debian's (which has PySide2).
    QVERIFY(m_module.exec("import sys\n"
                          "assert sys.executable.startswith('/usr/bin/python3'), sys.executable\n"
                          "assert sys.flags.no_site and 'site' not in sys.modules\n"
                          "assert '' not in sys.path and sys.path.count(sys.path[-1]) == 1"));
}

void TestPythonQt::workerThreadCallsWhileGuiThreadRunsPython()
{
    // `count += 1` reads and then writes, so without the lock two threads could both read 5 and
    // both write 6, losing one step.
    QVERIFY(m_module.exec("import threading\n"
                          "count = 0\n"
                          "lock = threading.Lock()\n"
                          "def bump():\n"
                          "    global count\n"
                          "    with lock:\n"
                          "        count += 1\n"
                          "    return count\n"
                          "def shout():\n"
                          "    print('from the worker')"));
    const python::Object bump = m_module.object("bump");
    const python::Object shout = m_module.object("shout");

    QThread* guiThread = QThread::currentThread();
    std::atomic<bool> lineOnGuiThread{false};
    // With `this` as the receiver, a line emitted on another thread is queued for the GUI thread
    // and arrives once its event loop runs.
    auto connection = connect(python::PythonOutput::instance(), &python::PythonOutput::stdOutLine,
                              this, [&](const QString& line) {
                                  if (line == "from the worker")
                                      lineOnGuiThread = QThread::currentThread() == guiThread;
                              });

    std::atomic<int> failures{0};
    // QVERIFY in here would leave only the lambda, so failed calls are counted and compared after
    // the join.
    std::thread worker([&] {
        for (int i = 0; i < 200; ++i) {
            if (!python::call(bump).ok)
                ++failures;
        }
        python::call(shout);
    });
    for (int i = 0; i < 200; ++i)
        QVERIFY(m_module.exec("bump()"));
    // Both totals are final only after the join: 200 calls from each thread make 400.
    worker.join();

    QCOMPARE(failures.load(), 0);
    QCOMPARE(m_module.integer("count"), 400);
    // Processes events while it waits, which a queued line needs in order to arrive.
    QTRY_VERIFY(lineOnGuiThread.load());
    // The slot refers to local variables of this test, so it must not outlive them.
    disconnect(connection);
}

QTEST_MAIN(TestPythonQt)
#include "tst_pythonqt.moc"
