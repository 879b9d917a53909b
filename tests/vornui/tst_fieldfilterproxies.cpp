/*
 * Checks which rows the search and filter proxies let through, and in what order they sort them.
 * In the tree tests a batch of jobs goes to both the flat model and the grouping tree above it,
 * and the filter on top is read back as a list of record ids. The flat tests put a filter straight
 * over a QStandardItemModel. Search text is cut at commas into terms that must all hold, and value
 * lists, equality tests and status masks narrow the result further. The sort orders are also
 * tested alone, as comparators and as keys made in advance.
 */
#include "ItemFixtures.h"
#include "model/CustomTreeFieldFilterProxyModel.h"
#include "model/JobFieldFilterProxyModel.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "model/VornItemModel.h"
#include "model/WorkerFieldFilterProxyModel.h"
#include "util/AssertionFailureError.h"

#include <QAbstractItemModelTester>
#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <functional>

using model::CustomTreeFieldFilterProxyModel;
using model::VornItemCustomTreeProxyModel;
using model::VornItemModel;

namespace {

// Jobs 1..12: statuses cycle, users ann/bob/cyd, progress always set (a record row without a
// column-1 value would pass every filter).
type::VornItemModelData twelveJobs()
{
    // The modulo picks give running to 4, 8, 12, pending to 1, 5, 9, failed to 2, 6, 10 and
    // complete to 3, 7, 11. Users are ann for 3, 6, 9, 12, bob for 1, 4, 7, 10 and cyd for 2, 5,
    // 8, 11. The expected id lists below rest on this.
    const QStringList statuses{"running", "pending", "failed", "complete"};
    const QStringList users{"ann", "bob", "cyd"};
    type::VornItemModelData batch;
    for (int id = 1; id <= 12; ++id) {
        auto record = fixture::job(id, statuses.at(id % 4), users.at(id % 3));
        // Priorities run from 41 to 52, all of two digits.
        record->priority = 40 + id;
        type::VornItemData row = fixture::jobRow(record);
        // Progress is text such as "8%" for job 1 and "96%" for job 12. The differing lengths are
        // what set text order apart from numeric order in the search for progress below.
        row.values.insert(1, QStringLiteral("%1%").arg(id * 8));
        batch.insert(id, row);
    }
    return batch;
}

// Builds a grouping level whose key is the item's value in the given column, so rows with equal
// values share a group. The column is captured by value because the key function is kept after
// this call returns.
LevelFunction columnLevel(int column)
{
    return LevelFunction(LevelKeyFunction([column](const std::shared_ptr<type::VornItem>& item) {
                             return item->data(column);
                         }),
                         LevelFunction::defaultOrderFunction());
}

// The flat list grouped by user, under the filter.
struct TreeChain
{
    // The order of these members matters: they are destroyed in reverse, so the filter goes before
    // the tree it reads, and the tree before the flat model.
    VornItemModel flat{fixture::JOB_COLUMNS};
    VornItemCustomTreeProxyModel tree;
    CustomTreeFieldFilterProxyModel filter;

    explicit TreeChain(const QList<int>& searchColumns, bool groupByUser = true)
        : filter(searchColumns)
    {
        // Column 5 holds the user, so grouping gives three groups of four jobs. Without a level
        // the records sit at the top of the tree, which some tests use to count rows directly.
        if (groupByUser)
            tree.addLevel(columnLevel(5).key, columnLevel(5).groupOrder);
        tree.setSourceModel(&flat);
        flat.refresh(twelveJobs());
        tree.refresh(twelveJobs());
        // Attached last, when the tree is already filled, so the filter has to take in existing
        // rows and not just later inserts.
        filter.setSourceModel(&tree);
    }

    // Ids of the record rows the filter shows, ascending.
    QList<int> shownIds() const
    {
        // Sorting makes the result independent of group order and of any sort on the filter, so
        // tests can compare against plain ascending lists.
        QList<int> ids;
        collect(QModelIndex(), ids);
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // Walks the filtered tree depth first. Group rows are descended into but not listed, so an
    // emptied group adds nothing; record rows add the id shown in column 0.
    void collect(const QModelIndex& parent, QList<int>& ids) const
    {
        for (int row = 0; row < filter.rowCount(parent); ++row) {
            const QModelIndex index = filter.index(row, 0, parent);
            // The tree knows its own indexes only, so the filter's index has to be mapped back
            // before asking whether it is a group.
            if (tree.isGroupIndex(filter.mapToSource(index)))
                collect(index, ids);
            else
                ids.append(index.data().toInt());
        }
    }
};

// Lets an expected list be written inside a test macro: the call's parentheses shield the commas,
// which bare braces would not.
QList<int> ids(std::initializer_list<int> list)
{
    return QList<int>(list);
}

QList<int> allIds()
{
    QList<int> list;
    for (int id = 1; id <= 12; ++id)
        list.append(id);
    return list;
}

} // namespace

class TestFieldFilterProxies : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    // Moves the home and configuration folders into the temporary directory and turns on Qt's test
    // paths, so that nothing the models look up or store touches the real user's files.
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        qputenv("HOME", m_home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }

    void treeSearchTerms_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QList<int>>("expected");
        // Empty terms restrict nothing, whether the text is empty, is a lone comma, or names a
        // field with no value. A term with a second operator, in contrast, matches no row at all.
        QTest::newRow("empty") << "" << allIds();
        QTest::newRow("one separator: two empty terms") << "," << allIds();
        QTest::newRow("contains nothing") << "status:=" << allIds();
        QTest::newRow("operator twice") << "a:=b:=c" << QList<int>();
        // The contains operator ignores case and accepts wildcards. In "b 1?" the question mark
        // needs one more character, so job 10 to job 12 match and job 1 does not.
        QTest::newRow("contains") << "status:=RUN" << ids({4, 8, 12});
        QTest::newRow("contains wildcard") << "name:=b 1?" << ids({10, 11, 12});
        // Field names are case-sensitive. "Status" is therefore unknown and the term falls back to
        // column 0, the id, where 1, 10, 11 and 12 contain a 1.
        QTest::newRow("capital field tests column 0") << "Status:=1" << ids({1, 10, 11, 12});
        // The exact operator must match the whole value, so "job 10" is out. The value is still a
        // pattern, as the alternatives in the next row show.
        QTest::newRow("exact") << "name:==job 1" << ids({1});
        QTest::newRow("exact regexp") << "status:==(failed|complete)" << ids({2, 3, 6, 7, 10, 11});
        // Job 8 has priority 48 and stays out, as the comparison is strict; jobs 9 to 12 have 49
        // to 52.
        QTest::newRow("numeric greater") << "priority:>48" << ids({9, 10, 11, 12});
        // Progress is compared as text: "16%" sorts before "2", while "8%" and "24%" do not, so
        // job 2 alone is left. Compared as numbers, no job would be below 2.
        QTest::newRow("text order on progress") << "progress:<2" << ids({2});
        // Both terms must hold: 4, 8 and 12 are running, 3, 6, 9 and 12 belong to ann, and the one
        // in common is 12.
        QTest::newRow("two terms") << "status:=run,user:==ann" << ids({12});
        QTest::newRow("plain text") << "job 1" << ids({1, 10, 11, 12});
        // Plain text needs to match just a part of a value, so the single character asked for by
        // the question mark is also found in "job 10". A bracket set likewise picks one character
        // out of several.
        QTest::newRow("plain wildcard") << "j*b ?" << allIds();
        QTest::newRow("plain bracket set") << "job [23]" << ids({2, 3});
        QTest::newRow("plain misses") << "nobody" << QList<int>();
        QTest::newRow("unknown field tests column 0") << "colour:=7" << ids({7});
    }

    void treeSearchTerms()
    {
        QFETCH(QString, text);
        QFETCH(QList<int>, expected);
        TreeChain chain({0, 1, 2, 3, 4, 5});
        // The tester listens to the filter's signals while the search text changes and reports
        // broken indexes or row counts as test failures, beyond what the id comparison would
        // notice.
        QAbstractItemModelTester tester(&chain.filter,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        chain.filter.setSearchText(text);
        QCOMPARE(chain.shownIds(), expected);
        // The whole text is kept as the filter's pattern, commas and operators included, so code
        // that reads the pattern gets back what was typed.
        QCOMPARE(chain.filter.filterRegExp().pattern(), text);
    }

    void groupLabelSelectsItsMembers()
    {
        // The user column is not searched, yet the group row "bob" lets bob's jobs through.
        TreeChain chain({0, 3});
        chain.filter.setSearchText(QStringLiteral("bob"));
        QCOMPARE(chain.shownIds(), ids({1, 4, 7, 10}));
        // Every group row stays, even an emptied one.
        QCOMPARE(chain.filter.rowCount(), 3);
    }

    void searchTermsFollowTheHeaderMap()
    {
        // Terms set before the source model arrives find their columns once it does.
        VornItemModel flat(fixture::JOB_COLUMNS);
        VornItemCustomTreeProxyModel tree;
        tree.setSourceModel(&flat);
        flat.refresh(twelveJobs());
        tree.refresh(twelveJobs());
        CustomTreeFieldFilterProxyModel filter({0});
        // There is no header to look the field up in yet. If its column were fixed at this point,
        // the term would have to fall back as an unknown field does.
        filter.setSearchText(QStringLiteral("user:==cyd"));
        filter.setSourceModel(&tree);
        // No level was added, so the top rows are the records themselves: cyd's jobs 2, 5, 8 and
        // 11.
        QCOMPARE(filter.rowCount(), 4);
        QCOMPARE(filter.searchTerms(), QStringList{"user:==cyd"});
        // Clearing the text leaves an empty term list, not a list with one empty term.
        filter.setSearchText(QString());
        QVERIFY(filter.searchTerms().isEmpty());
    }

    void valueListAndEquality()
    {
        TreeChain chain({0, 1, 2, 3, 4, 5}, false);
        QAbstractItemModelTester tester(&chain.filter,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The list lets a row through when its status equals one of the entries: 4, 8, 12 are
        // running and 2, 6, 10 have failed.
        chain.filter.setValueListColumn(2, {"running", "failed"});
        QCOMPARE(chain.shownIds(), ids({2, 4, 6, 8, 10, 12}));
        // Exact and case-sensitive.
        chain.filter.setValueListColumn(2, {"Running"});
        QCOMPARE(chain.shownIds(), QList<int>());
        chain.filter.setValueListColumn(2, {"running", "failed"});
        // The tests add up: of the six jobs from the list ann owns 6 and 12, and the search for
        // "job 1" then leaves 12.
        chain.filter.setEqualityColumn(5, QStringLiteral("ann"));
        QCOMPARE(chain.shownIds(), ids({6, 12}));
        chain.filter.setSearchText(QStringLiteral("job 1"));
        QCOMPARE(chain.shownIds(), ids({12}));
        // Column -1 switches the equality test off. The value list is separate and stays in force,
        // so the six jobs come back.
        chain.filter.setEqualityColumn(-1, QVariant());
        chain.filter.setSearchText(QString());
        QCOMPARE(chain.shownIds(), ids({2, 4, 6, 8, 10, 12}));
        // An empty list turns the test off and resets the column to -1; it does not mean that no
        // value is allowed.
        chain.filter.setValueListColumn(2, {});
        QCOMPARE(chain.filter.valueListColumn(), -1);
        QCOMPARE(chain.shownIds(), allIds());
        // A column beyond the source's columns skips the test.
        chain.filter.setValueListColumn(40, {"running"});
        QCOMPARE(chain.shownIds(), allIds());
    }

    void rowWithoutColumnOneValueIsAlwaysShown()
    {
        TreeChain chain({0, 3}, false);
        type::VornItemModelData batch;
        // This row is built without the column 1 value that twelveJobs adds. The search text and
        // the status list would both reject it, yet it stays visible.
        batch.insert(99, fixture::jobRow(fixture::job(99, "running")));
        chain.flat.refresh(batch);
        chain.tree.refresh(batch);
        chain.filter.setSearchText(QStringLiteral("nothing matches this"));
        chain.filter.setValueListColumn(2, {"failed"});
        QCOMPARE(chain.shownIds(), ids({99}));
    }

    void filterFollowsLiveBatches()
    {
        TreeChain chain({0, 2});
        QAbstractItemModelTester tester(&chain.filter,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        chain.filter.setSearchText(QStringLiteral("status:==killed"));
        QCOMPARE(chain.shownIds(), QList<int>());
        type::VornItemModelData batch = twelveJobs();
        // Job 3 changes status inside ann's existing group, while job 5 also moves to a user not
        // seen before. The filter must handle both a changed row and a newly created group.
        for (int id : {3, 5}) {
            auto record = fixture::job(id, "killed", id == 3 ? "ann" : "zed");
            type::VornItemData row = fixture::jobRow(record);
            // Without a progress value these rows would pass the filter whatever their status, and
            // the check would prove nothing.
            row.values.insert(1, QStringLiteral("1%"));
            batch.insert(id, row);
        }
        chain.flat.refresh(batch);
        chain.tree.refresh(batch);
        QCOMPARE(chain.shownIds(), ids({3, 5}));
        // The removal goes to the tree alone; the filter has to follow the tree's signals and drop
        // the row.
        chain.tree.removeItems({3});
        QCOMPARE(chain.shownIds(), ids({5}));
    }

    // A source of the wrong kind is refused by an exception when it is set, not later while rows
    // are being filtered.
    void treeRefusesOtherSources()
    {
        CustomTreeFieldFilterProxyModel filter({0});
        QStandardItemModel other;
        QVERIFY_EXCEPTION_THROWN(filter.setSourceModel(&other), exception::AssertionFailureError);
    }

    void treeSortKeepsGroupsAndOrdersRecords()
    {
        TreeChain chain({0});
        // Descending is tried first because it would turn the groups around if they were sorted
        // like records.
        chain.filter.sort(4, Qt::DescendingOrder);
        QStringList groups;
        for (int row = 0; row < chain.filter.rowCount(); ++row)
            groups.append(chain.filter.index(row, 0).data().toString());
        // Groups keep the tree's group order whichever way the records sort.
        QStringList sourceGroups;
        for (int row = 0; row < chain.tree.rowCount(); ++row)
            sourceGroups.append(chain.tree.index(row, 0).data().toString());
        QCOMPARE(groups, sourceGroups);
        // Finds ann's group by the start of its label instead of a fixed row. value(0) gives an
        // invalid index when nothing matches, so the check below fails cleanly where at(0) would
        // assert.
        const QModelIndex ann =
            chain.filter
                .match(chain.filter.index(0, 0), Qt::DisplayRole, "ann", 1, Qt::MatchStartsWith)
                .value(0);
        QVERIFY(ann.isValid());
        QList<int> priorities;
        for (int row = 0; row < chain.filter.rowCount(ann); ++row)
            priorities.append(chain.filter.index(row, 4, ann).data().toInt());
        // Ann's jobs 3, 6, 9 and 12 have priorities 43, 46, 49 and 52, here from the highest down.
        QCOMPARE(priorities, QList<int>({52, 49, 46, 43}));
        chain.filter.sort(4, Qt::AscendingOrder);
        for (int row = 0; row < chain.filter.rowCount(); ++row)
            QCOMPARE(chain.filter.index(row, 0).data().toString(), sourceGroups.at(row));
    }

    void orders_data()
    {
        QTest::addColumn<QString>("order");
        QTest::addColumn<QVariant>("smaller");
        QTest::addColumn<QVariant>("larger");
        // Pairs compare by first number, then by second: 1-10 comes before 2-1, and 2-1 before
        // 2-3. Text that is no pair sorts behind the pairs.
        QTest::newRow("pair first number") << "pair" << QVariant("1-10") << QVariant("2-1");
        QTest::newRow("pair second number") << "pair" << QVariant("2-1") << QVariant("2-3");
        QTest::newRow("pair before other text") << "pair" << QVariant("9-9") << QVariant("abc");
        // The numeric order uses the first number found in the text, with its fraction: 3 from
        // "frame 3", 1.5 from "v1.5 x". Text without a number counts as 0, and equal numbers are
        // settled by comparing the texts.
        QTest::newRow("numeric 9 10") << "numeric" << QVariant("9") << QVariant("10");
        QTest::newRow("numeric first number")
            << "numeric" << QVariant("frame 3") << QVariant("frame 12");
        QTest::newRow("numeric fraction") << "numeric" << QVariant("v1.5 x") << QVariant("v1.75");
        QTest::newRow("numeric no number is 0") << "numeric" << QVariant("abc") << QVariant("5");
        QTest::newRow("numeric ties by text") << "numeric" << QVariant("a 3") << QVariant("b 3");
        // The general order goes by the kind of value: integers compare as numbers, but two texts
        // compare as texts, so "10" comes before "9". An invalid value sorts first, and a date
        // comes before the "--" shown for an unset one.
        QTest::newRow("general ints") << "general" << QVariant(9) << QVariant(10);
        QTest::newRow("general texts") << "general" << QVariant("10") << QVariant("9");
        QTest::newRow("general dates before unset")
            << "general" << QVariant(QDateTime(QDate(2026, 1, 1), QTime(0, 0))) << QVariant("--");
        QTest::newRow("general invalid first") << "general" << QVariant() << QVariant(0);
    }

    void orders()
    {
        QFETCH(QString, order);
        QFETCH(QVariant, smaller);
        QFETCH(QVariant, larger);
        // Picks one of three plain functions with the same signature. A name other than the first
        // two ends up at the general order, so a new order needs its own branch here.
        const auto less = order == "pair"      ? model::numberPairLess
                          : order == "numeric" ? model::numericTextLess
                                               : model::generalValueLess;
        QVERIFY(less(smaller, larger));
        // The reverse is checked too, since a comparator that returned true for everything would
        // pass the first check.
        QVERIFY(!less(larger, smaller));
    }

    void ordersAreStrictWeakOrders()
    {
        // Every mix of kinds a list column can hold; a sort needs irreflexivity, asymmetry and
        // transitivity of both the order and its equivalence.
        const QList<QVariant> values{QVariant(),
                                     QVariant(10),
                                     QVariant(9.5),
                                     QVariant("9"),
                                     QVariant("10"),
                                     QVariant("10a"),
                                     QVariant("abc"),
                                     QVariant("--"),
                                     QVariant("frame 12"),
                                     QVariant("frame 3"),
                                     QVariant("1-10"),
                                     QVariant("2-1"),
                                     QVariant("-5"),
                                     QVariant("nan"),
                                     QVariant(QDateTime(QDate(2026, 1, 1), QTime(0, 0))),
                                     QVariant(QDateTime(QDate(2025, 1, 1), QTime(0, 0)))};
        // Sixteen values give 4096 triples for each order. Mixed kinds are the risk: two values
        // compared as numbers and a third compared as text can form a cycle, and std::sort has
        // undefined behaviour with such an order.
        for (auto less : {model::numberPairLess, model::numericTextLess, model::generalValueLess}) {
            for (const QVariant& a : values) {
                QVERIFY(!less(a, a));
                for (const QVariant& b : values) {
                    QVERIFY(!(less(a, b) && less(b, a)));
                    for (const QVariant& c : values) {
                        if (less(a, b) && less(b, c))
                            QVERIFY2(less(a, c), qPrintable(a.toString() + " " + c.toString()));
                        // Values count as the same when neither is less than the other. This must
                        // carry over as well: if a ties with b and b with c, then a must tie with
                        // c. An order that treated a not-a-number value as equal to everything
                        // would fail here.
                        const bool abSame = !less(a, b) && !less(b, a);
                        const bool bcSame = !less(b, c) && !less(c, b);
                        if (abSame && bcSame)
                            QVERIFY(!less(a, c) && !less(c, a));
                    }
                }
            }
        }
    }

    // A long frame list sorts by keys made once per row: each key order must agree with its
    // comparator on every pair of values a column can hold.
    void sortKeysAgreeWithTheOrders()
    {
        // Holds more awkward values than the list above: an empty text, a real NaN, a date without
        // time, an invalid date-time, and "2 of 1", which has two numbers but no dash.
        const QList<QVariant> values{QVariant(),
                                     QVariant(QString()),
                                     QVariant(10),
                                     QVariant(9.5),
                                     QVariant(qQNaN()),
                                     QVariant("9"),
                                     QVariant("10"),
                                     QVariant("10a"),
                                     QVariant("abc"),
                                     QVariant("--"),
                                     QVariant("frame 12"),
                                     QVariant("frame 3"),
                                     QVariant("v1.5 x"),
                                     QVariant("1-10"),
                                     QVariant("2-1"),
                                     QVariant("2 of 1"),
                                     QVariant("-5"),
                                     QVariant("nan"),
                                     QVariant(QDate(2026, 1, 1)),
                                     QVariant(QDateTime()),
                                     QVariant(QDateTime(QDate(2026, 1, 1), QTime(0, 0))),
                                     QVariant(QDateTime(QDate(2025, 1, 1), QTime(0, 0)))};
        // Ties each key rule to the comparator it has to reproduce. A rule added to the model
        // needs a row here to be covered.
        const QList<QPair<model::SortRule, bool (*)(const QVariant&, const QVariant&)>> orders{
            {model::SortRule::NumberPair, model::numberPairLess},
            {model::SortRule::NumericText, model::numericTextLess},
            {model::SortRule::General, model::generalValueLess}};
        for (const auto& [rule, less] : orders) {
            for (const QVariant& a : values) {
                const model::SortKey aKey = model::sortKeyOf(a, rule);
                for (const QVariant& b : values) {
                    const model::SortKey bKey = model::sortKeyOf(b, rule);
                    // Compares the two answers, not just the cases where one is true, so ties must
                    // agree as well. Both keys are made under the same rule.
                    QVERIFY2(model::sortKeyLess(aKey, bKey) == less(a, b),
                             qPrintable(QStringLiteral("rule %1: %2 < %3")
                                            .arg(int(rule))
                                            .arg(a.toString(), b.toString())));
                }
            }
        }
    }

    void flatProxySortsPairAndNumericColumns()
    {
        QStandardItemModel source(0, 3);
        const QStringList frames{"2-3", "1-10", "2-1", "abc"};
        const QStringList names{"frame 12", "frame 3", "10", "9"};
        for (int row = 0; row < frames.size(); ++row)
            source.appendRow({new QStandardItem(frames.at(row)), new QStandardItem(names.at(row)),
                              new QStandardItem(QString::number(row))});
        model::CustomFieldFilterProxyModel proxy({0, 1});
        // Sort rules are set per column: column 0 compares as number pairs and column 1 by the
        // first number in the text.
        proxy.addPairColumn(0);
        proxy.addNumericColumn(1);
        proxy.setSourceModel(&source);
        QAbstractItemModelTester tester(&proxy,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // Reads the texts through the proxy, so they come in the order it shows and not in the
        // order of the source.
        auto column = [&proxy](int c) {
            QStringList texts;
            for (int row = 0; row < proxy.rowCount(); ++row)
                texts.append(proxy.index(row, c).data().toString());
            return texts;
        };
        proxy.sort(0);
        QCOMPARE(column(0), QStringList({"1-10", "2-1", "2-3", "abc"}));
        proxy.sort(1);
        // The sort numbers are 3, 9, 10 and 12. Plain text order would have put "10" first and "9"
        // second.
        QCOMPARE(column(1), QStringList({"frame 3", "9", "10", "frame 12"}));
        // Negative columns are refused by an exception, for both kinds of rule.
        QVERIFY_EXCEPTION_THROWN(proxy.addNumericColumn(-1), exception::AssertionFailureError);
        QVERIFY_EXCEPTION_THROWN(proxy.addPairColumn(-2), exception::AssertionFailureError);
    }

    // A long list behind an empty filter is mapped without reading its rows; a pattern set and
    // cleared again (by each setter) reads them and then no longer does.
    void flatProxyReadsNoRowWithoutTerms()
    {
        class CountingModel : public QStandardItemModel
        {
        public:
            using QStandardItemModel::QStandardItemModel;
            // Counts each read of a cell. The counter is mutable because data() is const.
            QVariant data(const QModelIndex& index, int role) const override
            {
                ++reads;
                return QStandardItemModel::data(index, role);
            }
            mutable int reads = 0;
        };
        constexpr int kRows = 2000;
        CountingModel source(0, 2);
        source.setHorizontalHeaderLabels({"Frame", "Status"});
        for (int row = 0; row < kRows; ++row)
            source.appendRow({new QStandardItem(QString::number(row)),
                              new QStandardItem(row % 2 ? "done" : "failed")});
        model::CustomFieldFilterProxyModel proxy({0, 1});
        proxy.setSourceModel(&source);
        // Resets the counter, runs the step and then asks for the row count. The proxy builds its
        // map lazily, so without that last call the reads would fall outside the measurement.
        const auto readsOf = [&](const std::function<void()>& step) -> int {
            source.reads = 0;
            step();
            proxy.rowCount(); // the map is built
            return source.reads;
        };
        // All 2000 rows are mapped, yet no cell was read: with no pattern there is nothing to test
        // a row against.
        QCOMPARE(readsOf([] {}), 0);
        QCOMPARE(proxy.rowCount(), kRows);
        // At least one read per row is needed to test it. The upper bound is left open, since a
        // row may have several columns read.
        QVERIFY(readsOf([&] { proxy.setFilterRegExp(QStringLiteral("done")); }) >= kRows);
        // Odd rows are "done" and even rows "failed", so either pattern leaves 1000 rows.
        QCOMPARE(proxy.rowCount(), kRows / 2);
        // The pattern is set and cleared through different setters on purpose: any of them must
        // bring back the state in which no row is read.
        QCOMPARE(readsOf([&] { proxy.setFilterRegExp(QString()); }), 0);
        QCOMPARE(proxy.rowCount(), kRows);
        QVERIFY(readsOf([&] { proxy.setFilterFixedString(QStringLiteral("fail")); }) >= kRows);
        QCOMPARE(proxy.rowCount(), kRows / 2);
        QCOMPARE(readsOf([&] { proxy.setFilterWildcard(QString()); }), 0);
        QCOMPARE(proxy.rowCount(), kRows);
    }

    void flatProxyFiltersByItsPattern()
    {
        QStandardItemModel source(0, 3);
        source.setHorizontalHeaderLabels({"Frame", "Status", "Host"});
        const QList<QStringList> rows{
            {"1", "done", "alpha"}, {"2", "failed", "beta"}, {"3", "done", "gamma"}};
        for (const QStringList& row : rows)
            source.appendRow({new QStandardItem(row.at(0)), new QStandardItem(row.at(1)),
                              new QStandardItem(row.at(2))});
        // The host column is not searched, so the header map lacks it.
        model::CustomFieldFilterProxyModel proxy({0, 1});
        proxy.setSourceModel(&source);
        QAbstractItemModelTester tester(&proxy,
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // The field name is matched against the header "Status" although the case differs. Rows 1
        // and 3 are done.
        proxy.setFilterRegExp(QStringLiteral("status:==done"));
        QCOMPARE(proxy.rowCount(), 2);
        proxy.setFilterRegExp(QStringLiteral("DONE , 3"));
        QCOMPARE(proxy.rowCount(), 0); // " 3" and "DONE " hold blanks
        // DONE matches rows 1 and 3 regardless of case, and 3 matches the frame of row 3 alone, so
        // one row satisfies both terms.
        proxy.setFilterRegExp(QStringLiteral("DONE,3"));
        QCOMPARE(proxy.rowCount(), 1);
        // The unknown field falls back to column 0, where the frame "2" matches; the host "beta"
        // plays no part.
        proxy.setFilterRegExp(QStringLiteral("host:=2"));
        QCOMPARE(proxy.rowCount(), 1);
        // The text exists in the host column alone, and plain terms look at the searched columns 0
        // and 1 only.
        proxy.setFilterRegExp(QStringLiteral("alpha"));
        QCOMPARE(proxy.rowCount(), 0);
        proxy.setFilterRegExp(QString());
        QCOMPARE(proxy.rowCount(), 3);
    }

    void statusAndStateMasks()
    {
        QStandardItemModel workers(0, 2);
        for (const char* state : {"idle", "running", "down", "retired"})
            workers.appendRow(
                {new QStandardItem(QStringLiteral("host-") + state), new QStandardItem(state)});
        model::WorkerFieldFilterProxyModel workerProxy({0, 1});
        workerProxy.setSourceModel(&workers);
        // The proxy has its state column without this test setting it. A mask made by default
        // hides nothing, so all four rows show.
        QCOMPARE(workerProxy.stateColumn(), 1);
        QCOMPARE(workerProxy.rowCount(), 4);
        model::WorkerStateMask idleOnly;
        // The map gives a bit number, not a bit value, so it has to be shifted into place before
        // it is set.
        idleOnly.setBits(1u << model::WorkerStateMask::stateMap().value("idle"));
        workerProxy.setMask(idleOnly);
        // A state outside the table always passes.
        QCOMPARE(workerProxy.rowCount(), 2);
        // Mask and pattern must both pass. The mask lets idle and retired through, and the text
        // then leaves the retired host.
        workerProxy.setFilterRegExp(QStringLiteral("retired"));
        QCOMPARE(workerProxy.rowCount(), 1);

        QStandardItemModel jobs(0, 3);
        for (const char* status : {"failed", "badlogin", "running", "paused"})
            jobs.appendRow(
                {new QStandardItem("7"), new QStandardItem("50%"), new QStandardItem(status)});
        model::JobFieldFilterProxyModel jobProxy({0, 1, 2});
        jobProxy.setSourceModel(&jobs);
        QCOMPARE(jobProxy.statusColumn(), 2);
        // Setting the bit of "failed" shows two of the four jobs: "badlogin" passes along with it,
        // while running and paused are hidden.
        model::JobStatusMask failedOnes;
        failedOnes.setBits(1u << model::JobStatusMask::statusMap().value("failed"));
        jobProxy.setMask(failedOnes);
        QCOMPARE(jobProxy.rowCount(), 2);
        jobProxy.setFilterRegExp(QStringLiteral("bad"));
        QCOMPARE(jobProxy.rowCount(), 1);
        // A mask made by default lifts the restriction again, and with the pattern cleared all
        // four jobs return.
        jobProxy.setMask(model::JobStatusMask());
        jobProxy.setFilterRegExp(QString());
        QCOMPARE(jobProxy.rowCount(), 4);
    }
};

QTEST_MAIN(TestFieldFilterProxies)
#include "tst_fieldfilterproxies.moc"
