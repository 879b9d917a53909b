// `Package` seen from Python: scene files read through the program's backends (no SDK behind
// them) and through in-memory scene libraries.
#include "../renderfile/FakeMaxwellScene.h"
#include "../renderfile/FakeMelange.h"
#include "../tsm/RecordingLogger.h"
#include "ScriptTestSupport.h"

#include "logging/LogManager.h"
#include "plugin/integration/ScriptingBindings.h"
#include "python/PythonEnvironment.h"
#include "util/PythonModules.h"

#include <QTemporaryDir>
#include <QtTest>

// Drives the scripted Package through short Python snippets and compares what comes back as a
// QVariant. The Python environment starts once for the whole class, so the tests share one
// interpreter.
class TestScenePackage : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Absolute path of the scene file, set in initTestCase and bound to the Python name path by
    // evaluate.
    QString m_scene;

    // The statements with `path` bound to the test's scene file.
    QVariant evaluate(const QString& statements, const QString& variable)
    {
        // The path travels as hex digits, so no quote, backslash or non-ASCII letter in it can
        // break the Python source. For example, ü is the UTF-8 bytes C3 BC, goes out as c3bc and
        // is decoded back inside the script.
        const QString path = QString::fromLatin1(m_scene.toUtf8().toHex());
        return pythonValue(
            QStringLiteral("path = bytes.fromhex('%1').decode('utf-8')\n").arg(path) + statements,
            variable);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QFile file(m_dir.filePath(QStringLiteral("shot ü.scene")));
        QVERIFY(file.open(QIODevice::WriteOnly) && file.write("scene") == 5);
        m_scene = file.fileName();
        plugin::integration::registerBindings();
        python::PythonEnvironment::start();
        // The star import puts Package into the main module, which lets the snippets below use it
        // without a prefix.
        QVERIFY(util::mainPythonModule().exec("from PythonQt.tsm import *\n"));
    }

    void cleanupTestCase() { python::PythonEnvironment::shutdown(); }

    // First: each backend warns once per process.
    void programBackends()
    {
        auto warnings = std::make_shared<RecordingLogger>();
        logging::LogManager::addLogger(QStringLiteral("WARNING"), warnings);
        const QVariant results =
            evaluate("p = Package()\n"
                     "r = [len(p.getMaxwellRenderOptions(path)), p.getMaxwellCameraNames(path),\n"
                     "     p.getCinema4DTakeNames(path), p.getCinema4DTakeNames(path)]\n",
                     "r");
        // Each backend is asked twice, yet each warning is expected once. An unreadable scene
        // still yields all 86 options, and the name lists are empty rather than an error.
        QCOMPARE(results.toList(), (QVariantList{86, QStringList(), QStringList(), QStringList()}));
        QCOMPARE(warnings->messages(),
                 (QStringList{"Maxwell scenes cannot be read: this build has no Maxwell SDK",
                              "Cinema 4D scenes cannot be read: this build has no Cinema 4D SDK"}));
    }

    void missingSceneHasEveryKey()
    {
        // msxFullName is a key of its own with a numeric default; the string that fakeScenes fills
        // is mxsFullname. The type of samplingLevel is compared by name, so an integer default
        // would fail here.
        const QVariant keys = pythonValue(
            "o = Package().getMaxwellRenderOptions('/nope')\n"
            "r = [len(o), o['outputImagePath'], o['diffEnabled'], o['msxFullName'],\n"
            "     type(o['samplingLevel']).__name__, Package().getMaxwellCameraNames('/nope')]\n",
            "r");
        QCOMPARE(keys.toList(),
                 (QVariantList{86, QString(""), false, 0, QStringLiteral("float"), QStringList()}));
    }

    void fakeScenes()
    {
        InstalledFakeMaxwell maxwell;
        maxwell.cameras = {"Front", "Kamera ü"};
        maxwell.setValue("SAMPLING LEVEL", 2.5f);
        maxwell.setText("MXS FULLNAME", "/scenes/ü.mxs");
        InstalledFakeMelange melange;
        // The expected take list is the parent first, then its children in the order they were
        // added. A take without a name stays in the list as an empty string.
        FakeTake* main = melange.add("Main");
        melange.add("A", main);
        melange.add(QByteArray(), main);

        const QVariant results =
            evaluate("p = Package()\n"
                     "o = p.getMaxwellRenderOptions(path)\n"
                     "r = [p.getMaxwellCameraNames(path), p.getCinema4DTakeNames(path),\n"
                     "     o['samplingLevel'], o['mxsFullname'], o['copyToMXSPathChar']]\n",
                     "r");
        // 2.5 has an exact binary form, so the float set above equals the double that Python
        // returns. copyToMXSPathChar was never set and reads as an empty string.
        QCOMPARE(results.toList(),
                 (QVariantList{QStringList{"Front", "Kamera ü"}, QStringList{"Main", "A", ""}, 2.5,
                               QStringLiteral("/scenes/ü.mxs"), QString("")}));
        QCOMPARE(maxwell.lastPath, m_scene.toUtf8());
        // The one getCinema4DTakeNames call loads one document and has to release it.
        QCOMPARE(melange.documentsFreed, 1);
    }
};

QTEST_MAIN(TestScenePackage)
#include "tst_scenepackage.moc"
