/*
 * Checks how filter text becomes a comparison: an operator table finds the operator in a term, a
 * comparator is looked up by key, and that comparator judges a cell against an operand. Most cases
 * are data rows, read by the slot of the same name. The operator texts are preferences and lookups
 * are cached, so a changed preference counts only after resetCaches(). The slot that changes them
 * puts the former texts back, since later slots share the same process and settings. A last slot
 * checks the extra room an item delegate adds.
 */
#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "model/SpacedItemDelegate.h"
#include "model/filter/Comparator.h"

#include <QStandardItemModel>
#include <QTemporaryDir>
#include <QtTest>

using namespace model::filter;

namespace {

// A null comparator becomes "none", so the data rows can state "no operator found" as text beside
// real keys.
QString classOf(const ComparatorPtr& comparator)
{
    if (!comparator)
        return QStringLiteral("none");
    return comparator->key();
}

// Writes only the preference. Lookups keep using the cached operators until resetCaches() is
// called.
void setOperator(const ConfigDefinition& definition, const QString& text)
{
    config::ConfigManager::get(definition)->setValue(text, true);
}

} // namespace

class TestFilterComparators : public QObject
{
    Q_OBJECT

    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Local preferences land in a settings file of this test's own.
        qputenv("HOME", m_home.path().toUtf8());
        // Both variables point into the temporary folder and are set before any preference is
        // touched, so setOperator() can't change the user's own settings.
        qputenv("XDG_CONFIG_HOME", m_home.path().toUtf8());
        QStandardPaths::setTestModeEnabled(true);
    }

    // Longer operators must come first: ":<" is a prefix of ":<=", so searching for it earlier
    // would take "priority:<=10" as less-than with the operand "=10". Equal lengths follow
    // character order.
    void operatorSearchOrder()
    {
        QCOMPARE(buildOperatorTable().operators,
                 QStringList({":<=", ":==", ":>=", ":<", ":=", ":>", ","}));
    }

    void comparatorForTerm_data()
    {
        QTest::addColumn<QString>("term");
        QTest::addColumn<QString>("key");
        // ":=" also matches at the same place in this term; ":==" wins because it is searched
        // first.
        QTest::newRow("exact before contains") << "x:==y"
                                               << "UI_FILTER_COLUMN_EXACT_EQUAL_TO";
        QTest::newRow("contains") << "name:=shot"
                                  << "UI_FILTER_COLUMN_EQUAL_TO";
        QTest::newRow("less before contains") << "a:<b:=c"
                                              << "UI_FILTER_COLUMN_LESS_THAN";
        QTest::newRow("less or equal") << "priority:<=10"
                                       << "UI_FILTER_COLUMN_LESS_OR_EQUAL_TO";
        QTest::newRow("greater or equal") << "id:>=7"
                                          << "UI_FILTER_COLUMN_GREATER_OR_EQUAL_TO";
        QTest::newRow("greater") << "id:>7"
                                 << "UI_FILTER_COLUMN_GREATER_THAN";
        QTest::newRow("plain text") << "shot"
                                    << "none";
        // The comma is in the operator table but has no comparator, so finding it gives the same
        // result as finding nothing.
        QTest::newRow("separator has none") << "a,b"
                                            << "none";
    }

    void comparatorForTerm()
    {
        QFETCH(QString, term);
        QFETCH(QString, key);
        // The qualified name is needed: inside the class, the slot of the same name hides the free
        // function.
        QCOMPARE(classOf(model::filter::comparatorForTerm(term)), key);
    }

    void compare_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("operand");
        QTest::addColumn<bool>("result");
        const QString contains = UI_FILTER_COLUMN_EQUAL_TO.key;
        const QString exact = UI_FILTER_COLUMN_EXACT_EQUAL_TO.key;
        const QString greater = UI_FILTER_COLUMN_GREATER_THAN.key;
        const QString greaterOrEqual = UI_FILTER_COLUMN_GREATER_OR_EQUAL_TO.key;
        const QString less = UI_FILTER_COLUMN_LESS_THAN.key;
        const QString lessOrEqual = UI_FILTER_COLUMN_LESS_OR_EQUAL_TO.key;
        QTest::newRow("contains, any case") << contains << "xABy"
                                            << "ab" << true;
        QTest::newRow("contains, star") << contains << "abbbc"
                                        << "a*c" << true;
        // The question mark stands for exactly one character. Read as a regular expression, "a?c"
        // would match "ac" and the result would be true.
        QTest::newRow("contains, question mark") << contains << "ac"
                                                 << "a?c" << false;
        QTest::newRow("contains, set") << contains << "shot_b"
                                       << "shot_[ab]" << true;
        QTest::newRow("exact, any case") << exact << "RUN"
                                         << "run" << true;
        QTest::newRow("exact, blanks around") << exact << "  run "
                                              << "run" << true;
        // The pattern has to cover the whole cell: "run" fails on "running", while "run.*" in the
        // next row reaches its end.
        QTest::newRow("exact, longer cell") << exact << "running"
                                            << "run" << false;
        QTest::newRow("exact, its own regex") << exact << "running"
                                              << "run.*" << true;
        QTest::newRow("greater, numbers") << greater << "10"
                                          << "9" << true;
        // "10a" is no number, so both sides are compared as text, where "1" sorts before "9".
        QTest::newRow("greater, text order") << greater << "10a"
                                             << "9" << false;
        QTest::newRow("greater, equal numbers") << greater << "5"
                                                << "5.0" << false;
        // Only a numeric comparison gives true here; as text, "5" sorts before "5.0".
        QTest::newRow("greater or equal, equal") << greaterOrEqual << "5"
                                                 << "5.0" << true;
        QTest::newRow("less, numbers") << less << "9"
                                       << "10" << true;
        QTest::newRow("less or equal, text") << lessOrEqual << "abc"
                                             << "abc" << true;
        // 16777217 is 2^24 + 1, which a float can't hold. It rounds to 16777216, so the two sides
        // are equal and greater-than is false.
        QTest::newRow("single precision equal") << greater << "16777217"
                                                << "16777216" << false;
    }

    void compare()
    {
        QFETCH(QString, key);
        QFETCH(QString, cell);
        QFETCH(QString, operand);
        QFETCH(bool, result);
        const ComparatorPtr comparator = comparatorRegistry().value(key);
        // A key missing from the registry yields a null pointer, which must stop the row before it
        // is dereferenced.
        QVERIFY(comparator);
        QCOMPARE(comparator->key(), key);
        QCOMPARE(comparator->compare(cell, operand), result);
    }

    // A bare date means the end of the day for > and <=, its start for >= and <.
    void bareDateOperand_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<bool>("result");
        // The operand "05/01" carries no year, so the cells are built with the current one to fall
        // on the same day.
        const QString year = QString::number(QDate::currentDate().year());
        const QString noon = year + "/05/01 12:00:00 pm";
        // One second past midnight, the first moments after the operand's day has ended.
        const QString nextDay = year + "/05/02 12:00:01 am";
        QTest::newRow("> same day") << UI_FILTER_COLUMN_GREATER_THAN.key << noon << false;
        QTest::newRow("> next day") << UI_FILTER_COLUMN_GREATER_THAN.key << nextDay << true;
        QTest::newRow(">= same day") << UI_FILTER_COLUMN_GREATER_OR_EQUAL_TO.key << noon << true;
        QTest::newRow("< same day") << UI_FILTER_COLUMN_LESS_THAN.key << noon << false;
        QTest::newRow("<= same day") << UI_FILTER_COLUMN_LESS_OR_EQUAL_TO.key << noon << true;
        QTest::newRow("<= next day") << UI_FILTER_COLUMN_LESS_OR_EQUAL_TO.key << nextDay << false;
    }

    void bareDateOperand()
    {
        QFETCH(QString, key);
        QFETCH(QString, cell);
        QFETCH(bool, result);
        // Both texts must parse as dates first; otherwise the comparison would say nothing about
        // the day's boundaries.
        QVERIFY2(cachedDateTime(cell).isValid(), qPrintable(cell));
        QVERIFY(cachedDateTime("05/01").isValid());
        QCOMPARE(comparatorRegistry().value(key)->compare(cell, "05/01"), result);
    }

    // The second call asks for a text already looked up, and the earlier failure must still be
    // reported as invalid.
    void cachedDateTimeKeepsInvalidParses()
    {
        QVERIFY(!cachedDateTime("no date").isValid());
        QVERIFY(!cachedDateTime("no date").isValid());
    }

    // Two operators set to one text: the key last in ascending order wins it.
    void sharedOperatorTextGoesToTheLastKey()
    {
        setOperator(UI_FILTER_COLUMN_GREATER_THAN, ":~");
        setOperator(UI_FILTER_COLUMN_LESS_THAN, ":~");
        // The cached operators date from before the change, so ":~" is still unknown here.
        QCOMPARE(classOf(model::filter::comparatorForTerm("a:~b")), QString("none"));
        resetCaches();
        // "UI_FILTER_COLUMN_LESS_THAN" sorts after "UI_FILTER_COLUMN_GREATER_THAN", so less-than
        // takes the shared text.
        QCOMPARE(classOf(model::filter::comparatorForTerm("a:~b")), UI_FILTER_COLUMN_LESS_THAN.key);
        // The shared text is listed once, and ":<" and ":>" are gone because no operator uses them
        // now.
        QCOMPARE(buildOperatorTable().operators,
                 QStringList({":<=", ":==", ":>=", ":=", ":~", ","}));
        // The former texts go back and the caches are dropped again, or later slots would run with
        // ":~".
        setOperator(UI_FILTER_COLUMN_GREATER_THAN, ":>");
        setOperator(UI_FILTER_COLUMN_LESS_THAN, ":<");
        resetCaches();
        QCOMPARE(classOf(model::filter::comparatorForTerm("a:~b")), QString("none"));
    }

    void spacedDelegateAddsRoom()
    {
        QStandardItemModel model(1, 1);
        model.setData(model.index(0, 0), QSize(100, 18), Qt::SizeHintRole);
        model::SpacedItemDelegate delegate;
        QStyleOptionViewItem option;
        // The delegate adds 20 to the width and 6 to the height of the model's own size hint, 100
        // by 18.
        QCOMPARE(delegate.sizeHint(option, model.index(0, 0)), QSize(120, 24));
    }
};

QTEST_MAIN(TestFilterComparators)
#include "tst_filtercomparators.moc"
