/*
 * Stores, reads, replaces and removes layouts, tree model presets and level functions through
 * PreferenceManager on the test cluster. Results are checked by reading back through the manager
 * and, where the stored form or the row count matters, by querying the tables directly. The tests
 * share one database but not their data: they use different owners, whose names start with
 * "tstpr-", and initTestCase() deletes the rows with that prefix first. Refused input is
 * recognised by the message of the AssertionFailureError it raises.
 */
#include "PreferenceStoreFixture.h"

#include "preference/PreferenceManager.h"
#include "util/AssertionFailureError.h"

#include <QtTest>

using preference::LayoutRecord;
using preference::PreferenceManager;
using preference::TreeModelLevelFunction;
using preference::TreeModelPreset;

// Lets layoutChecks_data() keep a LayoutRecord in a column of the test table and QFETCH read it
// back.
Q_DECLARE_METATYPE(LayoutRecord)

namespace {

// The message of the assertion failure the call raised; empty when it raised none.
template<typename Call> QString failedCheck(Call call)
{
    // Other exception types are not caught here and reach the test itself.
    try {
        call();
    } catch (const exception::AssertionFailureError& error) {
        return error.message();
    }
    // A call that merely returns false also ends here, so comparing with an expected message fails
    // for it too.
    return QString();
}

// Counts a user's rows whatever the case of the stored name. The table name is put into the text
// because SQL cannot bind an identifier, while the user is bound as a value. A result without rows
// reads as 0, through the defaults of value().
int count(const QString& table, const QString& user)
{
    return testcluster::rows(
               QStringLiteral("SELECT count(*) FROM %1 WHERE lower(username) = lower(?)")
                   .arg(table),
               {user})
        .value(0)
        .value(0)
        .toInt();
}

// Keeps the order in which the functions were returned, so comparisons with a list of several
// names would depend on it.
QStringList names(const QList<TreeModelLevelFunction>& functions)
{
    QStringList out;
    for (const auto& function : functions)
        out << function.name;
    return out;
}

} // namespace

// Owners are written in mixed case on purpose: layouts keep the name as given, while presets and
// level functions store it in lower case, and the tests pin down both.
class TestPreferenceRecords : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_folder;

private slots:
    void initTestCase()
    {
        QVERIFY2(testcluster::missing().isEmpty(), qPrintable(testcluster::missing()));
        QVERIFY(testcluster::inspector().isOpen());
        for (const QString& table :
             {QStringLiteral("layouts"), QStringLiteral("tree_model_presets"),
              QStringLiteral("tree_model_level_functions")}) {
            // Rows left by an earlier run would spoil the exact counts below. Lowering the name
            // first lets one pattern match both "tstpr-Ann" and "tstpr-dora".
            QVERIFY(testcluster::exec(
                QStringLiteral("DELETE FROM %1 WHERE lower(username) LIKE 'tstpr-%'").arg(table)));
        }
        testcluster::pointStoreAt(m_folder, testcluster::host(), testcluster::prefsPassword());
        QVERIFY(PreferenceManager::instance());
        // With the store switched off the calls would answer empty and skip their checks, so the
        // tests below need it on.
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
    }

    void layoutsAreReplacedListedAndRemoved()
    {
        const QString owner = QStringLiteral("tstpr-Ann");
        QVERIFY(PreferenceManager::addLayout(owner, {QStringLiteral("main"), "Z2VvMQ==", "c3Qx"}));
        QVERIFY(PreferenceManager::addLayout(owner, {QStringLiteral("wide"), "Z2VvMg==", "c3Qy"}));
        // The same name again replaces the layout instead of failing on the table's key.
        QVERIFY(PreferenceManager::addLayout(owner, {QStringLiteral("main"), "Z2VvMw==", "c3Qz"}));
        // Three additions under two names leave two rows.
        QCOMPARE(count(QStringLiteral("layouts"), owner), 2);

        // Listing ignores case: "tstpr-ann" and "TSTPR-ANN" both have to find the layouts of
        // "tstpr-Ann".
        for (const QString& asked : {owner.toLower(), owner.toUpper()}) {
            const QList<LayoutRecord> layouts = PreferenceManager::layouts(asked);
            QCOMPARE(layouts.size(), 2);
            for (const LayoutRecord& layout : layouts) {
                if (layout.name == QLatin1String("main")) {
                    // These are the values of the third addition, so both geometry and state were
                    // replaced.
                    QCOMPARE(layout.geometry, QByteArray("Z2VvMw=="));
                    QCOMPARE(layout.state, QByteArray("c3Qz"));
                } else {
                    QCOMPARE(layout.name, QStringLiteral("wide"));
                    QCOMPARE(layout.geometry, QByteArray("Z2VvMg=="));
                }
            }
        }

        // Removal compares the owner exactly.
        QVERIFY(PreferenceManager::removeLayout(owner.toLower(), QStringLiteral("main")));
        // The removal above reported success although it matched no row, so only the number of
        // layouts left shows that nothing was deleted.
        QCOMPARE(PreferenceManager::layouts(owner).size(), 2);
        QVERIFY(PreferenceManager::removeLayout(owner, QStringLiteral("main")));
        const QList<LayoutRecord> left = PreferenceManager::layouts(owner);
        QCOMPARE(left.size(), 1);
        QCOMPARE(left.first().name, QStringLiteral("wide"));
    }

    void layoutChecks_data()
    {
        QTest::addColumn<QString>("user");
        QTest::addColumn<LayoutRecord>("layout");
        QTest::addColumn<QString>("message");
        // The rows start from a complete record and empty one value at a time, so the expected
        // message can come from one check only.
        const LayoutRecord complete{QStringLiteral("checked"), "Z2Vv", "c3Q="};
        LayoutRecord layout = complete;
        QTest::newRow("user") << QString() << layout << "Username is empty, cannot add layout";
        layout.name.clear();
        QTest::newRow("name") << "tstpr-checks" << layout
                              << "Layout name is empty, cannot add layout";
        // Restores the name cleared for the row before; otherwise the name check would answer
        // instead of the geometry check.
        layout = complete;
        layout.geometry.clear();
        QTest::newRow("geometry") << "tstpr-checks" << layout
                                  << "Geometry is empty, cannot add layout";
        layout = complete;
        layout.state.clear();
        QTest::newRow("state") << "tstpr-checks" << layout << "State is empty, cannot add layout";
    }

    void layoutChecks()
    {
        QFETCH(QString, user);
        QFETCH(LayoutRecord, layout);
        QFETCH(QString, message);
        QCOMPARE(failedCheck([&] { PreferenceManager::addLayout(user, layout); }), message);
        // A refused layout must not leave a row behind.
        QCOMPARE(count(QStringLiteral("layouts"), QStringLiteral("tstpr-checks")), 0);
    }

    void presetsPerUserAndType()
    {
        const QString owner = QStringLiteral("tstpr-Bob");
        const TreeModelPreset byStatus{QStringLiteral("by status"),
                                       QStringLiteral("job"),
                                       {QStringLiteral("status"), QStringLiteral("owner")}};
        QVERIFY(PreferenceManager::addTreeModelPreset(owner, byStatus));
        QVERIFY(PreferenceManager::addTreeModelPreset(
            owner,
            {QStringLiteral("by host"), QStringLiteral("worker"), {QStringLiteral("host")}}));
        QVERIFY(PreferenceManager::addTreeModelPreset(
            QStringLiteral("tstpr-carl"),
            {QStringLiteral("by status"), QStringLiteral("job"), {QStringLiteral("priority")}}));

        // The condition would also match a name stored in mixed case, and DISTINCT folds equal
        // names together. Getting the single value "tstpr-bob" therefore proves that both of Bob's
        // presets were stored in lower case.
        QCOMPARE(
            testcluster::rows(QStringLiteral("SELECT DISTINCT username FROM tree_model_presets "
                                             "WHERE lower(username) = ?"),
                              {owner.toLower()}),
            (QList<QVariantList>{{owner.toLower()}}));
        const QList<TreeModelPreset> presets =
            PreferenceManager::treeModelPresets(owner.toUpper(), QStringLiteral("job"));
        // Of the three presets stored, one differs in type and one belongs to another user under
        // the same name and type, so a missing filter on either would give two.
        QCOMPARE(presets.size(), 1);
        QCOMPARE(presets.first().name, byStatus.name);
        QCOMPARE(presets.first().type, byStatus.type);
        QCOMPARE(presets.first().state, byStatus.state);

        QCOMPARE(failedCheck([&] {
                     PreferenceManager::addTreeModelPreset(
                         owner, {QStringLiteral("empty"), QStringLiteral("job"), {}});
                 }),
                 QStringLiteral("TreeModelPreset state is empty, cannot add treeModelPreset"));
        // Still the two presets from above: the one with the empty state was not stored.
        QCOMPARE(count(QStringLiteral("tree_model_presets"), owner), 2);

        // Unlike removeLayout(), this finds the owner although the stored name differs in case.
        // The worker preset and the preset of the same name held by the other user must survive.
        QVERIFY(
            PreferenceManager::removeTreeModelPreset(owner, QStringLiteral("job"), byStatus.name));
        QVERIFY(PreferenceManager::treeModelPresets(owner, QStringLiteral("job")).isEmpty());
        QCOMPARE(PreferenceManager::treeModelPresets(owner, QStringLiteral("worker")).size(), 1);
        QCOMPARE(
            PreferenceManager::treeModelPresets(QStringLiteral("tstpr-carl"), QStringLiteral("job"))
                .size(),
            1);
    }

    void levelFunctionsAreStoredAsBase64OfUtf8()
    {
        const QString owner = QStringLiteral("tstpr-Dora");
        // Holds line breaks, quotes and characters outside Latin-1, so a conversion through a
        // narrower encoding would change the text and fail the comparisons.
        const QString script =
            QStringLiteral("def level(job):\n    return job['owner'] + \" – Grüße ✓ 渲染\"\n");
        QVERIFY(PreferenceManager::setTreeModelLevelFunctions(
            owner, {{QStringLiteral("by owner"), QStringLiteral("job"), owner, script},
                    {QStringLiteral("by rack"), QStringLiteral("worker"), owner,
                     QStringLiteral("return 1")}}));

        // Reads the raw column, since a round trip through the manager alone would not show how
        // the script is stored. The query filters by name only, so the result must be this one
        // row.
        QCOMPARE(testcluster::rows(QStringLiteral("SELECT username, python FROM "
                                                  "tree_model_level_functions WHERE name = ?"),
                                   {QStringLiteral("by owner")}),
                 (QList<QVariantList>{
                     {owner.toLower(), QString::fromLatin1(script.toUtf8().toBase64())}}));
        const QList<TreeModelLevelFunction> functions =
            PreferenceManager::treeModelLevelFunctions(owner.toLower(), QStringLiteral("job"));
        QCOMPARE(functions.size(), 1);
        QCOMPARE(functions.first().name, QStringLiteral("by owner"));
        QCOMPARE(functions.first().type, QStringLiteral("job"));
        // The record was handed over with the mixed-case owner but comes back with the stored,
        // lower-case name.
        QCOMPARE(functions.first().username, owner.toLower());
        QCOMPARE(functions.first().python, script);
    }

    void replacingLevelFunctionsDropsEveryType()
    {
        const QString owner = QStringLiteral("tstpr-Eve");
        const QString other = QStringLiteral("tstpr-frank");
        QVERIFY(PreferenceManager::setTreeModelLevelFunctions(
            owner, {{QStringLiteral("a"), QStringLiteral("job"), owner, QStringLiteral("1")},
                    {QStringLiteral("b"), QStringLiteral("worker"), owner, QStringLiteral("2")}}));
        QVERIFY(PreferenceManager::setTreeModelLevelFunctions(
            other, {{QStringLiteral("c"), QString(), other, QStringLiteral("3")}}));

        // The new list names only the job type, yet it replaces the whole set: "a" and "b" go and
        // "d" remains. The upper-case owner shows that the old rows are found regardless of case.
        QVERIFY(PreferenceManager::setTreeModelLevelFunctions(
            owner.toUpper(),
            {{QStringLiteral("d"), QStringLiteral("job"), owner, QStringLiteral("4")}}));
        QCOMPARE(names(PreferenceManager::treeModelLevelFunctions(owner, QStringLiteral("job"))),
                 QStringList{QStringLiteral("d")});
        QVERIFY(
            PreferenceManager::treeModelLevelFunctions(owner, QStringLiteral("worker")).isEmpty());
        // An empty type is a type like any other, and another user's functions stay.
        QCOMPARE(names(PreferenceManager::treeModelLevelFunctions(other, QString())),
                 QStringList{QStringLiteral("c")});
    }

    void failedReplacementKeepsTheStoredFunctions()
    {
        const QString owner = QStringLiteral("tstpr-Gus");
        QVERIFY(PreferenceManager::setTreeModelLevelFunctions(
            owner, {{QStringLiteral("kept"), QStringLiteral("job"), owner, QStringLiteral("1")}}));

        QCOMPARE(
            failedCheck([&] {
                // The valid function comes before the broken one, so a replacement that stopped
                // halfway would show as "new" in the list or as "kept" missing from it.
                PreferenceManager::setTreeModelLevelFunctions(
                    owner,
                    {{QStringLiteral("new"), QStringLiteral("job"), owner, QStringLiteral("2")},
                     {QStringLiteral("broken"), QStringLiteral("job"), owner, QString()}});
            }),
            QStringLiteral("Python is empty, cannot add treeModelLevelFunction"));
        QCOMPARE(names(PreferenceManager::treeModelLevelFunctions(owner, QStringLiteral("job"))),
                 QStringList{QStringLiteral("kept")});
        // The list is empty here, so the user name is checked even when there is no function to
        // store.
        QCOMPARE(failedCheck([&] { PreferenceManager::setTreeModelLevelFunctions(QString(), {}); }),
                 QStringLiteral("Username is empty, cannot add treeModelLevelFunction"));
        // Reading checks the user name as well, with a message of its own.
        QCOMPARE(failedCheck([&] {
                     PreferenceManager::treeModelLevelFunctions(QString(), QStringLiteral("job"));
                 }),
                 QStringLiteral("Username is empty, cannot retrieve tree_model_level_functions"));
    }
};

QTEST_MAIN(TestPreferenceRecords)
#include "tst_preferencerecords.moc"
