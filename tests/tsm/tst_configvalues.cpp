/*
 * Exercises the single kinds of configuration value directly, without ConfigManager: the slots
 * build values from a definition and compare what the object reports with what the settings store
 * holds and which signals it sent. initTestCase first directs the settings to a file in a
 * temporary folder. The slots share that store, so they use keys of their own; a reused key would
 * bring along the value stored earlier. Changes take effect within the call, so no slot runs the
 * event loop.
 */
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"
#include "config/pack/FunctionConfig.h"
#include "config/pack/LocalConfig.h"
#include "config/pack/MemoryConfig.h"
#include "config/pack/SynchedConfig.h"
#include "util/AssertionFailureError.h"
#include "util/ChoiceValue.h"
#include "util/Constants.h"

#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <stdexcept>

using config::IConfig;
using config::pack::FunctionConfig;
using config::pack::LocalConfig;
using config::pack::MemoryConfig;
using config::pack::SynchedConfig;

namespace {

// The label is built from the key so that it is not empty, which LocalConfig insists on. It also
// shows up in the assertion text for CREATE_FLOAT.
ConfigDefinition definition(const QString& key, const QVariant& defaultValue)
{
    return ConfigDefinition{CONFIG_AREA_UI,
                            QStringLiteral("Tests"),
                            key,
                            QStringLiteral("Label of %1").arg(key),
                            QStringLiteral("Description"),
                            defaultValue,
                            0,
                            true};
}

// Reads the store without going through a value object, so neither the environment override nor
// the normalisation affects the result. An absent key gives an invalid QVariant, whose toInt() is
// 0.
QVariant stored(const QString& key)
{
    return config::InternalConfigManager::settings()->value(key);
}

// Changes the store without telling the value objects, which shows whether they read it afresh.
void store(const QString& key, const QVariant& value)
{
    const auto settings = config::InternalConfigManager::settings();
    settings->setValue(key, value);
    settings->sync();
}

// Sets the environment variable of a key for the lifetime of the guard.
class EnvironmentGuard
{
public:
    EnvironmentGuard(const QString& key, const QByteArray& value)
        : m_name(IConfig::environmentVariableName(key).toLatin1())
    {
        qputenv(m_name.constData(), value);
    }
    // Removes the variable and does not restore an earlier content, so the key should be one that
    // the surrounding environment does not set.
    ~EnvironmentGuard() { qunsetenv(m_name.constData()); }

private:
    // Keeps the encoded name, so that the destructor unsets exactly the variable the constructor
    // set.
    QByteArray m_name;
};

} // namespace

class TestConfigValues : public QObject
{
    Q_OBJECT

private:
    // Holds the settings file, so it has to outlive every slot that touches the store.
    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY(m_folder.isValid());
        // Has to come before a slot first uses the settings, so that their values land in the
        // temporary folder.
        config::InternalConfigManager::processArguments(
            {QStringLiteral("test"), QStringLiteral("--config"),
             m_folder.filePath(QStringLiteral("settings.json"))});
    }

    // The inner scope destroys the first object, so the second can know 7 only from the store. The
    // default 4 is written when the key is missing, and the second constructor leaves the stored 7
    // alone.
    void localValueWritesItsDefaultOnce()
    {
        const QString key = QStringLiteral("LOCAL_FIRST_RUN");
        {
            LocalConfig first(definition(key, 4));
            QCOMPARE(stored(key).toInt(), 4);
            first.setValue(7);
        }
        LocalConfig second(definition(key, 4));
        QCOMPARE(stored(key).toInt(), 7);
        QCOMPARE(second.value().toInt(), 7);
        QCOMPARE(second.configType(), CONFIG_TYPE_LOCAL);
    }

    void localValueNormalisesWhatItReads_data()
    {
        QTest::addColumn<QVariant>("storedValue");
        QTest::addColumn<QVariant>("expected");

        // Only the exact lower-case words turn into booleans. Numbers differ as well: "2.5" comes
        // back as a double, but "3" stays text, so readers of whole numbers have to convert them.
        QTest::newRow("text true") << QVariant("true") << QVariant(true);
        QTest::newRow("text false") << QVariant("false") << QVariant(false);
        QTest::newRow("capital True stays text") << QVariant("True") << QVariant("True");
        QTest::newRow("fraction becomes a double") << QVariant("2.5") << QVariant(2.5);
        QTest::newRow("whole number stays text") << QVariant("3") << QVariant("3");
        QTest::newRow("plain text stays") << QVariant("abc") << QVariant("abc");
        QTest::newRow("stored double") << QVariant(60.0) << QVariant(60.0);
        QTest::newRow("stored bool") << QVariant(true) << QVariant(true);
        QTest::newRow("string list")
            << QVariant(QStringList{"a", "b"}) << QVariant(QStringList{"a", "b"});
    }

    void localValueNormalisesWhatItReads()
    {
        QFETCH(QVariant, storedValue);
        QFETCH(QVariant, expected);
        const QString key =
            QStringLiteral("LOCAL_NORMALISED_%1").arg(QTest::currentDataTag()).replace(' ', '_');
        // The constructor writes "default" first and store() then replaces it. That value()
        // returns the new content shows that it reads the store and not a copy made at
        // construction.
        LocalConfig value(definition(key, QStringLiteral("default")));
        store(key, storedValue);
        const QVariant read = value.value();
        QCOMPARE(read, expected);
        // QVariant can treat different numeric types as equal, so the type is compared on its own;
        // an integer 60 would otherwise pass for the double 60.0.
        QCOMPARE(read.userType(), expected.userType());
    }

    void setValueStoresAndAnnounces()
    {
        const QString key = QStringLiteral("LOCAL_SET_VALUE");
        LocalConfig value(definition(key, 1));
        QSignalSpy changed(&value, &IConfig::valueChanged);
        QVERIFY(!value.isModified());

        value.setValue(5);
        QCOMPARE(stored(key).toInt(), 5);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.takeFirst().at(0), QVariant(5));
        QVERIFY(value.isModified());

        // Starts a new comparison: storing 5 again leaves the flag down because the value does not
        // change, even though 5 still differs from the default 1.
        value.clearModified();
        value.setValue(5);
        QCOMPARE(changed.count(), 1); // announced although unchanged
        QVERIFY(!value.isModified());

        changed.clear();
        // The second argument silences the signal only; the store and the modified flag are
        // updated as usual.
        value.setValue(6, true);
        QCOMPARE(changed.count(), 0);
        QCOMPARE(stored(key).toInt(), 6);
        QVERIFY(value.isModified());

        // Resetting is an announced write of the default, so it brings the count from 0 to 1.
        value.resetToDefault();
        QCOMPARE(stored(key).toInt(), 1);
        QCOMPARE(changed.count(), 1);
    }

    void environmentOverridesEveryRead_data()
    {
        QTest::addColumn<QByteArray>("variable");
        QTest::addColumn<QVariant>("expected");

        // The override is delivered as text and not converted to the default's type: 12 arrives as
        // a string although the default is the number 9.
        QTest::newRow("number as text") << QByteArray("12") << QVariant(QStringLiteral("12"));
        QTest::newRow("colon makes a list")
            << QByteArray("/a:/b") << QVariant(QStringList{"/a", "/b"});
        QTest::newRow("empty parts are kept")
            << QByteArray("/a::/b") << QVariant(QStringList{"/a", "", "/b"});
        QTest::newRow("semicolon is text here")
            << QByteArray("/a;/b") << QVariant(QStringLiteral("/a;/b"));
        QTest::newRow("utf-8") << QByteArray("gr\xc3\xbc\xc3\x9f")
                               << QVariant(QString::fromUtf8("gr\xc3\xbc\xc3\x9f"));
        QTest::newRow("empty counts as unset") << QByteArray("") << QVariant(9);
    }

    void environmentOverridesEveryRead()
    {
        QFETCH(QByteArray, variable);
        QFETCH(QVariant, expected);
        // The row names contain spaces and other characters that do not suit a variable name;
        // their hash gives plain digits.
        const QString key =
            QStringLiteral("ENV_OVERRIDE_%1")
                .arg(QString::number(qHash(QString::fromUtf8(QTest::currentDataTag()))));
        LocalConfig local(definition(key, 9));
        MemoryConfig memory(definition(key, 9));
        QSignalSpy changed(&local, &IConfig::valueChanged);

        // Set after both values were built, so the variable is evaluated at reading time. It
        // applies to a value without a store just as to one with a store.
        EnvironmentGuard guard(key, variable);
        QCOMPARE(local.value(), expected);
        QCOMPARE(memory.value(), expected);
        QCOMPARE(stored(key).toInt(), 9); // the store is not touched
        QCOMPARE(changed.count(), 0);
    }

    void disabledOverrideIgnoresTheVariable()
    {
        const QString key = QStringLiteral("ENV_DISABLED");
        LocalConfig value(definition(key, 9));
        // With the override enabled, the variable below would make value() return the text "12";
        // disabled, it falls back to the stored 9.
        value.disableEnvironmentOverride();
        EnvironmentGuard guard(key, "12");
        QCOMPARE(value.value(), QVariant(9));
        QVERIFY(!value.isEnvironmentOverrideEnabled());
    }

    void memoryValueKeepsNothing()
    {
        const QString key = QStringLiteral("MEMORY_ONLY");
        MemoryConfig value(definition(key, QStringLiteral("first")));
        QSignalSpy changed(&value, &IConfig::valueChanged);
        value.setValue(QStringLiteral("second"));
        QCOMPARE(value.value(), QVariant(QStringLiteral("second")));
        QVERIFY(!config::InternalConfigManager::settings()->contains(key));
        value.resetToDefault();
        QCOMPARE(value.value(), QVariant(QStringLiteral("first")));
        // One signal from setValue() and one from resetToDefault(): a value without a store
        // announces its changes too.
        QCOMPARE(changed.count(), 2);
        QCOMPARE(value.configType(), CONFIG_TYPE_MEMORY);
    }

    void functionValueRunsItsCallbacks()
    {
        // Declared before the value because its callbacks capture them by reference and must not
        // outlive them.
        QVariant backing = 3;
        int stores = 0;
        FunctionConfig value(
            definition(QStringLiteral("FUNCTION_VALUE"), 0),
            [&](IConfig* self) {
                ++stores;
                // currentValue() hands over the held value without loading. value() would run the
                // load callback, whose setValue() runs this one again, and so on without end.
                backing = self->currentValue();
            },
            [&](IConfig* self) { self->setValue(backing, true); });

        // One read takes the whole round: value() runs the load callback, its setValue(3, true)
        // runs the store callback, and stores goes from 0 to 1.
        QCOMPARE(value.value(), QVariant(3));
        QCOMPARE(stores, 1); // the load callback's silent setValue stores too
        value.setValue(8);
        QCOMPARE(backing, QVariant(8));
        value.resetToDefault(); // does nothing for this kind
        QCOMPARE(value.value(), QVariant(8));
        QCOMPARE(value.configType(), CONFIG_TYPE_FUNCTION);

        // A value made from a prototype has no callbacks.
        const auto created = value.create(definition(QStringLiteral("FUNCTION_CREATED"), 0));
        QVERIFY(created);
        // Calling an empty std::function throws. Creating such a value works; only reading or
        // setting it needs the callbacks.
        QVERIFY_EXCEPTION_THROWN(created->value(), std::bad_function_call);
        QVERIFY_EXCEPTION_THROWN(created->setValue(1), std::bad_function_call);
    }

    void createCopiesVisibilityAndRefusesFloats()
    {
        const LocalConfig prototype;
        ConfigDefinition hidden = definition(QStringLiteral("CREATE_HIDDEN"), 1.5);
        hidden.visible = false;
        const auto created = prototype.create(hidden);
        QCOMPARE(created->configType(), CONFIG_TYPE_LOCAL);
        QVERIFY(!created->isVisible());
        QCOMPARE(created->value(), QVariant(1.5));
        QVERIFY(prototype.create(definition(QStringLiteral("CREATE_VISIBLE"), 1))->isVisible());

        // The f suffix makes the QVariant a float, which create() refuses, while the double 1.5
        // above is accepted.
        const ConfigDefinition single = definition(QStringLiteral("CREATE_FLOAT"), 1.5f);
        try {
            prototype.create(single);
            QFAIL("a float default was accepted");
        } catch (const exception::AssertionFailureError& error) {
            QCOMPARE(error.message(),
                     QStringLiteral("Float config types are not supported, use doubles "
                                    "(UI::CREATE_FLOAT::Label of CREATE_FLOAT)."));
        }
        // The refusal comes before the default is written, so a rejected definition leaves no
        // trace in the store.
        QVERIFY(
            !config::InternalConfigManager::settings()->contains(QStringLiteral("CREATE_FLOAT")));
    }

    void prototypeTouchesNoStore()
    {
        // All keys are compared, because a prototype has an empty key and no single entry could be
        // looked up for it.
        const auto keysBefore = config::InternalConfigManager::settings()->allKeys();
        LocalConfig prototype;
        prototype.setValue(true);
        QCOMPARE(prototype.definition().area, CONFIG_AREA_INTERNAL);
        QVERIFY(prototype.definition().key.isEmpty());
        QCOMPARE(config::InternalConfigManager::settings()->allKeys(), keysBefore);
    }

    void localStoreChecksItsDefinition()
    {
        ConfigDefinition unnamed = definition(QStringLiteral("LOCAL_UNNAMED"), 1);
        // The check runs in the constructor, before anyone reads or sets the value. The message
        // calls the label a name.
        unnamed.label.clear();
        try {
            LocalConfig value(unnamed);
            QFAIL("a value without a label was stored");
        } catch (const exception::AssertionFailureError& error) {
            QCOMPARE(error.message(),
                     QStringLiteral("LocalConfig name is empty (area: UI key: LOCAL_UNNAMED)"));
        }
    }

    void applyRunsTheFunctionAndSwallowsFailures()
    {
        MemoryConfig value(definition(QStringLiteral("APPLY"), 1));
        value.apply(); // nothing set: nothing happens
        IConfig* seen = nullptr;
        value.setApplyFunction([&seen](IConfig* self) { seen = self; });
        value.apply();
        QCOMPARE(seen, &value);
        // An exception leaving apply() would fail this slot, so getting past the last call is the
        // check itself.
        value.setApplyFunction([](IConfig*) { throw std::runtime_error("apply failed"); });
        value.apply();
    }

    // Setting the same state twice emits twice, so receivers of readOnlySet cannot take a signal
    // as proof of a change.
    void readOnlyIsAnnouncedEveryTime()
    {
        MemoryConfig value(definition(QStringLiteral("READ_ONLY"), 1));
        QSignalSpy readOnly(&value, &IConfig::readOnlySet);
        value.setReadOnly(true);
        value.setReadOnly(true);
        QCOMPARE(readOnly.count(), 2);
        QVERIFY(value.isReadOnly());
    }

    void synchedValueFollowsItsPartner()
    {
        const QString key = QStringLiteral("SYNCHED_VALUE");
        SynchedConfig synched(definition(key, 3));
        QCOMPARE(synched.value(), QVariant(3));
        QCOMPARE(synched.configType(), CONFIG_TYPE_SYNCHED);
        synched.setValue(4);
        QCOMPARE(stored(key).toInt(), 4);

        // The partner's value wins once, at attachment.
        auto partner = std::make_shared<MemoryConfig>(definition(key + "_SYNC", 3));
        // Gives the partner 10 while the local value is 4, so the checks after attachment show
        // which side won.
        partner->setValue(10);
        QSignalSpy synchedChanged(&synched, &IConfig::valueChanged);
        synched.setCentralizedPartner(partner);
        QCOMPARE(stored(key).toInt(), 10);
        QCOMPARE(synched.value(), QVariant(10));

        // A change of the partner reaches the local store without this value announcing it.
        synched.clearModified();
        // The partner's signal carries the 11 over within this call. The modified flag goes up,
        // but the spy on the local value stays at 0, so its listeners do not hear of the change.
        partner->setValue(11);
        QCOMPARE(stored(key).toInt(), 11);
        QCOMPARE(synched.currentValue(), QVariant(11));
        QVERIFY(synched.isModified());
        QCOMPARE(synchedChanged.count(), 0);

        // A change here reaches the partner.
        synched.setValue(12);
        QCOMPARE(partner->value(), QVariant(12));
        QCOMPARE(stored(key).toInt(), 12);

        // The default 3 has to reach the local store, the partner and the value itself; a partner
        // left at 12 would disagree with the local side.
        synched.resetToDefault();
        QCOMPARE(stored(key).toInt(), 3);
        QCOMPARE(partner->value(), QVariant(3));
        QCOMPARE(synched.value(), QVariant(3));
    }

    void synchedValueKeepsItsOwnWhenThePartnerHasNone()
    {
        const QString key = QStringLiteral("SYNCHED_EMPTY_PARTNER");
        SynchedConfig synched(definition(key, 3));
        synched.setValue(5);
        // The invalid default leaves the partner without a value. Only a partner that has one wins
        // at attachment, so the local 5 stays instead of being overwritten with nothing.
        auto partner = std::make_shared<MemoryConfig>(definition(key + "_SYNC", QVariant()));
        synched.setCentralizedPartner(partner);
        QCOMPARE(synched.value(), QVariant(5));
        QCOMPARE(stored(key).toInt(), 5);
    }

    void choiceValuesCompareByContent()
    {
        const QString key = QStringLiteral("CHOICE_VALUE");
        const ChoiceValue choice({"a", "b"}, "a");
        MemoryConfig value(definition(key, QVariant::fromValue(choice)));
        // A separate object with equal content must not count as a change, so the modified check
        // depends on ChoiceValue being comparable inside a QVariant. Below, only the selected
        // entry differs, "b" instead of "a", and that is enough to raise the flag.
        value.setValue(QVariant::fromValue(ChoiceValue({"a", "b"}, "a")));
        QVERIFY(!value.isModified());
        value.setValue(QVariant::fromValue(ChoiceValue({"a", "b"}, "b")));
        QVERIFY(value.isModified());
    }
};

QTEST_MAIN(TestConfigValues)
#include "tst_configvalues.moc"
