/*
 * Tests the preference manager against a real PostgreSQL database from both ends: the tests save
 * and read through the manager, and look at or plant rows through a separate superuser connection.
 * They cover how levels merge, which user and level a value is stored under, the cache, the
 * escaping of quotes, key and type handling, pipeline keys and refused statements. One manager and
 * one set of tables serve the whole run, so the tests keep apart by using keys of their own. The
 * setup first removes what an earlier run left and then connects the store.
 */
#include "../tsm/RecordingLogger.h"
#include "PreferenceStoreFixture.h"

#include "config/ConfigDefinitions.h"
#include "logging/LogManager.h"
#include "preference/PreferenceManager.h"
#include "preference/StoredText.h"
#include "util/Constants.h"
#include "util/PythonModules.h"
#include "util/VornUIError.h"

#include <QRandomGenerator>
#include <QtTest>

using preference::Preference;
using preference::PreferenceManager;

namespace {

// The cleanup in initTestCase() finds leftover keys by this prefix. A key without it needs a
// delete of its own there, as VORN_PIPELINE_DEVELOPERS has.
const QString PREFIX = QStringLiteral("tstpm_");

QString key(const char* name)
{
    return PREFIX + QString::fromLatin1(name);
}

// Builds the preference in memory only; nothing reaches the database until it is saved. An int
// gives the type "integer" and any other value "text", so a test that passes a bool or a list
// would get a text preference.
std::shared_ptr<Preference> value(const QString& key, const QString& level, const QVariant& value,
                                  const QString& user = QString(), bool mandate = false)
{
    const QString type =
        value.type() == QVariant::Int ? QStringLiteral("integer") : QStringLiteral("text");
    return std::make_shared<Preference>(key, type, level, value, user, 0, mandate, 0);
}

// Rows of preference_values for a key: level id, user, value text, mandate; ordered.
QList<QVariantList> storedRows(const QString& key)
{
    // The fixed order lets callers compare the result with a literal list. "user" is quoted
    // because it is a reserved word in PostgreSQL. A key without values gives an empty list, while
    // a refused statement gives one row holding the error text, so a check for emptiness also
    // catches a broken query.
    return testcluster::rows(
        QStringLiteral("SELECT v.level, v.\"user\", v.value, v.mandate FROM preference_values v "
                       "JOIN preferences p ON p.id = v.preference WHERE p.key = ? "
                       "ORDER BY v.level, v.\"user\""),
        {key});
}

} // namespace

class TestPreferenceManager : public QObject
{
    Q_OBJECT

private:
    // Matches the level exactly, so entries of other levels that the logger receives don't disturb
    // the tests that count warnings.
    QStringList warnings() const
    {
        QStringList lines;
        for (const auto& entry : m_logger->entries()) {
            if (entry.level == LOG_LEVEL_WARNING)
                lines << entry.message;
        }
        return lines;
    }

    // Dereferences without a check: initTestCase() has verified the instance, and Qt Test runs no
    // test function after that one fails.
    PreferenceManager& manager() { return *PreferenceManager::instance(); }

    // Holds the settings file the store is configured from, so it has to last as long as the test
    // object.
    QTemporaryDir m_folder;
    std::shared_ptr<RecordingLogger> m_logger = std::make_shared<RecordingLogger>();
    // The name expected in the user column when a user-level value is saved without naming a user.
    const QString m_user = util::currentUserName();

private slots:
    void initTestCase()
    {
        QVERIFY2(testcluster::missing().isEmpty(), qPrintable(testcluster::missing()));
        QVERIFY(testcluster::inspector().isOpen());
        // Runs before the store is pointed at the cluster, so the manager never sees the old keys.
        // Old values would break the tests that expect exact rows, or no row at all.
        QVERIFY(
            testcluster::exec(QStringLiteral("DELETE FROM preferences WHERE key LIKE ? OR key = ?"),
                              {PREFIX + QLatin1Char('%'), VORN_PIPELINE_DEVELOPERS.key}));
        testcluster::pointStoreAt(m_folder, testcluster::host(), testcluster::prefsPassword());
        // Added before the manager is first asked for, so that a warning from its start is caught
        // by the check below.
        logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_logger);

        QVERIFY(PreferenceManager::instance());
        QVERIFY2(config::InternalConfigManager::useCentralizedPreferences(),
                 qPrintable(warnings().join(QLatin1Char('\n'))));
        QVERIFY(warnings().isEmpty());
    }

    // Qt Test calls this before each test function and again before each data row, so the warnings
    // a test counts are its own.
    void init() { m_logger->clear(); }

    void levels()
    {
        // The tests below compare the level column with these numbers. The user level is called
        // "User" here, while the tests save with LEVEL_USER_DEFAULTS; storedUserAndLevel() shows
        // that "User" and "User Defaults" both end at 3.
        const QMap<QString, int> expected = {{QStringLiteral("Factory Defaults"), 0},
                                             {QStringLiteral("Studio Defaults"), 1},
                                             {QStringLiteral("Project Defaults"), 2},
                                             {QStringLiteral("User"), 3}};
        QCOMPARE(PreferenceManager::levels(), expected);
    }

    void levelMerge_data()
    {
        // The saved values are 1 at the factory level, 2 at the studio level and 3 for the user,
        // so the expected number tells which level won. The lowest level with a mandate wins;
        // without a mandate it is the highest level that has a value.
        QTest::addColumn<bool>("factoryMandated");
        QTest::addColumn<bool>("studioMandated");
        QTest::addColumn<bool>("withUserValue");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("expectedLevel");
        QTest::addColumn<bool>("expectedMandate");

        // Looking up from the factory level, 1 is not mandated and 2 is, so the search ends at 2
        // and the user's 3 is never taken.
        QTest::newRow("mandated studio value beats the user's")
            << false << true << true << 2 << "Studio Defaults" << true;
        QTest::newRow("user value beats an unmandated studio value")
            << false << false << true << 3 << "User" << false;
        // Both 1 and 2 are mandated here. The factory level is the lower one, so 1 wins over the
        // studio mandate as well as over the user's 3.
        QTest::newRow("lowest mandating level wins")
            << true << true << true << 1 << "Factory Defaults" << true;
        QTest::newRow("highest level without a user value")
            << false << false << false << 2 << "Studio Defaults" << false;
    }

    void levelMerge()
    {
        QFETCH(bool, factoryMandated);
        QFETCH(bool, studioMandated);
        QFETCH(bool, withUserValue);
        QFETCH(int, expected);
        QFETCH(QString, expectedLevel);
        QFETCH(bool, expectedMandate);

        // The row's name goes into the key, so each row starts without values. With a shared key,
        // the user value 3 of an earlier row would still be there in the row that expects none.
        const QString name =
            key("merge_") + QString::number(qHash(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(PreferenceManager::addPreference(name, QStringLiteral("merge"),
                                                 QStringLiteral("integer"), 1, 0));
        // The comment is set on the studio value alone, to show that the merged preference carries
        // the comment of the level that won and not just its value.
        auto studio = value(name, LEVEL_STUDIO_DEFAULTS, 2, QString(), studioMandated);
        studio->setComment(QStringLiteral("Mandated in Studio Defaults"));
        QVERIFY(PreferenceManager::savePreference(
            value(name, LEVEL_FACTORY_DEFAULTS, 1, QString(), factoryMandated)));
        QVERIFY(PreferenceManager::savePreference(studio));
        if (withUserValue)
            QVERIFY(PreferenceManager::savePreference(value(name, LEVEL_USER_DEFAULTS, 3)));

        // The invalid default keeps this read from supplying a value of its own, so the result can
        // only come from the saved rows.
        const auto effective = PreferenceManager::preference(name, QVariant());
        QVERIFY(effective);
        QCOMPARE(effective->value(), QVariant(expected));
        QCOMPARE(effective->level(), expectedLevel);
        QCOMPARE(effective->isMandated(), expectedMandate);
        QCOMPARE(effective->type(), QStringLiteral("integer"));
        if (expectedLevel == LEVEL_STUDIO_DEFAULTS)
            QCOMPARE(effective->comment(), QStringLiteral("Mandated in Studio Defaults"));

        // Another user has no value of its own and sees the merge of the everybody values.
        const auto others =
            PreferenceManager::userPreference(name, QStringLiteral("someone"), QVariant());
        QVERIFY(others);
        // The user's 3 doesn't count for someone else, which leaves 1 and 2. A factory mandate
        // gives 1. Otherwise the studio's 2 wins whether mandated or not, being the highest value
        // left.
        QCOMPARE(others->value(), QVariant(factoryMandated ? 1 : 2));
    }

    void storedUserAndLevel_data()
    {
        // The user column keeps a name only for a user level: the one given, or the current user
        // when it is empty. At the project and studio levels a given name such as "Ann" is
        // replaced by ALL_USERS.
        QTest::addColumn<QString>("level");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("storedUser");
        QTest::addColumn<int>("storedLevel");

        QTest::newRow("own value of the current user") << "User Defaults"
                                                       << "" << m_user << 3;
        QTest::newRow("own value of a named user") << "User Defaults"
                                                   << "Ann"
                                                   << "Ann" << 3;
        QTest::newRow("user value read back from the database") << "User"
                                                                << "Ann"
                                                                << "Ann" << 3;
        QTest::newRow("project value for everybody") << "Project Defaults"
                                                     << "Ann" << ALL_USERS << 2;
        QTest::newRow("studio value for everybody") << "Studio Defaults"
                                                    << "" << ALL_USERS << 1;
        // Only half treated as a user value: the row lands at level 3, but under ALL_USERS and not
        // under the current user, because the level's name isn't one of the user levels.
        QTest::newRow("unknown level goes to the user level") << "No Such Level"
                                                              << "" << ALL_USERS << 3;
    }

    void storedUserAndLevel()
    {
        QFETCH(QString, level);
        QFETCH(QString, user);
        QFETCH(QString, storedUser);
        QFETCH(int, storedLevel);

        // A fresh key for each row, not added beforehand, so savePreference() has to list it
        // itself. It also means that exactly one value row can be expected.
        const QString name =
            key("stored_") + QString::number(qHash(QString::fromLatin1(QTest::currentDataTag())));
        QVERIFY(PreferenceManager::savePreference(value(name, level, QStringLiteral("v"), user)));
        const QList<QVariantList> expected = {{storedLevel, storedUser, QStringLiteral("v"), 0}};
        QCOMPARE(storedRows(name), expected);
        // The key was added on the way, available in preferences.
        QCOMPARE(testcluster::rows(QStringLiteral("SELECT \"availableInPreferences\", pipeline "
                                                  "FROM preferences WHERE key = ?"),
                                   {name}),
                 (QList<QVariantList>{{1, 0}}));
    }

    void everybodyValuesOfEachLevelStaySeparate()
    {
        // A row is identified by level and user together. The second factory save must therefore
        // replace 1 by 10 in place, and must neither add a row nor touch the studio's 2, although
        // both rows belong to ALL_USERS.
        const QString name = key("everybody");
        QVERIFY(PreferenceManager::savePreference(value(name, LEVEL_FACTORY_DEFAULTS, 1)));
        const auto studio = value(name, LEVEL_STUDIO_DEFAULTS, 2);
        QVERIFY(PreferenceManager::savePreference(studio));
        QVERIFY(PreferenceManager::savePreference(value(name, LEVEL_FACTORY_DEFAULTS, 10)));

        QCOMPARE(storedRows(name), (QList<QVariantList>{{0, ALL_USERS, QStringLiteral("10"), 0},
                                                        {1, ALL_USERS, QStringLiteral("2"), 0}}));
        // The factory value was written last and is the larger number, yet the studio value wins:
        // the level decides, not the order of writing.
        QCOMPARE(PreferenceManager::preference(name, QVariant())->value(), QVariant(2));

        // Removing the studio value leaves the factory one, and the merge shows it at once.
        QVERIFY(PreferenceManager::hasUserValue(studio));
        QVERIFY(PreferenceManager::removeUserValue(studio));
        QVERIFY(!PreferenceManager::hasUserValue(studio));
        QCOMPARE(storedRows(name), (QList<QVariantList>{{0, ALL_USERS, QStringLiteral("10"), 0}}));
        // The read before the removal may have left a merged 2 in the cache. Getting 10 shows that
        // removing a value drops cached maps just as saving does.
        QCOMPARE(PreferenceManager::preference(name, QVariant())->value(), QVariant(10));
    }

    void removedUserValueIsNotServedFromTheCache()
    {
        const QString name = key("removed");
        QVERIFY(PreferenceManager::savePreference(value(name, LEVEL_FACTORY_DEFAULTS, 1)));
        const auto own = value(name, LEVEL_USER_DEFAULTS, 5);
        QVERIFY(PreferenceManager::savePreference(own));
        // This read matters beyond its check: it puts the merged value 5 in the cache, which the
        // removal below then has to clear. Without it the later read of 1 would prove little.
        QCOMPARE(PreferenceManager::preference(name, QVariant())->value(), QVariant(5));

        // The name is passed in capitals to show that the lookup of a user value ignores the case
        // of the user name.
        QVERIFY(PreferenceManager::hasUserValue(name, LEVEL_USER_DEFAULTS, m_user.toUpper()));
        QVERIFY(PreferenceManager::removeUserValue(own));
        QCOMPARE(PreferenceManager::preference(name, QVariant())->value(), QVariant(1));
        // Nothing left to remove.
        QVERIFY(!PreferenceManager::removeUserValue(own));
    }

    void mergedMapsAreCachedUntilTheNextWrite()
    {
        // The reader is a made-up user, so no other test fills or changes its map.
        const QString name = key("cached");
        const QString reader = QStringLiteral("tstpm-reader");
        QVERIFY(PreferenceManager::addPreference(name, QString(), QStringLiteral("text"), 1, 0));
        // Loads the reader's map into the cache while the key has no value. The check after the
        // insert depends on this having happened first.
        QVERIFY(!manager().preferenceMap(reader).contains(name));

        // A row written behind the store's back stays unseen while the cache holds the map.
        QVERIFY(testcluster::exec(
            QStringLiteral("INSERT INTO preference_values (preference, level, \"user\", version, "
                           "value, mandate) SELECT id, 3, ?, 0, 'outside', 0 FROM preferences "
                           "WHERE key = ?"),
            {reader, name}));
        QVERIFY(!manager().preferenceMap(reader).contains(name));

        // Any write drops every user's map.
        QVERIFY(PreferenceManager::savePreference(
            value(key("cached_other"), LEVEL_USER_DEFAULTS, QStringLiteral("x"))));
        // The write above was for another key and another user, yet the reader's map is read
        // afresh. A key missing from the map would give a null pointer here, hence the check that
        // follows.
        const auto seen = manager().preferenceMap(reader).value(name);
        QVERIFY(seen);
        QCOMPARE(seen->value(), QVariant(QStringLiteral("outside")));
        QCOMPARE(seen->user(), reader);
    }

    void storedTextsUseQuoteTokens()
    {
        const QString name = key("quotes");
        const QString text = QStringLiteral("He said \"it's\" twice: ''");
        QVERIFY(PreferenceManager::savePreference(value(name, LEVEL_USER_DEFAULTS, text)));

        // Reads the first row's value column. Without a row, value() yields an empty string, so
        // the comparison fails instead of the access going out of range.
        const QString stored = storedRows(name).value(0).value(2).toString();
        QCOMPARE(stored, QStringLiteral("He said ||INVERTED_COMMAS||it||INVERTED_COMMA||s"
                                        "||INVERTED_COMMAS|| twice: "
                                        "||INVERTED_COMMA||||INVERTED_COMMA||"));
        // The stored form must stay internal: the reader gets the real quotes back.
        QCOMPARE(PreferenceManager::preference(name, QVariant())->value(), QVariant(text));
    }

    // A plain text that holds the store's quote tokens itself reads back as it was written.
    void textsKeepTheQuoteTokens_data()
    {
        // Each text is hard to tell from the store's own tokens: whole tokens, a token cut short,
        // or pipes that touch a quote and so run into the pipes of the token that replaces it.
        QTest::addColumn<QString>("text");
        QTest::newRow("double token") << QStringLiteral("a||INVERTED_COMMAS||b");
        QTest::newRow("single token") << QStringLiteral("||INVERTED_COMMA||");
        QTest::newRow("tokens and quotes")
            << QStringLiteral("\"||INVERTED_COMMA||'||INVERTED_COMMAS||\"");
        QTest::newRow("token glued to a quote") << QStringLiteral("||INVERTED_COMMA'");
        QTest::newRow("token prefix only") << QStringLiteral("x||INVERTED_COMMA");
        QTest::newRow("escape look-alike") << QStringLiteral("||'INVERTED_COMMA|| and '");
        QTest::newRow("pipes around a quote") << QStringLiteral("|||'||\"||");
        QTest::newRow("real quotes") << QStringLiteral("He said \"it's\"");
    }

    void textsKeepTheQuoteTokens()
    {
        // The rows share one key, so each save replaces the previous text. That is enough here, as
        // the value is read right after it is saved.
        QFETCH(QString, text);
        const QString name = key("tokens");
        QVERIFY(PreferenceManager::savePreference(value(name, LEVEL_USER_DEFAULTS, text)));
        QCOMPARE(PreferenceManager::preference(name, QVariant())->value(), QVariant(text));
    }

    // Every text over quotes, pipes and the token words reads back as written: all of up to six
    // pieces, and longer ones drawn at random (seeded, so a failure repeats). Some go through
    // the database as well.
    void generatedTextsReadBack()
    {
        // "INVERTED_COMMA", "S" and the pipes are separate pieces, so joining them also forms both
        // whole tokens, broken ones and ones with a pipe too many. The empty text only starts the
        // first round and is not checked itself.
        const QStringList pieces = {"'", "\"", "|", "||", "INVERTED_COMMA", "S", "x"};
        QStringList texts{QString()};
        QStringList failures;
        int checked = 0;
        // Counts each text but keeps at most five failures, so that a general mistake gives a
        // readable message and not hundreds of thousands of lines.
        const auto check = [&](const QString& text) {
            ++checked;
            const QString stored = preference::storedText(text);
            if (failures.size() < 5 && preference::textOfStored(stored) != text)
                failures << text + "  read back as  " + preference::textOfStored(stored);
        };
        // Each round appends each of the 7 pieces to each text of the round before: 7, 49, 343,
        // 2401, 16807 and 117649 texts, 137256 in all. One more round would add 823543.
        for (int length = 1; length <= 6; ++length) {
            QStringList longer;
            for (const QString& text : texts) {
                for (const QString& piece : pieces) {
                    longer << text + piece;
                    check(longer.last());
                }
            }
            texts = longer;
        }
        QRandomGenerator random(71);
        const QStringList longPieces = pieces + QStringList{"INVERTED_COMMAS", "||INVERTED_COMMA||",
                                                            "||INVERTED_COMMAS||", "||'"};
        QStringList drawn;
        for (int i = 0; i < 200000; ++i) {
            QString text;
            // bounded(10) gives 0 to 9, so a text has 7 to 16 pieces, which starts just above the
            // lengths tried in full. The pieces are drawn from 11, as whole tokens are added to
            // the list to make them frequent.
            for (int n = 7 + int(random.bounded(10)); n > 0; --n)
                text += longPieces.at(int(random.bounded(longPieces.size())));
            check(text);
            // The round trip through the database is much slower than the two conversions, so only
            // one text in 2000 takes it: 100 of the 200000.
            if (i % 2000 == 0)
                drawn << text;
        }
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join('\n')));
        // Guards against loops that run short and pass for lack of texts: 137256 and 200000 make
        // 337256 checks.
        QVERIFY(checked > 300000);

        // In these three, letters of a token stand right beside a quote or pipes, where the token
        // written for the quote can seem to join them into another one. They are added by hand
        // because the draw might miss them.
        drawn << "'|INVERTED_COMMAS'" << "'INVERTED_COMMAS||" << "|||INVERTED_COMMA||'";
        const QString name = key("generated");
        for (const QString& text : drawn) {
            QVERIFY(PreferenceManager::savePreference(value(name, LEVEL_USER_DEFAULTS, text)));
            QCOMPARE(PreferenceManager::preference(name, QVariant())->value(), QVariant(text));
        }
    }

    // Rows written before tokens were escaped read as they always did: every token a quote.
    void earlierRowsReadAsBefore_data()
    {
        // These are raw column contents, put in place by the inspector connection, so the store's
        // writing side never sees them and only its reading is tested.
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("expected");
        QTest::newRow("quotes") << QStringLiteral("say ||INVERTED_COMMAS||hi||INVERTED_COMMA||s")
                                << QStringLiteral("say \"hi's");
        QTest::newRow("adjacent tokens")
            << QStringLiteral("||INVERTED_COMMAS||||INVERTED_COMMA||") << QStringLiteral("\"'");
        // What an earlier version wrote for 'INVERTED_COMMAS|| is that text again, no longer
        // the token that the second token's letters and the first one's pipes seemed to make.
        QTest::newRow("overlapping tokens")
            << QStringLiteral("||INVERTED_COMMA||INVERTED_COMMAS||")
            << QStringLiteral("'INVERTED_COMMAS||");
        // Read from the left, the first token gives ', one pipe and INVERTED_COMMAS stay as text,
        // and the last token gives ' again. Looking for the double token first would instead find
        // one in the middle, made from its neighbours' pipes.
        QTest::newRow("pipes beside a token")
            << QStringLiteral("||INVERTED_COMMA|||INVERTED_COMMAS||INVERTED_COMMA||")
            << QStringLiteral("'|INVERTED_COMMAS'");
        QTest::newRow("no token") << QStringLiteral("plain | text") << QStringLiteral("plain | text");
    }

    void earlierRowsReadAsBefore()
    {
        QFETCH(QString, stored);
        QFETCH(QString, expected);
        const QString name = key("earlier");
        const QString reader = QStringLiteral("tstpm-earlier");
        // Runs again for each data row with the same key, so adding a key that is already listed
        // has to count as success.
        QVERIFY(PreferenceManager::addPreference(name, QString(), QStringLiteral("text"), 1, 0));
        // Removes the value that the previous data row inserted for this key, so the reader has
        // just the one inserted next.
        QVERIFY(testcluster::exec(
            QStringLiteral("DELETE FROM preference_values WHERE preference = "
                           "(SELECT id FROM preferences WHERE key = ?)"),
            {name}));
        QVERIFY(testcluster::exec(
            QStringLiteral("INSERT INTO preference_values (preference, level, \"user\", version, "
                           "value, mandate) SELECT id, 3, ?, 0, ?, 0 FROM preferences "
                           "WHERE key = ?"),
            {reader, stored, name}));
        // A write drops the cached maps, so the row above is read afresh.
        QVERIFY(PreferenceManager::savePreference(
            value(key("earlier_other"), LEVEL_USER_DEFAULTS, QStringLiteral("x"))));
        const auto read = manager().preferenceMap(reader).value(name);
        QVERIFY(read);
        QCOMPARE(read->value(), QVariant(expected));
    }

    void keysLoseTheirQuoteCharacters()
    {
        // Both quote characters are dropped, so q'uo"ted and quoted name the same key. Callers may
        // use either spelling, and the calls below mix them on purpose.
        const QString quoted = PREFIX + QStringLiteral("q'uo\"ted");
        const QString clean = key("quoted");
        QVERIFY(PreferenceManager::addPreference(quoted, QString(), QStringLiteral("text"), 1, 0));
        QCOMPARE(testcluster::rows(QStringLiteral("SELECT count(*) FROM preferences WHERE key = ?"),
                                   {clean}),
                 (QList<QVariantList>{{1}}));
        QVERIFY(PreferenceManager::preferenceExists(quoted));
        QCOMPARE(manager().preferenceId(quoted), manager().preferenceId(clean));
        QVERIFY(manager().preferenceId(clean) > 0);

        QVERIFY(PreferenceManager::savePreference(value(quoted, LEVEL_USER_DEFAULTS, 7)));
        // The 7 was saved as an integer but comes back as the text "7": the key was added with the
        // type "text", and the listed type decides how a value is read.
        QCOMPARE(PreferenceManager::preference(clean, QVariant())->value(),
                 QVariant(QStringLiteral("7")));
        QCOMPARE(PreferenceManager::preference(quoted, QVariant())->key(), clean);

        QVERIFY(PreferenceManager::removePreference(quoted));
        QVERIFY(!PreferenceManager::preferenceExists(clean));
        // The id of an unknown key is -1, while listed keys have ids above 0. The removal went
        // through the quoted spelling and has to take the key's values along with the key.
        QCOMPARE(manager().preferenceId(clean), -1);
        QVERIFY(storedRows(clean).isEmpty());
    }

    void defaultsAreWrittenOnlyForListedKeys()
    {
        const QString unlisted = key("unlisted");
        // Reading an unlisted key with a default gives null, not a preference holding 42, and must
        // not list the key as a side effect. Callers have to be ready for the null.
        QVERIFY(!PreferenceManager::preference(unlisted, 42));
        QCOMPARE(testcluster::rows(QStringLiteral("SELECT count(*) FROM preferences WHERE key = ?"),
                                   {unlisted}),
                 (QList<QVariantList>{{0}}));

        const QString listed = key("listed");
        QVERIFY(
            PreferenceManager::addPreference(listed, QString(), QStringLiteral("integer"), 1, 0));
        // Being listed is not enough either: with an invalid default there is nothing to write, so
        // the result is null and no row appears.
        QVERIFY(!PreferenceManager::preference(listed, QVariant()));
        QVERIFY(storedRows(listed).isEmpty());

        // A read that writes: the key is listed, has no value and the default is valid, so 42 is
        // stored for everybody at the factory level.
        const auto created = PreferenceManager::preference(listed, 42);
        QVERIFY(created);
        QCOMPARE(created->level(), LEVEL_FACTORY_DEFAULTS);
        QCOMPARE(storedRows(listed),
                 (QList<QVariantList>{{0, ALL_USERS, QStringLiteral("42"), 0}}));
        // From now on the stored 42 answers, and the default 7 of this later call is neither
        // returned nor written.
        QCOMPARE(PreferenceManager::preference(listed, 7)->value(), QVariant(42));
    }

    void unknownTypeIsStoredAsText()
    {
        const QString name = key("maps");
        QVERIFY(PreferenceManager::addPreference(name, QString(), QStringLiteral("stringmapmap"), 1,
                                                 0));
        // The add succeeds despite the unknown type. The caller learns of the replacement only
        // from the warning, whose full text is compared because it names the type asked for, the
        // key and the type used.
        QCOMPARE(manager().preferenceType(name), QStringLiteral("text"));
        QCOMPARE(warnings(), QStringList{QStringLiteral("Preference type 'stringmapmap' of "
                                                        "'tstpm_maps' is not in the database, "
                                                        "stored as 'text'")});

        auto typed = value(name, LEVEL_USER_DEFAULTS, 1);
        // Only the type comes from this preference; the check that follows looks at the key's
        // listed type, which moves from "text" to "integer".
        QVERIFY(PreferenceManager::updatePreferenceType(typed));
        QCOMPARE(manager().preferenceType(name), QStringLiteral("integer"));

        // The warning from the add above has been checked. Clearing it makes the count below stand
        // for this update alone.
        m_logger->clear();
        auto unknown = std::make_shared<Preference>(name, QStringLiteral("no such type"),
                                                    LEVEL_USER_DEFAULTS, 1, QString(), 0, false, 0);
        QVERIFY(PreferenceManager::updatePreferenceType(unknown));
        // The key was an integer a moment ago, so an unknown type does change it: it falls back to
        // "text" and doesn't keep the type it had.
        QCOMPARE(manager().preferenceType(name), QStringLiteral("text"));
        QCOMPARE(warnings().size(), 1);
    }

    void pipelinePreferences()
    {
        const QString name = key("pipe_root");
        const auto created = PreferenceManager::addPipelinePreference(name);
        QVERIFY(created);
        QCOMPARE(created->level(), LEVEL_STUDIO_DEFAULTS);
        QCOMPARE(created->user(), ALL_USERS);
        QCOMPARE(created->pipeline(), 1);
        // Null means that nothing was created: here because the key is taken, and on the next line
        // because a key made of quotes alone has nothing left once they are dropped.
        QVERIFY(!PreferenceManager::addPipelinePreference(name));
        QVERIFY(!PreferenceManager::addPipelinePreference(QStringLiteral("''")));

        created->setValue(QStringLiteral("/studio/root"));
        QVERIFY(PreferenceManager::savePreference(created));
        const QString ordinary = key("pipe_ordinary");
        // An ordinary key at the same studio level, so that the list below has to choose by the
        // pipeline mark and not by the level.
        QVERIFY(PreferenceManager::savePreference(value(ordinary, LEVEL_STUDIO_DEFAULTS, 1)));

        auto pipeline = PreferenceManager::pipelinePreferences();
        QVERIFY(!pipeline.contains(ordinary));
        QVERIFY(pipeline.contains(name));
        QCOMPARE(pipeline.value(name)->value(), QVariant(QStringLiteral("/studio/root")));
        QCOMPARE(storedRows(name),
                 (QList<QVariantList>{{1, ALL_USERS, QStringLiteral("/studio/root"), 0}}));

        // Only pipeline keys take a new name this way.
        const QString renamed = key("pipe_renamed");
        QVERIFY(PreferenceManager::renamePipelinePreference(name, renamed));
        // Returns true although nothing is renamed, so the result doesn't tell whether a key took
        // the new name. The count below shows that the ordinary key is still there under its old
        // one.
        QVERIFY(PreferenceManager::renamePipelinePreference(ordinary, key("pipe_not_renamed")));
        pipeline = PreferenceManager::pipelinePreferences();
        QVERIFY(!pipeline.contains(name));
        QVERIFY(pipeline.contains(renamed));
        QCOMPARE(testcluster::rows(QStringLiteral("SELECT count(*) FROM preferences WHERE key = ?"),
                                   {ordinary}),
                 (QList<QVariantList>{{1}}));

        PreferenceManager::refresh();
        QVERIFY(PreferenceManager::removePreference(renamed));
        QVERIFY(!PreferenceManager::pipelinePreferences().contains(renamed));
        // Removing a pipeline key takes its value rows with it, as for ordinary keys.
        QVERIFY(storedRows(renamed).isEmpty());
    }

    void pipelineDevelopers()
    {
        // The key has to be listed first, since a default is written only for listed keys. The
        // setup deleted it, so no value from an earlier run can hold the list at another level.
        QVERIFY(PreferenceManager::addPreference(VORN_PIPELINE_DEVELOPERS.key, QString(),
                                                 QStringLiteral("stringlist"), 1, 0));
        const QStringList developers = {QStringLiteral("ann"), QStringLiteral("bob")};
        QVERIFY(PreferenceManager::setPipelineDevelopers(developers));
        QCOMPARE(PreferenceManager::pipelineDevelopers(), developers);
        // Stored once, for everybody, at the factory level the first read created.
        QCOMPARE(storedRows(VORN_PIPELINE_DEVELOPERS.key),
                 (QList<QVariantList>{{0, ALL_USERS,
                                       QStringLiteral("{||INVERTED_COMMAS||ann||INVERTED_COMMAS||, "
                                                      "||INVERTED_COMMAS||bob||INVERTED_COMMAS||}"),
                                       0}}));
    }

    // A refused statement fails its own operation with a WARNING; the store stays central and
    // the next operation works.
    void refusedStatementFailsOnlyThatOperation()
    {
        // The key has 95 characters: 6 of the prefix, 9 of "too_long_" and 80 times x. The test
        // counts on the database refusing a key of that length.
        const QString tooLong = key("too_long_") + QString(80, QLatin1Char('x'));
        // Starts as true, so the false checked below can only come from the call.
        bool added = true;
        try {
            added =
                PreferenceManager::addPreference(tooLong, QString(), QStringLiteral("text"), 1, 0);
        } catch (const exception::VornUIError& error) {
            // A refusal must be reported through the return value. An exception that reaches the
            // caller counts as a failure, even though the manager's callers could catch it.
            QFAIL(error.what());
        }
        QVERIFY(!added);
        // A switch to local preferences may arrive through the event loop. Running the pending
        // events first keeps the next check from passing merely because it came too early.
        QCoreApplication::processEvents();
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
        const QStringList lines = warnings();
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.at(0).contains(QStringLiteral("\tDatabase error: ")),
                 qPrintable(lines.at(0)));

        QVERIFY(PreferenceManager::addPreference(key("after_refusal"), QString(),
                                                 QStringLiteral("integer"), 1, 0));
        QVERIFY(
            PreferenceManager::savePreference(value(key("after_refusal"), LEVEL_USER_DEFAULTS, 4)));
        // The manager must still write to the database after the refusal, so the row is looked up
        // there and not through the manager, which could answer from elsewhere.
        QCOMPARE(storedRows(key("after_refusal")).size(), 1);
    }

    // A key that another client listed after this one read the key ids is no failure.
    void keyListedByAnotherClientMeanwhile()
    {
        const QString listed = key("listed_meanwhile");
        // Inserted past the manager, which goes on answering from the key ids it has read. That is
        // why the next check expects the key to be unknown.
        QVERIFY(testcluster::exec(
            QStringLiteral("INSERT INTO preferences (key, type) VALUES (?, 1)"), {listed}));
        QVERIFY(!PreferenceManager::preferenceExists(listed));
        // The database already has this key, so the add can't create it. It still has to return
        // true, take the key over as known and log no warning, because the caller's aim is met.
        QVERIFY(
            PreferenceManager::addPreference(listed, QString(), QStringLiteral("integer"), 1, 0));
        QVERIFY(PreferenceManager::preferenceExists(listed));
        QVERIFY(warnings().isEmpty());
    }
};

// Creates an application object for the run, which the call to processEvents() above needs to have
// any effect.
QTEST_MAIN(TestPreferenceManager)
#include "tst_preferencemanager.moc"
