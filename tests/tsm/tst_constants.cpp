/*
 * Pins down facts about the shared string constants that other code relies on: that they are
 * filled before main() starts, that the type names match what Qt's meta-type system reports, and
 * that look-alike entries differ. The two file-level copies are taken during static initialization
 * and inspected later by the first slot. The platform slot then compares the util helpers with the
 * constants and with QStandardPaths.
 */
#include "util/Constants.h"
#include "util/Platform.h"

#include <QMetaType>
#include <QStandardPaths>
#include <QVector>
#include <QtTest>

// Statics of other files copy constants while the program starts; the copies must be complete.
static const QString g_copiedArea = CONFIG_AREA_UI;
static const QStringList g_copiedPluginTypes = PLUGIN_TYPES;

class TestConstants : public QObject
{
    Q_OBJECT

private slots:
    // C++ leaves the order of run-time initialization between source files open. A constant built
    // that way in its own file could still be empty when the copies above are taken, and the
    // comparison would then fail.
    void copiesMadeBeforeMainAreComplete()
    {
        QCOMPARE(g_copiedArea, QStringLiteral("UI"));
        QCOMPARE(g_copiedPluginTypes,
                 QStringList({"submission", "job", "host", "frame", "instance"}));
    }

    // The converters register under these names and look values up by Qt's type name.
    void typeNamesMatchQtTypeNames_data()
    {
        QTest::addColumn<QString>("constant");
        QTest::addColumn<int>("typeId");
        QTest::newRow("bool") << TYPE_NAME_BOOL << int(QMetaType::Bool);
        QTest::newRow("int") << TYPE_NAME_INT << int(QMetaType::Int);
        QTest::newRow("double") << TYPE_NAME_DOUBLE << int(QMetaType::Double);
        QTest::newRow("float") << TYPE_NAME_FLOAT << int(QMetaType::Float);
        QTest::newRow("QString") << TYPE_NAME_QSTRING << int(QMetaType::QString);
        QTest::newRow("QStringList") << TYPE_NAME_QSTRINGLIST << int(QMetaType::QStringList);
        QTest::newRow("QVariantList") << TYPE_NAME_QVARIANTLIST << int(QMetaType::QVariantList);
        QTest::newRow("QVariantMap") << TYPE_NAME_QVARIANTMAP << int(QMetaType::QVariantMap);
        QTest::newRow("QByteArray") << TYPE_NAME_BYTE_ARRAY << int(QMetaType::QByteArray);
        // This nested vector has no fixed id in QMetaType. qMetaTypeId registers it on first use,
        // which also makes its name available to typeName() in the test.
        QTest::newRow("string table")
            << TYPE_NAME_STRING_TABLE << qMetaTypeId<QVector<QVector<QString>>>();
    }

    void typeNamesMatchQtTypeNames()
    {
        QFETCH(QString, constant);
        QFETCH(int, typeId);
        QCOMPARE(constant, QString::fromLatin1(QMetaType::typeName(typeId)));
    }

    void sharedVocabulary()
    {
        QCOMPARE(ITEM_TYPE_JOB, PLUGIN_TYPE_JOB);
        // These pairs look interchangeable but hold different text, so neither name can stand in
        // for the other.
        QVERIFY(TYPE_NAME_STRING_MAP != TYPE_NAME_STRINGMAP);
        QVERIFY(TYPE_NAME_CHOICE_VALUE != TYPE_NAME_CHOICE);
        QVERIFY(TEXT_TRUE != PYTHON_TRUE);
        QVERIFY(TEXT_FALSE != PYTHON_FALSE);
        QCOMPARE(PREFERENCE_FIELD_TYPES,
                 QStringList({"boolean", "text", "stringlist", "stringmap", "integer", "real"}));
        QCOMPARE(JOB_TYPE_DISPLAY_NAMES.value("cmdrange"), QStringLiteral("Command-line (batch)"));
        QVERIFY(EMPTY_TEXT.isEmpty());
    }

    void proxyFeedKeyDefaultFitsTheFeed()
    {
        // Frames are unscrambled byte by byte with the Latin-1 codes of four characters.
        QCOMPARE(PROXY_FEED_KEY_DEFAULT.size(), 4);
        // A character outside Latin-1 would not survive this round trip. Together with the length
        // check, it proves that the key yields exactly four bytes.
        QCOMPARE(QString::fromLatin1(PROXY_FEED_KEY_DEFAULT.toLatin1()), PROXY_FEED_KEY_DEFAULT);
    }

    void platformOfThisBuild()
    {
#if defined(Q_OS_LINUX)
        QCOMPARE(util::operatingSystemName(), OS_LINUX);
        QCOMPARE(util::executableFileFilter(), QStringLiteral("Executables (*)"));
#endif
        QVERIFY(
            QStringList({OS_WINDOWS, OS_LINUX, OS_MACOS}).contains(util::operatingSystemName()));
        // Taken once from the platform's list of application folders: its first entry.
        const QStringList locations =
            QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation);
        // value(0) returns an empty string for an empty list, so a platform without such folders
        // expects an empty location.
        QCOMPARE(util::applicationsLocation(), locations.value(0));
    }
};

QTEST_GUILESS_MAIN(TestConstants)
#include "tst_constants.moc"
