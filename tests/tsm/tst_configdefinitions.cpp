/*
 * Checks the configuration definitions as constants: their keys, areas, positions, default values,
 * descriptions and the lists built from them. A table of name and definition pairs, filled while
 * statics are initialised, feeds the checks that apply to each definition, and a second static
 * copies the plugin list in the same phase. The remaining tests read the constants directly and
 * pin selected defaults and texts, so a deliberate change to one of those has to be made here too.
 */
#include "config/ConfigDefinitions.h"
#include "util/ValueTypes.h"

#include <QSet>
#include <QtTest>

// Lets a ConfigDefinition travel in a QVariant, which QtTest needs for the "definition" data
// column. The macro specialises a Qt template and so has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(ConfigDefinition)

namespace {

struct NamedDefinition
{
    // Points at a string literal, which lives as long as the program, and serves directly as the
    // message of QVERIFY2.
    const char* constantName;
    // A copy, not a reference: the tests see what the constant held when the table was built, not
    // what it holds later.
    ConfigDefinition definition;
};

// Writes the name once and uses it twice, so text and constant cannot drift apart:
// VORN_NAMED(UI_FONT_SIZE) becomes NamedDefinition{"UI_FONT_SIZE", UI_FONT_SIZE}.
#define VORN_NAMED(constant)                                                                       \
    NamedDefinition                                                                                \
    {                                                                                              \
#constant, constant                                                                        \
    }

// Copies made by other statics before main, as the value registry makes them.
const QList<NamedDefinition> g_allDefinitions = {
    VORN_NAMED(UI_FONT_SIZE),
    VORN_NAMED(UI_STATUS_BUTTONS_USE_THEME_HUE),
    VORN_NAMED(UI_STATUS_BUTTON_ICON_SIZE),
    VORN_NAMED(UI_STATUS_BUTTON_SHOW_LABELS),
    VORN_NAMED(UI_STATUS_BUTTON_SHOW_ICONS),
    VORN_NAMED(UI_JOB_LIST_AS_TREE),
    VORN_NAMED(UI_PANEL_TAB_POSITION),
    VORN_NAMED(UI_OUTPUT_REGEXES),
    VORN_NAMED(UI_OUTPUT_REGEXES_IGNORE),
    VORN_NAMED(UI_LOGFILE_COUNT),
    VORN_NAMED(UI_MAX_LOGFILE_SIZE),
    VORN_NAMED(UI_MINIUI_SHORTCUT),
    VORN_NAMED(VORN_IS_ADMIN),
    VORN_NAMED(VORN_PIPELINE_DEVELOPERS),
    VORN_NAMED(VORN_OVERRIDE_SUPERVISOR),
    VORN_NAMED(VORN_SUPERVISOR_TIMEOUT),
    VORN_NAMED(VORN_SUPERVISOR_INFORMATION),
    VORN_NAMED(VORN_AUTO_REFRESH_LOGS),
    VORN_NAMED(VORN_AUTO_REFRESH_LOG_INTERVAL),
    VORN_NAMED(UI_JOB_LIMIT_N_DAYS),
    VORN_NAMED(UI_JOB_LIMIT_N_JOBS),
    VORN_NAMED(UI_JOB_LIMIT_LAST_UPDATE),
    VORN_NAMED(UI_EXCLUDE_JOB_COLUMNS),
    VORN_NAMED(UI_JOB_COLUMN_FILTERS),
    VORN_NAMED(UI_EXTERNAL_VIEWERS),
    VORN_NAMED(UI_VIEWER_PATH_REMAPPING),
    VORN_NAMED(ADDITIONAL_PLUGIN_PATHS),
    VORN_NAMED(SUBMISSION_ADDITIONAL_PLUGIN_PATHS),
    VORN_NAMED(UI_SUBMISSION_REMEMBER_LAST_JOB),
    VORN_NAMED(UI_ENABLED_SUBMISSION_PLUGINS),
    VORN_NAMED(UI_ENABLED_JOB_PLUGINS),
    VORN_NAMED(UI_ENABLED_HOST_PLUGINS),
    VORN_NAMED(UI_ENABLED_FRAME_PLUGINS),
    VORN_NAMED(UI_ENABLED_INSTANCE_PLUGINS),
    VORN_NAMED(UI_ENABLED_PANEL_PLUGINS),
    VORN_NAMED(SEC_AUTOMATICALLY_ADD_UNKNOWN_USERS),
    VORN_NAMED(UI_FILTER_COLUMN_EQUAL_TO),
    VORN_NAMED(UI_FILTER_COLUMN_EXACT_EQUAL_TO),
    VORN_NAMED(UI_FILTER_COLUMN_GREATER_THAN),
    VORN_NAMED(UI_FILTER_COLUMN_GREATER_OR_EQUAL_TO),
    VORN_NAMED(UI_FILTER_COLUMN_LESS_THAN),
    VORN_NAMED(UI_FILTER_COLUMN_LESS_OR_EQUAL_TO),
    VORN_NAMED(UI_FILTER_TERM_SEPARATOR),
};

#undef VORN_NAMED

// lists() reads this copy instead of the original, which also checks that the original was already
// filled when this static was initialised.
const QList<ConfigDefinition> g_copiedPluginList = PLUGIN_ENABLE_DEFINITIONS;

} // namespace

// QtTest runs the private slots as tests, except that initTestCase() comes first and the slot
// ending in _data supplies the rows for its namesake.
class TestConfigDefinitions : public QObject
{
    Q_OBJECT

private slots:
    // Registration has to come before the tests that compare defaults or ask for their type names.
    void initTestCase() { util::registerValueTypes(); }

    void everyDefinitionIsCompleteAndNamedAfterItsKey();
    void defaultsHaveTheirTypes_data();
    void defaultsHaveTheirTypes();
    void edgeDefaults();
    void multiLineDescriptions();
    void lists();
};

void TestConfigDefinitions::everyDefinitionIsCompleteAndNamedAfterItsKey()
{
    // Counts the table above, not the header. A new definition needs its own VORN_NAMED line, and
    // both this number and the one after the loop go up by one.
    QCOMPARE(g_allDefinitions.size(), 43);
    const QStringList areas = {CONFIG_AREA_UI,      CONFIG_AREA_VORN,     CONFIG_AREA_CUSTOMIZATION,
                               CONFIG_AREA_PLUGINS, CONFIG_AREA_SECURITY, CONFIG_AREA_FILTERING};
    QSet<QString> keys;
    QSet<QString> positions;
    for (const NamedDefinition& named : g_allDefinitions) {
        const ConfigDefinition& definition = named.definition;
        QCOMPARE(definition.key, QString::fromLatin1(named.constantName));
        QVERIFY2(areas.contains(definition.area), named.constantName);
        QVERIFY2(!definition.section.isEmpty(), named.constantName);
        QVERIFY2(!definition.label.isEmpty(), named.constantName);
        QVERIFY2(definition.defaultValue.isValid(), named.constantName);
        // Real-number defaults are kept as double; a literal such as 60.0f would make the QVariant
        // a float and fail here.
        QVERIFY2(definition.defaultValue.userType() != QMetaType::Float, named.constantName);
        keys.insert(definition.key);
        // The order number has to be unique within one section of one area. Two sections may both
        // use 2, but the same section may not use it twice.
        const QString position =
            definition.area + '/' + definition.section + '/' + QString::number(definition.order);
        QVERIFY2(!positions.contains(position), qPrintable(position));
        positions.insert(position);
    }
    // A set drops duplicates, so 43 keys after 43 inserts means that no two definitions share one.
    QCOMPARE(keys.size(), 43);
}

// The expected text is the name Qt has for the stored type, including a namespace where the type
// was registered with one, as in type::Table. StringMap and QVariantMap are separate types here,
// and a whole number of seconds or days may still be a double.
void TestConfigDefinitions::defaultsHaveTheirTypes_data()
{
    QTest::addColumn<ConfigDefinition>("definition");
    QTest::addColumn<QString>("typeName");

    QTest::newRow("font size") << UI_FONT_SIZE << "int";
    QTest::newRow("max log size, megabytes") << UI_MAX_LOGFILE_SIZE << "int";
    QTest::newRow("supervisor timeout") << VORN_SUPERVISOR_TIMEOUT << "double";
    QTest::newRow("log refresh interval") << VORN_AUTO_REFRESH_LOG_INTERVAL << "double";
    QTest::newRow("job limit in days") << UI_JOB_LIMIT_N_DAYS << "double";
    QTest::newRow("job limit in jobs") << UI_JOB_LIMIT_N_JOBS << "int";
    QTest::newRow("panel tab position") << UI_PANEL_TAB_POSITION << "ChoiceValue";
    QTest::newRow("column filters") << UI_JOB_COLUMN_FILTERS << "type::Table";
    QTest::newRow("path remapping") << UI_VIEWER_PATH_REMAPPING << "StringMap";
    QTest::newRow("external viewers") << UI_EXTERNAL_VIEWERS << "QVariantMap";
    QTest::newRow("plugin paths") << ADDITIONAL_PLUGIN_PATHS << "QStringList";
    QTest::newRow("term separator") << UI_FILTER_TERM_SEPARATOR << "QString";
    QTest::newRow("pipeline developers") << VORN_PIPELINE_DEVELOPERS << "bool";
}

void TestConfigDefinitions::defaultsHaveTheirTypes()
{
    QFETCH(ConfigDefinition, definition);
    QFETCH(QString, typeName);
    QCOMPARE(QString(definition.defaultValue.typeName()), typeName);
}

void TestConfigDefinitions::edgeDefaults()
{
    QCOMPARE(UI_LOGFILE_COUNT.defaultValue, QVariant(3));
    // QVariant equality can convert between number types, so 3.0 would pass as well;
    // defaultsHaveTheirTypes() is what pins this default to int.
    QCOMPARE(UI_MAX_LOGFILE_SIZE.defaultValue, QVariant(3));
    QCOMPARE(VORN_SUPERVISOR_TIMEOUT.defaultValue.toDouble(), 60.0);
    // Read as a list of user names, the bool default names nobody.
    QCOMPARE(VORN_PIPELINE_DEVELOPERS.defaultValue.toStringList(), QStringList());
    QCOMPARE(VORN_OVERRIDE_SUPERVISOR.defaultValue,
             QVariant::fromValue(ChoiceValue({QString()}, QString())));
    QCOMPARE(
        UI_PANEL_TAB_POSITION.defaultValue,
        QVariant::fromValue(ChoiceValue({"Top", "Bottom", "Left", "Right", "Outer Sides"}, "Top")));
    // List comparison depends on order, so the sequence of the expressions is fixed along with
    // their text.
    QCOMPARE(UI_OUTPUT_REGEXES.defaultValue,
             QVariant(QStringList{"Error", "Warning", "COMMAND:", "retry/requeue"}));
    QCOMPARE(UI_MINIUI_SHORTCUT.defaultValue, QVariant("CTRL+SHIFT+J"));
    QCOMPARE(SEC_AUTOMATICALLY_ADD_UNKNOWN_USERS.defaultValue, QVariant(true));
    QVERIFY(!UI_MINIUI_SHORTCUT.visible);
    QVERIFY(!UI_EXTERNAL_VIEWERS.visible);
    QCOMPARE(UI_JOB_LIMIT_N_DAYS.description,
             QStringLiteral("Limit the number of jobs to those updated in the past N days.  A "
                            "value of 0 means no limit."));
}

void TestConfigDefinitions::multiLineDescriptions()
{
    // The nine lines are an introduction broken up by blank lines at 1 and 3, the heading at 4,
    // and the bracketed column list at 5 to 8.
    const QStringList exclude = UI_EXCLUDE_JOB_COLUMNS.description.split('\n');
    QCOMPARE(exclude.size(), 9);
    QCOMPARE(exclude.at(1), QString());
    QCOMPARE(exclude.at(3), QString());
    QCOMPARE(exclude.at(4), QStringLiteral("Columns that can be excluded include:"));
    QVERIFY(exclude.at(5).startsWith("(cluster, "));
    QVERIFY(exclude.at(8).endsWith("prod_custom5, dependency)"));
    for (int line = 5; line < 8; ++line)
        QVERIFY(exclude.at(line).endsWith(','));
    // Joining with a space turns each comma at a line end into ", " as well. The three line breaks
    // thus add 3 separators to the 27 inside the lines, giving 30, one fewer than the columns.
    QCOMPARE(exclude.mid(5).join(' ').count(", "), 30); // 31 columns

    const QStringList filters = UI_JOB_COLUMN_FILTERS.description.split('\n');
    // Neighbouring literals without a comma between them merge, so four lines are expected, the
    // third of them blank.
    QCOMPARE(filters,
             (QStringList{"Apply server side, global, job database table filters. Provide column,",
                          "comparator and value fields.", "",
                          "Do not do this unless you know what you are doing or under guidance "
                          "from TSM support."}));
}

void TestConfigDefinitions::lists()
{
    // Five areas in a fixed order, one fewer than the six a definition may belong to: security is
    // not listed.
    QCOMPARE(SETTINGS_AREAS, (QStringList{"UI", "Vorn", "Customization", "Plugins", "Filtering"}));
    QStringList keys;
    for (const ConfigDefinition& definition : g_copiedPluginList)
        keys.append(definition.key);
    // Fixes the order of the switches too. The loop below then goes from type to switch: a type
    // named "job" is upper-cased and must find UI_ENABLED_JOB_PLUGINS, so a new plugin type
    // without its switch fails.
    QCOMPARE(keys, (QStringList{"UI_ENABLED_SUBMISSION_PLUGINS", "UI_ENABLED_JOB_PLUGINS",
                                "UI_ENABLED_HOST_PLUGINS", "UI_ENABLED_FRAME_PLUGINS",
                                "UI_ENABLED_INSTANCE_PLUGINS", "UI_ENABLED_PANEL_PLUGINS"}));
    // The enable switches follow the plugin types' names.
    for (const QString& type : PLUGIN_TYPES + QStringList{PLUGIN_TYPE_PANEL})
        QVERIFY(keys.contains(QStringLiteral("UI_ENABLED_%1_PLUGINS").arg(type.toUpper())));
}

QTEST_MAIN(TestConfigDefinitions)
#include "tst_configdefinitions.moc"
