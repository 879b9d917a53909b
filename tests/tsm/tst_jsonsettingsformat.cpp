/*
 * Tests the JSON format behind the program's QSettings from both sides: values saved through a
 * store are checked in the raw file, and hand-written files are read through a store. initTestCase
 * obtains the format from the configuration manager's own store, and the tests open their files
 * with it, so none of them works without that step. Each test takes new file names, because
 * QSettings objects on the same path share their content in memory. Warnings are recorded and
 * counted separately for each data row.
 */
#include "RecordingLogger.h"
#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "python/PythonEnvironment.h"
#include "util/ChoiceValue.h"
#include "util/Constants.h"
#include "util/Desktop.h"
#include "util/Path.h"
#include "util/QVariantMapMap.h"
#include "util/StringMap.h"
#include "util/Table.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// A raw string, so the backslashes are real single characters. The expected texts below hold them
// undoubled inside the typed value.
const QString kWindowsPath = QStringLiteral(R"(\\server\share\shot\a.exr)");
} // namespace

// Keeps what the desktop would have been asked to open.
class OpenedUrlRecorder : public QObject
{
    Q_OBJECT

public:
    // The list is borrowed and must outlive the recorder.
    explicit OpenedUrlRecorder(QList<QUrl>* urls)
        : m_urls(urls)
    {
    }

public slots:
    // Called by its name through QDesktopServices::setUrlHandler, so a rename has to be made in
    // the string there as well.
    void open(const QUrl& url) { m_urls->append(url); }

private:
    QList<QUrl>* m_urls;
};

class TestJsonSettingsFormat : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    // Qt Test calls this before each data row too, so message counts start at zero for every row.
    void init() { m_warnings->clear(); }

    void valuesSurviveTheFile_data();
    void valuesSurviveTheFile();
    void typedTextsAreConvertedWhenRead();
    void typedTextsThatCannotBeReadStayTexts_data();
    void typedTextsThatCannotBeReadStayTexts();
    void fileThatIsNoObjectReadsEmpty_data();
    void fileThatIsNoObjectReadsEmpty();
    void keysAreCaseSensitiveAndGroupsAreSlashes();
    void settingsFolderOpensTheGivenFilesFolder();

private:
    QString newFilePath();
    std::unique_ptr<QSettings> open(const QString& path) const;
    static QJsonObject readJson(const QString& path);
    static void writeFile(const QString& path, const QByteArray& content);

    QTemporaryDir m_folder;
    // Qt hands out the number of a registered format at run time, so it is unknown until
    // initTestCase has run.
    QSettings::Format m_format = QSettings::InvalidFormat;
    int m_files = 0;
    std::shared_ptr<RecordingLogger> m_warnings = std::make_shared<RecordingLogger>();
};

void TestJsonSettingsFormat::initTestCase()
{
    QVERIFY(m_folder.isValid());
    python::PythonEnvironment::start();
    logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_warnings);
    const QString configFile = m_folder.filePath("given.json");
    config::InternalConfigManager::processArguments({"vornui", "--config", configFile});
    const auto store = config::InternalConfigManager::settings();
    QCOMPARE(store->fileName(), configFile);
    // Taking the format from the manager's store means that the tests exercise the one the program
    // really uses.
    m_format = store->format();
    // With the native format the files would not be JSON, and the later failures would point at
    // the wrong place.
    QVERIFY(m_format != QSettings::NativeFormat && m_format != QSettings::InvalidFormat);
}

void TestJsonSettingsFormat::cleanupTestCase()
{
    logging::LogManager::setDisabled(true);
    python::PythonEnvironment::shutdown();
}

QString TestJsonSettingsFormat::newFilePath()
{
    // The counter is raised first, so names start at settings-1.json and none is used twice in a
    // run.
    return m_folder.filePath(QStringLiteral("settings-%1.json").arg(++m_files));
}

std::unique_ptr<QSettings> TestJsonSettingsFormat::open(const QString& path) const
{
    return std::make_unique<QSettings>(path, m_format);
}

QJsonObject TestJsonSettingsFormat::readJson(const QString& path)
{
    QFile file(path);
    // A file that cannot be read or holds no object gives an empty result, so a comparison fails
    // instead of the helper.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).object();
}

void TestJsonSettingsFormat::writeFile(const QString& path, const QByteArray& content)
{
    // The file is closed and flushed when this object is destroyed, so the content is complete on
    // return.
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(content);
}

void TestJsonSettingsFormat::valuesSurviveTheFile_data()
{
    QTest::addColumn<QVariant>("value");
    // The member expected in the raw file. A null value leaves the exact text open, and only the
    // type prefix is checked.
    QTest::addColumn<QJsonValue>("stored");
    QTest::addColumn<QVariant>("readBack");

    QTest::newRow("bool") << QVariant(true) << QJsonValue(true) << QVariant(true);
    // JSON has a single kind of number, so the integer type is lost on the way.
    QTest::newRow("int reads back as double") << QVariant(3) << QJsonValue(3) << QVariant(3.0);
    QTest::newRow("text") << QVariant("Top") << QJsonValue("Top") << QVariant("Top");
    QTest::newRow("list") << QVariant(QStringList{"a", "b"}) << QJsonValue(QJsonArray{"a", "b"})
                          << QVariant(QVariantList{"a", "b"});
    QTest::newRow("map") << QVariant(QVariantMap{{"on", true}})
                         << QJsonValue(QJsonObject{{"on", true}})
                         << QVariant(QVariantMap{{"on", true}});

    // "b" is put before "a" on purpose: the stored text has to keep that order, not sort the keys.
    const QVariant stringMap = QVariant::fromValue(StringMap({{"b", "1"}, {"a", kWindowsPath}}));
    QTest::newRow("string map") << stringMap
                                << QJsonValue(R"(type::StringMap, {"b":"1", "a":")" + kWindowsPath +
                                              "\"}")
                                << stringMap;
    const QVariant choice = QVariant::fromValue(ChoiceValue({"Top", "Left"}, "Left"));
    QTest::newRow("choice") << choice << QJsonValue(R"(type::ChoiceValue, {"Top", "Left"}, "Left")")
                            << choice;
    // Stored as base64: the bytes 01 02 FF split into the six-bit values 0, 16, 11 and 63, which
    // are the letters A, Q, L and /.
    const QVariant bytes = QVariant(QByteArray("\x01\x02\xff", 3));
    QTest::newRow("bytes") << bytes << QJsonValue("type::QByteArray, AQL/") << bytes;
    QVariantMapMap mapMap;
    mapMap.insert("job", {{"width", 80}});
    const QVariant mapMapValue = QVariant::fromValue(mapMap);
    QTest::newRow("map of maps") << mapMapValue << QJsonValue() << mapMapValue;
    // The second row is empty and must come back as a row. In "type::type::Table" the first
    // "type::" is the marker and the second belongs to the type's own name.
    const QVariant table = QVariant::fromValue(type::Table({{kWindowsPath, "X:"}, {}}));
    QTest::newRow("table") << table
                           << QJsonValue("type::type::Table, [[\"" + kWindowsPath +
                                         R"(", "X:"], []])")
                           << table;
    const QVariant path = QVariant::fromValue(type::Path("/shots/a b/f.exr", false));
    QTest::newRow("path") << path << QJsonValue("type::type::Path, /shots/a b/f.exr") << path;
}

void TestJsonSettingsFormat::valuesSurviveTheFile()
{
    QFETCH(QVariant, value);
    QFETCH(QJsonValue, stored);
    QFETCH(QVariant, readBack);

    const QString path = newFilePath();
    {
        auto store = open(path);
        store->setValue("KEY", value);
        // Writes now, so that the status checked next covers the saving.
        store->sync();
        QCOMPARE(store->status(), QSettings::NoError);
    }
    const QJsonValue member = readJson(path).value("KEY");
    if (stored.isNull())
        QVERIFY(member.toString().startsWith("type::" + QString(value.typeName()) + ", "));
    else
        QCOMPARE(member, stored);

    // A copy under a new name is read from the file, not from the settings class's cache.
    const QString copy = newFilePath();
    QVERIFY(QFile::copy(path, copy));
    const QVariant read = open(copy)->value("KEY");
    // QVariant compares numbers across types, so 3 and 3.0 would count as equal. Comparing the
    // type names catches a wrong type.
    QCOMPARE(QString(read.typeName()), QString(readBack.typeName()));
    QCOMPARE(read, readBack);
    QCOMPARE(m_warnings->messages(), QStringList());
}

void TestJsonSettingsFormat::typedTextsAreConvertedWhenRead()
{
    const QString path = newFilePath();
    // Only the first comma ends the type name, so "note" keeps the comma in "a, b". The space
    // after the marker in "type:: int, 5" makes it ordinary text, which is returned whole.
    writeFile(path, R"({"count": "type::int, 5", "note": "type::text, a, b",
                        "lines": "type::QString, one\ntwo", "plain": "type:: int, 5"})");
    auto store = open(path);
    QCOMPARE(store->value("count"), QVariant(5));
    QCOMPARE(store->value("note"), QVariant("a, b"));
    QCOMPARE(store->value("lines"), QVariant("one\ntwo"));
    QCOMPARE(store->value("plain"), QVariant("type:: int, 5"));
}

void TestJsonSettingsFormat::typedTextsThatCannotBeReadStayTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("warning");

    // A name without a converter gets a different warning from a known type whose text cannot be
    // read, as in the rows below.
    QTest::newRow("type without converter") << "type::QStringMap, x"
                                            << "Setting 'kept' names the unknown type 'QStringMap'";
    // A function call is no literal value, so reading the map has to fail.
    QTest::newRow("map that is no literal") << "type::QVariantMap, {'a': open('x')}"
                                            << "Setting 'kept' could not be read as 'QVariantMap'";
    QTest::newRow("list without quotes") << "type::QStringList, a, b"
                                         << "Setting 'kept' could not be read as 'QStringList'";
    QTest::newRow("table that is no list") << "type::type::Table, [['a'"
                                           << "Setting 'kept' could not be read as 'type::Table'";
}

void TestJsonSettingsFormat::typedTextsThatCannotBeReadStayTexts()
{
    QFETCH(QString, text);
    QFETCH(QString, warning);

    const QString path = newFilePath();
    // "other" gives the test something to change, which makes the store rewrite the file while
    // "kept" is left alone.
    writeFile(path, QJsonDocument(QJsonObject{{"kept", text}, {"other", 1}}).toJson());
    {
        auto store = open(path);
        QCOMPARE(store->value("kept"), QVariant(text));
        QCOMPARE(m_warnings->messages().size(), 1);
        // Only the start is compared; the rest of the message may vary.
        QVERIFY2(m_warnings->messages().first().startsWith(warning),
                 qPrintable(m_warnings->messages().first()));
        // The next write keeps the text as it was.
        store->setValue("other", 2);
        store->sync();
    }
    // Read from the raw file after the store is gone: the text must not be wrapped in a second
    // type marker or dropped.
    QCOMPARE(readJson(path).value("kept").toString(), text);
    QCOMPARE(readJson(path).value("other").toInt(), 2);
}

void TestJsonSettingsFormat::fileThatIsNoObjectReadsEmpty_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("warnings");

    // An array is valid JSON but holds no keys, so it reads as empty without a warning. Text that
    // breaks off is not JSON and gives one, and an empty file counts as one without settings.
    QTest::newRow("array") << QByteArray("[1, 2]") << 0;
    QTest::newRow("cut short") << QByteArray(R"({"a": tr)") << 1;
    QTest::newRow("empty file") << QByteArray() << 0;
}

void TestJsonSettingsFormat::fileThatIsNoObjectReadsEmpty()
{
    QFETCH(QByteArray, content);
    QFETCH(int, warnings);
    const QString path = newFilePath();
    writeFile(path, content);
    QCOMPARE(open(path)->allKeys(), QStringList());
    QCOMPARE(m_warnings->messages().size(), warnings);
}

void TestJsonSettingsFormat::keysAreCaseSensitiveAndGroupsAreSlashes()
{
    const QString path = newFilePath();
    {
        auto store = open(path);
        // Two names that differ only in case must stay two values; a format that ignores case
        // would merge them.
        store->setValue("Key", 1);
        store->setValue("key", 2);
        store->beginGroup("MainWindow");
        store->setValue("state", "s");
        store->endGroup();
    }
    // The group is part of the key, not a nested object. QJsonObject returns its keys sorted with
    // capitals first, hence "key" at the end.
    QCOMPARE(readJson(path).keys(), (QStringList{"Key", "MainWindow/state", "key"}));
    const QString copy = newFilePath();
    QVERIFY(QFile::copy(path, copy));
    auto store = open(copy);
    QCOMPARE(store->value("Key").toInt(), 1);
    QCOMPARE(store->value("key").toInt(), 2);
    QCOMPARE(store->value("MainWindow/state"), QVariant("s"));
}

void TestJsonSettingsFormat::settingsFolderOpensTheGivenFilesFolder()
{
    // Declared before the recorder, so it still exists when the recorder is destroyed.
    QList<QUrl> opened;
    OpenedUrlRecorder recorder(&opened);
    // Takes over "file" addresses, so the request ends in the list and no file manager opens.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    util::openSettingsFolder();
    // Removed while the recorder still exists, so that no handler is left pointing at a destroyed
    // object.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    // given.json from initTestCase lies directly in the test folder, so that folder, opened once,
    // is the expected result.
    QCOMPARE(opened, QList<QUrl>{QUrl::fromLocalFile(m_folder.path())});
}

QTEST_MAIN(TestJsonSettingsFormat)
#include "tst_jsonsettingsformat.moc"
