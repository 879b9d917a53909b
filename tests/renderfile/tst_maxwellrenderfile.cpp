// The Maxwell scene reader against an in-memory scene library, and the program's own backend,
// which has no SDK behind it.
#include "../tsm/RecordingLogger.h"
#include "FakeMaxwellScene.h"
#include "MessageCapture.h"

#include "logging/LogManager.h"
#include "renderfile/pack/MaxwellRenderFile.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

#include <cstring>

using renderfile::pack::MaxwellRenderFile;
using renderfile::pack::toVariantMap;

namespace {

// The type a parameter has in the scene. No table entry uses Bool, so the switches below give it
// no value.
enum Kind { Text, Double, Float, UInt32, UInt8, Bool };

struct Parameter
{
    const char* name;
    // Spelt exactly as toVariantMap spells it, odd spellings included: looking up an unknown key
    // gives an invalid QVariant, which reads as 0 or an empty string.
    const char* key;
    Kind kind;
};

// Every render parameter the reader asks by name, with the key it fills.
const Parameter parameters[] = {
    {"MXI FULLNAME", "mxiFullname", Text},
    {"MXS FULLNAME", "mxsFullname", Text},
    {"COPY IMAGE AFTER RENDER", "copyToImagePathChar", Text},
    {"COPY MXI AFTER RENDER", "copyToMXIPathChar", Text},
    {"COPY MXS AFTER RENDER", "copyToMXSPathChar", Text},
    {"EXTRA SAMPLING CUSTOM ALPHA", "extraSamplingCustomAlpha", Text},
    {"EXTRA SAMPLING USER BITMAP", "extraSamplingUserBitmap", Text},
    {"DENOISE IMAGE PATH", "denoiseImagePath", Text},
    {"DEEP MIN DISTANCE", "deepMinDistance", Double},
    {"DEVIGNETTING", "devignetting", Double},
    {"SCATTERING_LENS", "scattering", Double},
    {"SHARPNESS", "sharpeness", Double},
    {"SAMPLING LEVEL", "samplingLevel", Float},
    {"EXTRA SAMPLING SL", "extraSamplingSL", Float},
    {"DEEP MAX SAMPLES", "deepMaxSamples", UInt32},
    {"EXTRA SAMPLING MASK", "extraSamplingMask", UInt32},
    {"STOP TIME", "maxTime", UInt32},
    {"NUM THREADS", "numberOfThreads", UInt32},
    {"DEEP CHANNEL TYPE", "deepChannelType", UInt8},
    {"DENOISE AUTOCONFIG SCENE", "denoiseAutoConfigScene", UInt8},
    {"DENOISE ENABLED", "denoiseEnabled", UInt8},
    {"DENOISE GPU", "denoiseGPU", UInt8},
    {"DENOISE INTERVAL_START", "denoiseIntervalStart", UInt8},
    {"DENOISE SHADOW", "denoiseShadow", UInt8},
    {"DO ALPHA CHANNEL", "doAlphaChannel", UInt8},
    {"DO ALPHA CUSTOM CHANNEL", "doAlphaCustomChannel", UInt8},
    {"OPAQUE ALPHA", "doAlphaOpaqueChannel", UInt8},
    {"DO DEEP CHANNEL", "doDeepChannel", UInt8},
    {"DO DEVIGNETTING", "doDevignetting", UInt8},
    {"DO DIFFUSE LAYER", "doDiffussePass", UInt8},
    {"DO DIRECT LAYER", "doDirectLayer", UInt8},
    {"DO DIRECT REFLECTION CAUSTIC LAYER", "doDirectReflectionCausticLayer", UInt8},
    {"DO DIRECT REFRACTION CAUSTIC LAYER", "doDirectRefractionCausticLayer", UInt8},
    {"DO DISPERSION", "doDispersion", UInt8},
    {"DO DISPLACEMENT", "doDisplacement", UInt8},
    {"DO EXTRA SAMPLING", "doExtraSampling", UInt8},
    {"DO FLOATING REFLECTIONS", "doFloatingReflections", UInt8},
    {"DO FLOATING SHADOWS", "doFloatingShadows", UInt8},
    {"DO FRESNEL CHANNEL", "doFresnelChannel", UInt8},
    {"DO IDMATERIAL CHANNEL", "doIdMaterialChannel", UInt8},
    {"DO IDOBJECT CHANNEL", "doIdObjectChannel", UInt8},
    {"DO IDTRIANGLE CHANNEL", "doIdTriangleChannel", UInt8},
    {"DO INDIRECT LAYER", "doIndirectLayer", UInt8},
    {"DO INDIRECT REFLECTION CAUSTIC LAYER", "doIndirectReflectionCausticLayer", UInt8},
    {"DO INDIRECT REFRACTION CAUSTIC LAYER", "doIndirectRefractionCausticLayer", UInt8},
    {"DO MOTION BLUR", "doMotionBlur", UInt8},
    {"DO MOTION CHANNEL", "doMotionChannel", UInt8},
    {"DO NORMALS CHANNEL", "doNormalsChannel", UInt8},
    {"DO NOT SAVE IMAGE FILE", "doNotSaveImageFile", UInt8},
    {"DO NOT SAVE MXI FILE", "doNotSaveMXIFile", UInt8},
    {"DO NOT SAVE MXS FILE", "doNotSaveMXSFile", UInt8},
    {"DO POSITION CHANNEL", "doPositionChannel", UInt8},
    {"DO REFLECTANCE CHANNEL", "doReflectanceChannel", UInt8},
    {"DO REFLECTION LAYER", "doReflectionPass", UInt8},
    {"DO RENDER CHANNEL", "doRenderChannel", UInt8},
    {"DO ROUGHNESS CHANNEL", "doRoughnessChannel", UInt8},
    {"DO SCATTERING_LENS", "doScattering", UInt8},
    {"DO SHADOW PASS CHANNEL", "doShadowPassChannel", UInt8},
    {"DO SHARPNESS", "doSharpness", UInt8},
    {"DO UV CHANNEL", "doUVChannel", UInt8},
    {"DO VELOCITY CHANNEL", "doVelocityChannel", UInt8},
    {"DO ZBUFFER CHANNEL", "doZbufferChannel", UInt8},
    {"EMBED CHANNELS", "embedChannels", UInt8},
    {"EXTRA SAMPLING INVERT", "extraSamplingInvert", UInt8},
    {"MOTION CHANNEL TYPE", "motionChannelType", UInt8},
    {"NORMALS CHANNEL SPACE", "normalsChannelSpace", UInt8},
    {"POSITION CHANNEL SPACE", "positionChannelSpace", UInt8},
    {"REMOVE FILES AFTER COPY", "removeFilesAfterCopy", UInt8},
    {"RENAME AFTER SAVING", "renameAfterSaving", UInt8},
    {"RENDER LAYERS", "renderLayers", UInt8},
    {"SAVE LIGHTS IN SEPARATE FILES", "saveLightsInSeparateFiles", UInt8},
    {"STOP RENDER IF EXTENSION ERROR", "stopRenderIfExtensionError", UInt8},
    {"STOP RENDER IF NO PHYSICAL MEMORY", "stopRenderIfNoPhysicalMemory", UInt8},
    {"USE HARDDISK", "useHardDisk", UInt8},
    {"USE MULTILIGHT", "useMultilight", UInt8},
};

// Names a Maxwell library does not answer.
bool unanswered(const char* name)
{
    // One text and two byte values stay unset, so sceneFillsTheRecord can check that an unanswered
    // name leaves its field at the default without disturbing the others.
    for (const char* missing : {"COPY MXS AFTER RENDER", "DO VELOCITY CHANNEL", "USE HARDDISK"}) {
        // Compares the characters; == would compare the addresses of the two strings.
        if (std::strcmp(name, missing) == 0)
            return true;
    }
    return false;
}

// A distinct value for the i-th parameter, as the map gives it back.
QVariant valueFor(int i, Kind kind)
{
    // The position in the table makes each value distinct, so a parameter stored under the wrong
    // key shows. For example, entry 8 gives 18.25, entry 12 gives 12.5 and entry 14 gives 70014.
    switch (kind) {
    case Text:
        return QStringLiteral("/jobs/shot %1/ünï.exr").arg(i);
    case Double:
        return 10.25 + i;
    case Float:
        // Halves are exact in a float, so widening to double loses nothing and the values can be
        // compared exactly.
        return double(0.5f + float(i));
    case UInt32:
        // Above 65535, so a value squeezed through 16 bits would come out wrong.
        return 70000 + i;
    case UInt8:
        // The byte entries sit at positions 18 to 74, giving 19 to 75. These fit in a byte and are
        // never 0, the value of an unset field. A much longer table would overflow this.
        return i + 1;
    case Bool:
        break;
    }
    return {};
}

// A scene answering every parameter but the three a Maxwell library leaves out.
void fillScene(FakeMaxwellLibrary& scene)
{
    for (int i = 0; i < int(std::size(parameters)); ++i) {
        const Parameter& p = parameters[i];
        if (unanswered(p.name))
            continue;
        // Takes the value from valueFor, which the test later calls again for its expectation, so
        // the scene and the check cannot drift apart.
        const QVariant value = valueFor(i, p.kind);
        switch (p.kind) {
        case Text:
            scene.setText(p.name, value.toString().toUtf8());
            break;
        case Double:
            scene.setValue(p.name, value.toDouble());
            break;
        case Float:
            // The casts here and below fix the type passed to setValue, because the QVariant holds
            // a double or an int rather than the parameter's own type.
            scene.setValue(p.name, float(value.toDouble()));
            break;
        case UInt32:
            scene.setValue(p.name, std::uint32_t(value.toUInt()));
            break;
        case UInt8:
            scene.setValue(p.name, std::uint8_t(value.toUInt()));
            break;
        case Bool:
            break;
        }
    }
    // One name carries two doubles, 16 bytes together: the first must end up in zBufferMin and the
    // second in zBufferMax.
    const double range[2] = {0.125, 900.5};
    scene.parameters["ZBUFFER RANGE"] = {16, QByteArray(reinterpret_cast<const char*>(range), 16)};
    // These settings are not in the parameter table; the scene holds them as members. Their
    // nonzero values are checked one by one in sceneFillsTheRecord.
    scene.renderPath = "/render/ünï/out.exr";
    scene.bitDepth = 3;
    scene.colorSpace = 7;
    scene.diffractionEnabled = true;
    scene.diffractionIntensity = 0.75;
    scene.diffractionFrequency = 1.5;
    scene.monitorGamma = 2.2;
    scene.burn = 0.8;
}

} // namespace

class TestMaxwellRenderFile : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::shared_ptr<RecordingLogger> m_warnings = std::make_shared<RecordingLogger>();

    // Writes a small file and returns its path, or a null string if that fails. The content does
    // not matter to the fake scene, but the path must name an existing file or the reader never
    // asks the library.
    QString existingScene(const QString& name = QStringLiteral("scene.mxs"))
    {
        QFile file(m_dir.filePath(name));
        if (!file.open(QIODevice::WriteOnly) || file.write("MXS") != 3)
            return {};
        return file.fileName();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        logging::LogManager::addLogger(QStringLiteral("WARNING"), m_warnings);
    }

    // QtTest calls this before each test function and data row, so warnings logged by one do not
    // turn up in the next.
    void init() { m_warnings->clear(); }

    // First: the warning comes once per process.
    void programBackendWarnsOnce()
    {
        const QString path = existingScene();
        MessageCapture messages;
        // Each reader prints the Qt error once, although both cameras and options are asked for,
        // while the logger's warning appears once for the two readers together.
        for (int i = 0; i < 2; ++i) {
            MaxwellRenderFile reader(path);
            QVERIFY(reader.cameraNames().isEmpty());
            QVERIFY(reader.renderOptions().outputImagePath.isNull());
        }
        QCOMPARE(m_warnings->messages(),
                 QStringList{"Maxwell scenes cannot be read: this build has no Maxwell SDK"});
        QCOMPARE(messages.taken(),
                 (QStringList{"Error reading MXS file!", "Error reading MXS file!"}));
    }

    void unreadSceneHasEveryKeyAtZero_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("missing") << m_dir.filePath(QStringLiteral("missing.mxs"));
        QTest::newRow("directory") << m_dir.path();
        // A null path must behave like a missing file.
        QTest::newRow("empty path") << QString();
    }

    void unreadSceneHasEveryKeyAtZero()
    {
        QFETCH(QString, path);
        InstalledFakeMaxwell scene;
        // The scene is filled although it should not be read: if the reader did consult it,
        // nonzero values would appear in the map.
        fillScene(scene);
        MessageCapture messages;
        MaxwellRenderFile reader(path);

        QCOMPARE(scene.reads, 0);
        QVERIFY(messages.taken().isEmpty());
        QVERIFY(reader.cameraNames().isEmpty());
        const QVariantMap map = toVariantMap(reader.renderOptions());
        // The 75 table entries and eleven more: outputImagePath, outputBitDepthMode, colorSpace,
        // zBufferMin, zBufferMax, diffEnabled, diffractionIntensity, diffrationFrequency,
        // monitorGamma, burn and msxFullName.
        QCOMPARE(map.size(), 86);
        QMap<int, int> typeCounts;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            const int type = it.value().userType();
            ++typeCounts[type];
            // Texts must be null, not merely empty. The rest are compared as doubles, which covers
            // the integer types and bool as well.
            if (type == QMetaType::QString)
                QVERIFY2(it.value().toString().isNull(), qPrintable(it.key()));
            else
                QVERIFY2(it.value().toDouble() == 0, qPrintable(it.key()));
        }
        // Pins the value types as well as the keys; the six counts add up to the 86 above. The
        // nine strings, for instance, are the eight texts of the table and outputImagePath.
        const QMap<int, int> expected{{QMetaType::QString, 9}, {QMetaType::Double, 10},
                                      {QMetaType::Float, 2},   {QMetaType::ULong, 5},
                                      {QMetaType::UChar, 59},  {QMetaType::Bool, 1}};
        QCOMPARE(typeCounts, expected);
        QCOMPARE(map.value("diffEnabled"), QVariant(false));
        // This key holds a byte, not a text, and is separate from mxsFullname. It stays 0 even
        // when the scene is filled.
        QCOMPARE(map.value("msxFullName").userType(), int(QMetaType::UChar));
    }

    void sceneFillsTheRecord()
    {
        InstalledFakeMaxwell scene;
        fillScene(scene);
        // The unnamed camera in the middle must keep its place as a null string, so the third name
        // stays at index 2.
        scene.cameras = {"Front", QByteArray(), "Kamera ü"};
        const QString path = existingScene(QStringLiteral("scène.mxs"));
        MessageCapture messages;
        QVariantMap map;
        {
            // The reader lives in an inner block so that it is gone before frees and
            // scenesDestroyed are checked; the map is a copy that outlives it.
            MaxwellRenderFile reader(path);
            QCOMPARE(reader.cameraNames(), (QStringList{"Front", QString(), "Kamera ü"}));
            QVERIFY(reader.cameraNames().at(1).isNull());
            map = toVariantMap(reader.renderOptions());
        }
        QVERIFY(messages.taken().isEmpty());
        QCOMPARE(scene.lastPath, path.toUtf8());
        QCOMPARE(scene.lastMode, int(renderfile::MaxwellReadMode::WholeScene));
        QCOMPARE(scene.frees, 1);
        QCOMPARE(scene.scenesDestroyed, 1);

        for (int i = 0; i < int(std::size(parameters)); ++i) {
            const Parameter& p = parameters[i];
            const QVariant value = map.value(QLatin1String(p.key));
            // An unanswered name must leave a null text or a zero and must not stop the reader
            // from filling the entries after it.
            if (unanswered(p.name)) {
                QVERIFY2(p.kind == Text ? value.toString().isNull() : value.toInt() == 0, p.key);
                continue;
            }
            // Numbers of all types are compared as doubles, which hold each of the values used
            // here exactly.
            if (p.kind == Text)
                QCOMPARE(value.toString(), valueFor(i, p.kind).toString());
            else
                QCOMPARE(value.toDouble(), valueFor(i, p.kind).toDouble());
        }
        QCOMPARE(map.value("copyToMXSPathChar").toString(), QString());
        QCOMPARE(map.value("outputImagePath").toString(), QStringLiteral("/render/ünï/out.exr"));
        QCOMPARE(map.value("outputBitDepthMode").toInt(), 3);
        QCOMPARE(map.value("colorSpace").toInt(), 7);
        QCOMPARE(map.value("zBufferMin").toDouble(), 0.125);
        QCOMPARE(map.value("zBufferMax").toDouble(), 900.5);
        QCOMPARE(map.value("diffEnabled"), QVariant(true));
        QCOMPARE(map.value("diffractionIntensity").toDouble(), 0.75);
        QCOMPARE(map.value("diffrationFrequency").toDouble(), 1.5);
        QCOMPARE(map.value("monitorGamma").toDouble(), 2.2);
        QCOMPARE(map.value("burn").toDouble(), 0.8);
        QCOMPARE(map.value("msxFullName").toInt(), 0);

        // Texts first, then values, each in ascending order of their names.
        QCOMPARE(scene.asked.size(), 8 + 68);
        // The unanswered names are asked too: 8 texts, then the 67 other table entries and ZBUFFER
        // RANGE, which makes 68.
        const QStringList texts = scene.asked.mid(0, 8);
        const QStringList values = scene.asked.mid(8);
        QStringList sortedTexts = texts, sortedValues = values;
        std::sort(sortedTexts.begin(), sortedTexts.end());
        std::sort(sortedValues.begin(), sortedValues.end());
        QCOMPARE(texts, sortedTexts);
        QCOMPARE(values, sortedValues);
        // The outer names confirm that the slice begins and ends where expected, which the
        // comparison with a sorted copy cannot show.
        QCOMPARE(values.first(), QStringLiteral("DEEP CHANNEL TYPE"));
        QCOMPARE(values.last(), QStringLiteral("ZBUFFER RANGE"));
    }

    void sceneWithoutCamerasStillFillsTheRecord()
    {
        InstalledFakeMaxwell scene;
        fillScene(scene);
        // No cameras are set, so an empty camera list must not be taken for a failed read: the
        // options still have to be filled and the scene freed.
        MaxwellRenderFile reader(existingScene());
        QVERIFY(reader.cameraNames().isEmpty());
        QCOMPARE(reader.renderOptions().colorSpace, 7u);
        QVERIFY(!reader.renderOptions().mxsFullname.isEmpty());
        QCOMPARE(scene.frees, 1);
    }

    void longTextIsCutAtTheBuffer()
    {
        InstalledFakeMaxwell scene;
        // 2000 bytes exceed the buffer, so 511 remain, one less than textCapacity to leave room
        // for the terminating zero, and the cut is logged.
        scene.setText("MXS FULLNAME", QByteArray(2000, 'x'));
        // Exactly as long as the buffer can hold. It must come back whole and without a warning,
        // so just one message is expected below.
        scene.setText("MXI FULLNAME", QByteArray(int(MaxwellRenderFile::textCapacity) - 1, 'y'));
        MaxwellRenderFile reader(existingScene());
        QCOMPARE(reader.renderOptions().mxsFullname,
                 QString(int(MaxwellRenderFile::textCapacity) - 1, 'x'));
        QCOMPARE(reader.renderOptions().mxiFullname,
                 QString(int(MaxwellRenderFile::textCapacity) - 1, 'y'));
        QCOMPARE(m_warnings->messages(),
                 QStringList{"The scene's \"MXS FULLNAME\" is 2000 bytes long; only its first "
                             "511 are kept"});
    }

    void errorCallback_data()
    {
        QTest::addColumn<int>("flag");
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("messages");
        // Flag 0 is an error: the callback prints the method and the text after a fixed first line
        // and answers 0. The nonzero flags, 1 and 200, print nothing and answer 1.
        QTest::newRow("error") << 0 << 0
                               << QStringList{"Errors in loading Mxs process! \nreadMXS: Path is "
                                              "NULL or Empty"};
        QTest::newRow("notice") << 1 << 1 << QStringList();
        QTest::newRow("other notice") << 200 << 1 << QStringList();
    }

    void errorCallback()
    {
        QFETCH(int, flag);
        QFETCH(int, answer);
        QFETCH(QStringList, messages);
        MessageCapture capture;
        // QCOMPARE needs the same type on both sides, so the callback's result is converted to int
        // to match the fetched answer.
        QCOMPARE(
            int(renderfile::pack::maxwellErrorCallback(static_cast<unsigned char>(flag), "readMXS",
                                                       "Path is NULL or Empty", nullptr)),
            answer);
        QCOMPARE(capture.taken(), messages);
    }

    void failedReadIsReportedAndNotFreed()
    {
        InstalledFakeMaxwell scene;
        // Filled, and given a camera, even though the read fails, so that anything taken from the
        // scene after the failure would show in the results.
        fillScene(scene);
        scene.cameras = {"Front"};
        scene.readSucceeds = false;
        scene.readErrorMethod = "readMXS";
        scene.readErrorText = "Cannot open the file";
        MessageCapture messages;
        {
            MaxwellRenderFile reader(existingScene());
            QVERIFY(reader.cameraNames().isEmpty());
            QCOMPARE(toVariantMap(reader.renderOptions()).value("colorSpace").toInt(), 0);
            QVERIFY(reader.renderOptions().mxsFullname.isNull());
        }
        // The library's error arrives first, through the callback during the read; the reader's
        // own message follows once the read has returned failure.
        QCOMPARE(messages.taken(),
                 (QStringList{"Errors in loading Mxs process! \nreadMXS: Cannot open the file",
                              "Error reading MXS file!"}));
        // Three queries were made but the scene was read once: a failed read is remembered and not
        // tried again.
        QCOMPARE(scene.reads, 1);
        // A scene that was never read has nothing to free, yet the scene object itself must still
        // be destroyed, and no parameter may be asked for.
        QCOMPARE(scene.frees, 0);
        QVERIFY(scene.asked.isEmpty());
        QCOMPARE(scene.scenesDestroyed, 1);
    }
};

// Runs the slots in the order they are declared, which programBackendWarnsOnce depends on to see
// the warning that comes once per process.
QTEST_GUILESS_MAIN(TestMaxwellRenderFile)
#include "tst_maxwellrenderfile.moc"
