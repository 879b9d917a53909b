/*
 * Runs tests against one embedded Python interpreter, started on a temporary application directory
 * before the first test and shut down after the last. A test runs script text in a module, then
 * either reads variables back into Qt types or relies on a Python `assert`, whose failure makes
 * exec return false. The `__main__` module is shared by the tests, so a name stored there is still
 * present in later ones; tests that need a clean namespace make a module of their own. Failure
 * text is read from captured stderr and from loggers added to the log manager.
 */
#include "PythonTestSupport.h"
#include "python/Module.h"
#include "python/PythonEnvironment.h"
#include "util/PythonModules.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include "RecordingLogger.h"
#include "logging/LogManager.h"
#include "util/Constants.h"

#include <QtTest>

#include <pwd.h>
#include <unistd.h>

// Qt Test runs the private slots in the order of their declaration, initTestCase first and
// cleanupTestCase last. A slot whose name ends in _data fills the table for the slot it is named
// after, which then runs once for each row.
class TestPythonModule : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void mainModuleIsSetUpOnce();
    void setUpPassesValuesAsData();
    void failingSetUpStepDoesNotStopTheNext();
    void sysPathHasNoDuplicatesInOrder();
    void freshModulesDoNotShareNames();
    void releasedModuleLeavesSysModules();
    void execReportsFailures_data();
    void execReportsFailures();
    void codingDeclarationDoesNotDecodeAgain();
    void variablesReadAsEmptyWhenMissing();
    void lookupByKeyOrAttribute();
    void callReportsResultAndFailure();
    void literalReadsBackAsTheText();
    void pluginsRunInPathOrder();
    void userNameIsTheAccount();

private:
    void writeFile(const QString& relativePath, const QByteArray& content);

    QTemporaryDir m_appDir;
    // Pasted into quoted Python source, this text would close the string and the call, set
    // `injected` and comment out the rest. It must arrive as plain data instead.
    const QString m_supervisor = QStringLiteral("127.0.0.1:7001'); injected = True #");
};

// Writes a file below the application directory and makes its parent directories first. The local
// QFile closes on return, so the content is on disk before a plugin run reads it. A failed QVERIFY
// marks the test as failed but returns only from this helper.
void TestPythonModule::writeFile(const QString& relativePath, const QByteArray& content)
{
    const QString path = m_appDir.filePath(relativePath);
    QVERIFY(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
}

void TestPythonModule::initTestCase()
{
    QVERIFY(m_appDir.isValid());
    // The directory and the address source are in place before Python starts and the first module
    // is set up, because later tests compare the script's working directory and `vn.supervisor`
    // with them.
    util::setApplicationDirectory(m_appDir.path());
    util::setSupervisorAddressSource([this] { return m_supervisor; });
    python::PythonEnvironment::start();
    QVERIFY(python::PythonEnvironment::isRunning());
}

void TestPythonModule::cleanupTestCase()
{
    // The tests keep their modules in local variables, so none of them is still held when Python
    // ends here.
    python::PythonEnvironment::shutdown();
    QVERIFY(!python::PythonEnvironment::isRunning());
}

// Leaves a mark on the `vornui` object through one handle and looks for it through a second one
// from mainPythonModule().
void TestPythonModule::mainModuleIsSetUpOnce()
{
    python::Module main = util::mainPythonModule();
    QCOMPARE(main.name(), QStringLiteral("__main__"));
    QVERIFY(main.exec("vornui.mark = 'first'"));
    // A second set-up would have replaced `vornui`.
    QVERIFY(util::mainPythonModule().exec("assert vornui.mark == 'first'"));
}

void TestPythonModule::setUpPassesValuesAsData()
{
    python::Module main = util::mainPythonModule();
    // The script uses `os` without importing it, so it also relies on the names that the set-up
    // puts into the module.
    QVERIFY(main.exec("import vn\n"
                      "supervisor = vn.supervisor\n"
                      "cwd = os.getcwd()\n"
                      "assert isinstance(vornui, VornUI)\n"
                      "for part in (vornui.menus, vornui.plugins, vornui.global_parameters):\n"
                      "    assert isinstance(part, VornUI)\n"
                      "assert 'pprint' in globals() and 'collections' in globals()\n"
                      "assert 'VornUIError' in globals()  # from PythonQt.tsm import *\n"));
    QCOMPARE(main.text("supervisor"), m_supervisor);
    QVERIFY(main.variable("injected").isNull());
    // os.getcwd() gives a path with symbolic links resolved, while the temporary directory may be
    // named through a link, so both sides are made canonical before they are compared.
    QCOMPARE(QFileInfo(main.text("cwd")).canonicalFilePath(),
             QFileInfo(m_appDir.path()).canonicalFilePath());
}

void TestPythonModule::failingSetUpStepDoesNotStopTheNext()
{
    python::Module main = util::mainPythonModule();
    // A None entry in sys.modules makes Python refuse the import, so the set-up step for vnUtils
    // must fail. The pop has no default: it raises KeyError, and the test stops here, unless
    // vnUtils was imported earlier.
    QVERIFY(main.exec("saved_vn_utils = sys.modules.pop('vnUtils')\n"
                      "sys.modules['vnUtils'] = None"));
    CapturedOutput output;
    python::Module module = util::createPythonModule();
    // The real module goes back before the checks, since a failing check leaves the test at once
    // and later tests share this interpreter.
    QVERIFY(main.exec("sys.modules['vnUtils'] = saved_vn_utils"));

    QVERIFY2(output.err().contains("vnUtils"), qPrintable(output.err()));
    QVERIFY(output.err().contains("<module set-up>"));
    // The failed step leaves no name behind, while `vn` and `vornui` from the other steps are
    // usable.
    QVERIFY(module.variable("vnUtils").isNull());
    QVERIFY(module.exec("assert vn.supervisor is not None and isinstance(vornui.menus, VornUI)"));
}

void TestPythonModule::sysPathHasNoDuplicatesInOrder()
{
    // Three module set-ups share one sys.path; a set-up that added its directories blindly would
    // list them again.
    util::mainPythonModule();
    python::Module first = util::createPythonModule();
    python::Module second = util::createPythonModule();
    QVERIFY(second.exec("paths = list(sys.path)"));
    QStringList paths = second.stringList("paths");

    const QString dir = m_appDir.path();
    const QStringList expected = {dir,
                                  dir + "/plugins/submission",
                                  dir + "/plugins/python",
                                  dir + "/plugins/support",
                                  dir + "/plugins/appui",
                                  "/usr/local/tsm/vorn/api/python"};
    // Starting at -1 lets the first directory be found at index 0. A missing directory also gives
    // -1, which is never greater than `previous`, so this one comparison checks both presence and
    // order. Other entries may stand in between.
    int previous = -1;
    for (const QString& path : expected) {
        const int index = paths.indexOf(path);
        QVERIFY2(index > previous, qPrintable(path));
        previous = index;
    }
    // removeDuplicates() returns how many entries it dropped, so 0 means that each path was listed
    // once.
    QCOMPARE(paths.removeDuplicates(), 0);
}

void TestPythonModule::freshModulesDoNotShareNames()
{
    python::Module first = util::createPythonModule();
    python::Module second = util::createPythonModule();
    QVERIFY(first.name() != second.name());
    QVERIFY(first.exec("x = 1"));
    // Read before the second module sets its own `x`, as a shared namespace would show the 1 here.
    QVERIFY(second.variable("x").isNull());
    QVERIFY(second.exec("x = 2"));
    QCOMPARE(first.integer("x"), 1);
    QCOMPARE(second.integer("x"), 2);
    QVERIFY(util::mainPythonModule().variable("x").isNull());
}

void TestPythonModule::releasedModuleLeavesSysModules()
{
    python::Module main = util::mainPythonModule();
    QString name;
    {
        python::Module module = python::Module::create();
        name = module.name();
        python::Module copy = module;
        // `copy` now holds the module alone, so the name must still be registered. The end of the
        // block destroys that last handle, and with it the entry in sys.modules.
        module = python::Module();
        main.setVariable("name", name);
        QVERIFY(main.exec("assert name in sys.modules"));
    }
    QVERIFY(main.exec("assert name not in sys.modules"));
}

void TestPythonModule::execReportsFailures_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("error");

    QTest::newRow("plain statement") << "x = 1" << true << "";
    QTest::newRow("exception") << "1 / 0" << false << "ZeroDivisionError";
    QTest::newRow("syntax error") << "def (" << false << "SyntaxError";
    // Output on stderr is not a failure by itself: exec still returns true here and for the
    // warning below.
    QTest::newRow("printing to stderr")
        << "import sys\nsys.stderr.write('note\\n')" << true << "note";
    QTest::newRow("warning") << "import warnings\nwarnings.warn('careful')" << true << "careful";
    // SystemExit must not end the test process. It is reported on stderr and exec returns false.
    QTest::newRow("sys.exit") << "import sys\nsys.exit(3)" << false << "SystemExit ignored";
}

void TestPythonModule::execReportsFailures()
{
    QFETCH(QString, script);
    QFETCH(bool, ok);
    QFETCH(QString, error);

    python::Module module = python::Module::create();
    // A new logger for each row holds no lines from earlier rows.
    auto warnings = std::make_shared<RecordingLogger>();
    logging::LogManager::addLogger(LOG_LEVEL_WARNING, warnings);
    CapturedOutput output;
    QCOMPARE(module.exec(script, "/plugins/sample.py"), ok);
    // Any text contains the empty string, so this check says nothing for the plain statement; the
    // test for empty output further down covers that row.
    QVERIFY2(output.err().contains(error), qPrintable(output.err()));
    // The program's log has every line Python wrote to stderr, in order: whoever reads only
    // the log sees the traceback too.
    QStringList logged;
    for (const RecordingLogger::Entry& entry : warnings->entries()) {
        QCOMPARE(entry.sourceFile, QStringLiteral("python"));
        // Entries come without their line break. With it put back, the joined entries must equal
        // the captured stderr exactly.
        logged << entry.message + '\n';
    }
    QCOMPARE(logged.join(QString()), output.err());
    if (script == "1 / 0")
        QCOMPARE(logged, QStringList({"Traceback (most recent call last):\n",
                                      "  File \"/plugins/sample.py\", line 1, in <module>\n",
                                      "ZeroDivisionError: division by zero\n"}));
    // Exceptions and syntax errors must name the script they came from; the SystemExit message is
    // exempt.
    if (!ok && error != "SystemExit ignored")
        QVERIFY2(output.err().contains("/plugins/sample.py"), qPrintable(output.err()));
    if (error.isEmpty())
        QCOMPARE(output.err(), QString());
    // The program is still here, and so is Python.
    QVERIFY(module.exec("y = 2"));
}

void TestPythonModule::codingDeclarationDoesNotDecodeAgain()
{
    python::Module module = python::Module::create();
    // The text is already decoded when exec gets it. If the declaration were obeyed for its UTF-8
    // bytes, the two bytes of "ü" would come back as two Latin-1 characters.
    QVERIFY(module.exec(QString::fromUtf8("# -*- coding: latin-1 -*-\ntext = 'Grüße'")));
    QCOMPARE(module.text("text"), QString::fromUtf8("Grüße"));
}

void TestPythonModule::variablesReadAsEmptyWhenMissing()
{
    python::Module module = python::Module::create();
    // The map arrives as a Python dict with its value types kept: 41 is a number there, so adding
    // 1 gives 42.
    module.setVariable("job", QVariantMap{{"id", 41}, {"name", "shot"}});
    QVERIFY(module.exec("next_id = job['id'] + 1\nlabel = job['name'].upper()"));
    QCOMPARE(module.integer("next_id"), 42);
    QCOMPARE(module.text("label"), QStringLiteral("SHOT"));

    // A missing name gives the empty value of the type asked for, so a caller that must tell it
    // from a stored 0 or false has to test variable() or object() for null.
    QCOMPARE(module.text("missing"), QString());
    QCOMPARE(module.boolean("missing"), false);
    QCOMPARE(module.integer("missing"), 0);
    QVERIFY(module.stringList("missing").isEmpty());
    QVERIFY(module.map("missing").isEmpty());
    QVERIFY(module.object("missing").isNull());

    // Missing and not-set are the same: a null module reads empty too.
    python::Module none;
    QVERIFY(!none.exec("x = 1"));
    QCOMPARE(none.text("x"), QString());
}

void TestPythonModule::lookupByKeyOrAttribute()
{
    python::Module module = python::Module::create();
    QVERIFY(module.exec("settings = {'k': 1}\n"
                        "class Plugin:\n"
                        "    name = 'render'\n"
                        "plugin = Plugin()"));
    const python::Object settings = module.object("settings");
    const python::Object plugin = module.object("plugin");
    QCOMPARE(python::lookup(settings, "k").toVariant(), QVariant(1));
    // A dict is read by key only: its methods are not names of it.
    QVERIFY(python::lookup(settings, "keys").isNull());
    QCOMPARE(python::lookup(plugin, "name").toVariant(), QVariant("render"));
    QVERIFY(python::lookup(plugin, "missing").isNull());
}

void TestPythonModule::callReportsResultAndFailure()
{
    python::Module module = python::Module::create();
    QVERIFY(module.exec("def add(a, b):\n    return a + b\n"
                        "def broken():\n    raise ValueError('no luck')"));
    // The arguments reach Python as numbers, so 2 and 40 add up to 42.
    const python::CallResult sum = python::call(module.object("add"), {2, 40});
    QVERIFY(sum.ok);
    QCOMPARE(sum.value, QVariant(42));

    CapturedOutput output;
    // The Python exception does not reach C++ as one: `ok` is false, the value is invalid and the
    // traceback goes to stderr.
    const python::CallResult failed = python::call(module.object("broken"));
    QVERIFY(!failed.ok);
    QVERIFY(!failed.value.isValid());
    QVERIFY(output.err().contains("ValueError: no luck"));
}

void TestPythonModule::literalReadsBackAsTheText()
{
    python::Module module = python::Module::create();
    // Holds both kinds of quote, a backslash before an n, a real line break, a non-ASCII letter
    // and an ending that would assign `x` if the literal closed too early.
    const QString nasty = QString::fromUtf8("it's \"C:\\new\" \n é'); x = 1 #");
    QVERIFY(module.exec("value = " + python::literal(nasty)));
    QCOMPARE(module.text("value"), nasty);
    QVERIFY(module.variable("x").isNull());
}

void TestPythonModule::pluginsRunInPathOrder()
{
    // Appends before it raises, so `order` shows that it ran, and "c" after it shows that its
    // failure did not stop the run.
    writeFile("plugins/python/b.py", "order.append('b')\nraise ValueError('b failed')\n");
    writeFile("plugins/python/a/z.py", "order.append('a/z')\n");
    writeFile("plugins/python/c.py", "order.append('c')\ngreeting = 'Grüße ☃'\n");
    writeFile("plugins/python/d.PY", "order.append('d')\n");
    writeFile("plugins/python/notes.txt", "order.append('notes')\n");
    // A directory with a plugin's name is picked up by its suffix but cannot be loaded as a
    // script.
    QVERIFY(QDir().mkpath(m_appDir.filePath("plugins/python/e.py")));

    python::Module module = python::Module::create();
    // The plugins run in this module's namespace and append to this list, so it must exist before
    // they start.
    QVERIFY(module.exec("order = []"));
    CapturedOutput output;
    auto errors = std::make_shared<RecordingLogger>();
    auto infos = std::make_shared<RecordingLogger>();
    logging::LogManager::addLogger(LOG_LEVEL_ERROR, errors);
    logging::LogManager::addLogger(LOG_LEVEL_INFO, infos);
    util::runPythonPlugins(module, "python");

    // The directory is the one error logged; the exception in b.py is not logged at this level and
    // shows on stderr instead.
    QCOMPARE(errors->messages(),
             QStringList({"Failed to load: " + m_appDir.filePath("plugins/python/e.py")}));
    QVERIFY(infos->messages().contains("Loading Python plugin "
                                       + m_appDir.filePath("plugins/python/c.py")));

    // Subdirectories are included and sorted by path, so a/z comes before b. The suffix is matched
    // by case, which leaves out d.PY, and notes.txt is no script.
    QCOMPARE(module.stringList("order"), QStringList({"a/z", "b", "c"}));
    QVERIFY(output.err().contains("ValueError: b failed"));
    QVERIFY(output.err().contains(m_appDir.filePath("plugins/python/b.py")));
    QCOMPARE(module.text("greeting"), QString::fromUtf8("Grüße ☃"));
}

void TestPythonModule::userNameIsTheAccount()
{
    const passwd* account = getpwuid(geteuid());
    // The name is copied into a QString at once, because the passwd record is static storage that
    // a later getpwuid call may overwrite. An account without a record is known by its numeric id.
    const QString expected =
        account ? QString::fromLocal8Bit(account->pw_name).toLower() : QString::number(geteuid());
    const QByteArray savedUser = qgetenv("USER");
    // A false USER shows that the name comes from the effective user id and not from the
    // environment.
    qputenv("USER", "SomebodyElse");
    QCOMPARE(util::currentUserName(), expected);
    qputenv("USER", savedUser);
}

QTEST_MAIN(TestPythonModule)
#include "tst_pythonmodule.moc"
