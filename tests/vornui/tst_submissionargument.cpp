// The submission argument with its definition, value text, command-line tokens, Python hooks and
// local saved defaults; the widget builder; the editor base's administrator menu. Offscreen, with
// the real interpreter.
#include "../tsm/RecordingLogger.h"
#include "ArgumentFixture.h"
#include "ScriptTestSupport.h"

#include "plugin/integration/ScriptingBindings.h"
#include "ui/util/ModalDialogs.h"
#include "ui/widget/LabelWidget.h"

#include "config/ConfigDefinitions.h"
#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "python/PythonEnvironment.h"
#include "util/AssertionFailureError.h"
#include "util/Constants.h"
#include "util/LiteralReader.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFrame>
#include <QLabel>
#include <QLayout>
#include <QProcess>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

using plugin::Argument;
using plugin::PagedArgumentMap;

namespace {

// nonAdministrator() starts this same executable with the word, and main() then runs the child
// check instead of the tests.
const char* const NON_ADMINISTRATOR_CHILD = "--non-administrator-child";

// Takes effect only until the first editor of the process exists; nonAdministratorChild() relies
// on that.
void setAdministrator(bool administrator)
{
    memoryPreference(VORN_IS_ADMIN, administrator);
}

// Joins what() and the message, so a caller can search for either. An empty result means nothing
// was raised, which makes a contains() check fail. Other exception types pass through.
QString assertionText(const std::function<void()>& action)
{
    try {
        action();
    } catch (const exception::AssertionFailureError& error) {
        return QString::fromUtf8(error.what()) + QLatin1Char(' ') + error.message();
    }
    return QString();
}

// Calls counted by name in the main module.
QVariantMap countingDefinition(const QString& counter, const QString& extra = QString())
{
    // The counter name becomes part of a Python function name, so it must be a valid identifier.
    // An existing dictionary is kept, which lets the counters of several arguments stand side by
    // side.
    util::mainPythonModule().exec(QStringLiteral("calls = globals().get('calls', {})\n"
                                                 "def bump_%1():\n"
                                                 "    calls['%1'] = calls.get('%1', 0) + 1\n")
                                      .arg(counter),
                                  QStringLiteral("<test>"));
    // The extra entries follow the function name directly, so the comma is added only when there
    // are some. For the counter "own" without extras this gives {'type': 'probe', 'on_change':
    // bump_own}.
    return pythonDictionary(
        QStringLiteral("{'type': 'probe', 'on_change': bump_%1%2}")
            .arg(counter, extra.isEmpty() ? QString() : QStringLiteral(", ") + extra));
}

// A counter that was never bumped has no entry, and the invalid variant then reads as 0.
int calls(const QString& counter)
{
    return util::mainPythonModule().map(QStringLiteral("calls")).value(counter).toInt();
}

// Builds one page in the form connectWatchList() takes. Each argument goes into both the map and
// the order list, keyed by its own name, so a watch entry such as 'Main::watched' can find it.
PagedArgumentMap pagesOf(const QString& page, const QList<std::shared_ptr<Argument>>& arguments)
{
    PagedArgumentMap pages;
    pages.order << page;
    for (const auto& argument : arguments) {
        pages.pages[page].arguments.insert(argument->name(), argument);
        pages.pages[page].order << argument->name();
    }
    return pages;
}

// A right click on the widget, as the window system delivers it to the editor under the mouse;
// the menu that opens is read and closed.
QStringList rightClickMenu(QWidget* target)
{
    QStringList shown;
    // Started before the event is sent: a menu that runs its own event loop keeps sendEvent() from
    // returning, so it has to be read and closed from inside that loop.
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&shown, &closer] {
        // The popup may not be up at the first tick, so the timer asks again every 10 ms. The
        // entries are read before the menu closes.
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
            closer.stop();
            shown = menuOutline(menu);
            menu->close();
        }
    });
    closer.start(10);
    // A menu that never opens must not hold the test: nothing is waiting for it then.
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(2, 2),
                            target->mapToGlobal(QPoint(2, 2)));
    // Delivered synchronously, so the list is filled by the time this returns. It stays empty when
    // no menu was found.
    QApplication::sendEvent(target, &event);
    return shown;
}

// Run in a child process: the first editor of the run is made for a non-administrator.
int nonAdministratorChild(int argc, char** argv)
{
    // main() branches here before it makes an application object, so the child needs its own.
    QApplication application(argc, argv);
    setAdministrator(false);
    auto argument = probeArgument(QStringLiteral("x"), {});
    setAdministrator(true); // too late: the answer of the first editor stands
    auto later = probeArgument(QStringLiteral("y"), {});
    QWidget parent;
    // Gives the editor a parent, so that an event it does not take has somewhere to go.
    later->widget()->setParent(&parent);
    bool parentAsked = false;
    struct Watcher : QObject
    {
        bool* asked;
        // Only notes that the event arrived; returning false lets it continue as usual.
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::ContextMenu)
                *asked = true;
            return false;
        }
    } watcher;
    watcher.asked = &parentAsked;
    parent.installEventFilter(&watcher);
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(1, 1), QPoint(1, 1));
    // Qt passes a context menu event that a widget ignores on to its parent. The editor shows no
    // menu of its own, so the watcher must see the event.
    QApplication::sendEvent(later->widget(), &event);
    // The second editor is checked too: it was made after the preference changed to administrator,
    // yet it must behave like the first.
    const bool ok = !ui::widget::Widget::offersDefaultsMenu() &&
                    argument->widget()->contextMenuPolicy() == Qt::DefaultContextMenu &&
                    later->widget()->contextMenuPolicy() == Qt::DefaultContextMenu &&
                    QApplication::activePopupWidget() == nullptr && parentAsked;
    return ok ? 0 : 1;
}

} // namespace

class TestSubmissionArgument : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Records errors for the whole run, so a test that looks at it clears it first.
    std::shared_ptr<RecordingLogger> m_errors = std::make_shared<RecordingLogger>();

private slots:
    void initTestCase()
    {
        startLocalFormProcess(m_folder);
        logging::LogManager::addLogger(LOG_LEVEL_ERROR, m_errors);
    }

    // By now the arguments made inside the test functions are gone, and the application object in
    // main() still lives.
    void cleanupTestCase() { python::PythonEnvironment::shutdown(); }

    void typeInference_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("type");
        QTest::newRow("int min") << "{'min': 1}"
                                 << "int";
        QTest::newRow("float min") << "{'min': 1.5}"
                                   << "float";
        // A minimum written as text is not converted, so the argument stays a string.
        QTest::newRow("text min") << "{'min': '1'}"
                                  << "string";
        QTest::newRow("bool default") << "{'default': True}"
                                      << "bool";
        QTest::newRow("empty") << "{}"
                               << "string";
        QTest::newRow("lines") << "{'lines': 3}"
                               << "text";
        QTest::newRow("start_dir") << "{'start_dir': 'x'}"
                                   << "path";
        QTest::newRow("items") << "{'items': ['a']}"
                               << "combo";
        QTest::newRow("flags") << "{'flags': 1}"
                               << "flag";
        QTest::newRow("fields") << "{'fields': []}"
                                << "group";
        // The builtin len merely serves as some Python callable.
        QTest::newRow("selector") << "{'selector': len}"
                                  << "selectorString";
        // An explicit type is taken as it stands; the minimum alone would give int.
        QTest::newRow("type wins") << "{'type': 'datetime', 'min': 1}"
                                   << "datetime";
        // With both keys present the minimum decides, so the result is int and not combo.
        QTest::newRow("min before items") << "{'items': ['a'], 'min': 2}"
                                          << "int";
    }

    void typeInference()
    {
        QFETCH(QString, definition);
        QFETCH(QString, type);
        QCOMPARE(Argument::inferType(pythonDictionary(definition)), type);
    }

    void definitionKeys()
    {
        // Gives both spellings of the flag and of the separator at once: 'arg' wins over 'args',
        // and 'arg_value_separator' over 'delimiter'.
        auto argument = probeArgument(
            QStringLiteral("a"),
            pythonDictionary(QStringLiteral(
                "{'arg': '-a', 'args': '-b', 'delimiter': '=', 'arg_value_separator': ':',"
                " 'suppress_path_conversion': False, 'required': True, 'destination': 'x.y',"
                " 'set_on_resubmit': False, 'quote': True, 'separator': ';'}")));
        QCOMPARE(argument->arg(), QStringLiteral("-a"));
        QCOMPARE(argument->argValueSeparator(), QStringLiteral(":"));
        // The key is given as False here and conversion is off; the definition below leaves the
        // key out and conversion is on.
        QVERIFY(!argument->convertPaths());
        QVERIFY(argument->isRequired());
        QVERIFY(argument->hasDestination());
        QVERIFY(!argument->setOnResubmit());
        QVERIFY(argument->quote());
        QCOMPARE(argument->separator(), QStringLiteral(";"));

        // With only 'args' and 'delimiter' present, those supply the flag and the separator.
        auto plain =
            probeArgument(QStringLiteral("b"),
                          pythonDictionary(QStringLiteral("{'args': '-b', 'delimiter': '='}")));
        QCOMPARE(plain->arg(), QStringLiteral("-b"));
        QCOMPARE(plain->argValueSeparator(), QStringLiteral("="));
        QVERIFY(plain->convertPaths());
        QVERIFY(!plain->hasDestination());
        QCOMPARE(plain->flagOrName(), QStringLiteral("-b"));
        // Without a flag the argument's name takes its place.
        QCOMPARE(probeArgument(QStringLiteral("c"), {})->flagOrName(), QStringLiteral("c"));
    }

    void disabledDefinition()
    {
        auto argument = probeArgument(QStringLiteral("off"), {{QStringLiteral("enabled"), false}});
        QVERIFY(!argument->widget()->isEnabled());
        QVERIFY(!argument->frame()->isEnabled());
        argument->setEnabled(true);
        QVERIFY(argument->widget()->isEnabled());
        // Read-only disables the widget even though the argument was just enabled.
        argument->setReadOnly(true);
        QVERIFY(!argument->widget()->isEnabled());
    }

    void valueText_data()
    {
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariantMap>("definition");
        QTest::addColumn<QString>("text");
        const QVariantMap none;
        QTest::newRow("map") << QVariant(QVariantMap{{"a", "1"}}) << none << "{'a':'1'}";
        // The pair with an empty value is dropped. A list of pairs is also written with a space
        // after the colon, unlike the map in the row above.
        QTest::newRow("pairs") << QVariant(
                                      QVariantList{QStringList{"a", "b"}, QStringList{"c", ""}})
                               << none << "{'a': 'b'}";
        QTest::newRow("empty list") << QVariant(QVariantList()) << none << "{}";
        QTest::newRow("empty map") << QVariant(QVariantMap()) << none << "{}";
        // Zero is written as empty text, for whole numbers and doubles alike, while 7 gives "7".
        QTest::newRow("int 0") << QVariant(0) << none << "";
        QTest::newRow("int 7") << QVariant(7) << none << "7";
        QTest::newRow("double 0") << QVariant(0.0) << none << "";
        QTest::newRow("double") << QVariant(2.5) << none << "2.5";
        // An empty separator falls back to a bare comma; with no separator given, the items are
        // joined by a comma and a space.
        QTest::newRow("list, empty separator")
            << QVariant(QStringList{"x", "y"}) << QVariantMap{{"separator", ""}} << "x,y";
        QTest::newRow("list, default separator")
            << QVariant(QStringList{"x", "y"}) << none << "x, y";
        QTest::newRow("bool true") << QVariant(true) << none << "True";
        QTest::newRow("bool false") << QVariant(false) << none << "False";
        // The definition can replace the word written for true, here with "on".
        QTest::newRow("bool map") << QVariant(true) << QVariantMap{{"bool_map_true", "on"}} << "on";
        QTest::newRow("text") << QVariant(QStringLiteral("it's")) << none << "it's";
    }

    void valueText()
    {
        QFETCH(QVariant, value);
        QFETCH(QVariantMap, definition);
        QFETCH(QString, text);
        auto argument = probeArgument(QStringLiteral("v"), definition);
        // Sets the probe's value directly instead of through edit(), so the test covers only the
        // conversion to text.
        probeOf(argument)->value = value;
        QCOMPARE(argument->valueText(), text);
    }

    // Quotes and backslashes in a table survive the text form the defaults and copies use.
    void tableTextReadsBack()
    {
        // The second value holds both kinds of quote and ends in a backslash, which would swallow
        // the closing quote if it were not escaped.
        const QVariantMap table{
            {QStringLiteral("it's"), QStringLiteral("C:\\d")},
            {QStringLiteral("say \"hi\""), QStringLiteral("'both' \"kinds\"\\")}};
        auto argument = probeArgument(QStringLiteral("t"), {});
        probeOf(argument)->value = table;
        // The result is empty when the text cannot be read as a map, so it is checked before use
        // and the offending text is printed.
        const std::optional<QVariantMap> read = util::readMapLiteral(argument->valueText());
        QVERIFY2(read.has_value(), qPrintable(argument->valueText()));
        QCOMPARE(*read, table);

        // A list of pairs is written in a different form from a map, so its escaping is checked
        // separately.
        probeOf(argument)->value = QVariantList{QStringList{"it's", "C:\\d"}};
        QCOMPARE(util::readMapLiteral(argument->valueText()).value_or(QVariantMap()),
                 (QVariantMap{{"it's", "C:\\d"}}));
    }

    void valueTextOfUnknownType()
    {
        auto argument = probeArgument(QStringLiteral("u"), {});
        // A date is a type the text conversion does not know; it raises an error naming the type
        // instead of giving empty text.
        probeOf(argument)->value = QDate(2024, 1, 2);
        QVERIFY(
            assertionText([&] { argument->valueText(); }).contains("Invalid argument type QDate"));
        // No widget is ever built for this one: reading gives an invalid value, setting reports
        // false, and only the text form raises.
        auto unbuilt =
            std::make_shared<Argument>(QStringLiteral("n"), QStringLiteral("n"), QVariantMap());
        QVERIFY(!unbuilt->value().isValid());
        QVERIFY(assertionText([&] { unbuilt->valueText(); }).contains("Invalid argument type"));
        QVERIFY(!unbuilt->setValueFromText(QStringLiteral("1"), true));
    }

    void commandLineTokens_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("commandLine");
        QTest::addColumn<QStringList>("tokens");
        // Both -f 10 and -f 20 are on the line, and the later one counts.
        QTest::newRow("last occurrence")
            << "-f" << PROBE_TYPE << "prog -f 10 -g x -f 20 end" << QStringList{"-f", "20"};
        // A flag that is the very first word of the line is not matched.
        QTest::newRow("first word") << "-f" << PROBE_TYPE << "-f 10" << QStringList();
        QTest::newRow("nothing after") << "-f" << PROBE_TYPE << "prog -f" << QStringList();
        QTest::newRow("absent") << "-f" << PROBE_TYPE << "prog -g 1" << QStringList();
        QTest::newRow("part of a word") << "-f" << PROBE_TYPE << "prog -foo 1" << QStringList();
        // The plus signs must be compared as plain characters. The last row is the counterpart:
        // read as a pattern, -c++ would match -cc there.
        QTest::newRow("pattern characters")
            << "-c++" << PROBE_TYPE << "r -c++ 3 x" << QStringList{"-c++", "3"};
        QTest::newRow("parentheses")
            << "-(x)" << PROBE_TYPE << "r -(x) 4" << QStringList{"-(x)", "4"};
        // Check box types take no value, so the flag comes back alone, even when a word like the 1
        // in "r -x 1" follows it.
        QTest::newRow("check box") << "-x"
                                   << "bool"
                                   << "r -x -f 20" << QStringList{"-x"};
        QTest::newRow("check box as flag") << "-x"
                                           << "flag"
                                           << "r -x -f 20" << QStringList{"-x"};
        QTest::newRow("check box as boolean") << "-x"
                                              << "boolean"
                                              << "r -x 1" << QStringList{"-x"};
        QTest::newRow("not a pattern") << "-c++" << PROBE_TYPE << "r -cc 3 x" << QStringList();
    }

    void commandLineTokens()
    {
        QFETCH(QString, flag);
        QFETCH(QString, type);
        QFETCH(QString, commandLine);
        QFETCH(QStringList, tokens);
        auto argument = probeArgument(QStringLiteral("name"), {{"arg", flag}, {"type", type}});
        QCOMPARE(argument->commandLineTokens(commandLine), tokens);
    }

    void onChangeAndWatchLists()
    {
        auto own = probeArgument(QStringLiteral("own"), countingDefinition(QStringLiteral("own")));
        auto watched = probeArgument(QStringLiteral("watched"), {});
        auto other = probeArgument(QStringLiteral("other"), {});
        // Only the first watch entry can be found. The others lack the colons, name an unknown
        // page or name an unknown argument, and they must be skipped without losing the good one.
        auto watcher = probeArgument(
            QStringLiteral("watcher"),
            countingDefinition(QStringLiteral("watcher"),
                               QStringLiteral("'watch_list': ['Main::watched', 'nocolons', "
                                              "'Missing::watched', 'Main::missing']")));
        const PagedArgumentMap pages =
            pagesOf(QStringLiteral("Main"), {own, watched, other, watcher});
        watcher->connectWatchList(pages, PagedArgumentMap());
        QSignalSpy watcherUpdated(watcher.get(), &Argument::updated);

        probeOf(own)->edit(QStringLiteral("1"));
        QCOMPARE(calls(QStringLiteral("own")), 1);

        // An argument with a watch list does not run its on_change for its own edits, but it still
        // emits updated().
        probeOf(watcher)->edit(QStringLiteral("2"));
        QCOMPARE(calls(QStringLiteral("watcher")), 0);
        QCOMPARE(watcherUpdated.count(), 1);

        // An edit of the watched argument runs the watcher's on_change without emitting the
        // watcher's updated(), whose count is still 1 below.
        probeOf(watched)->edit(QStringLiteral("3"));
        QCOMPARE(calls(QStringLiteral("watcher")), 1);
        // This argument is on the page but not in the watch list, so the counter must not move.
        probeOf(other)->edit(QStringLiteral("4"));
        QCOMPARE(calls(QStringLiteral("watcher")), 1);
        QCOMPARE(watcherUpdated.count(), 1);

        // Found in both maps: connected twice.
        auto twice =
            probeArgument(QStringLiteral("twice"),
                          countingDefinition(QStringLiteral("twice"),
                                             QStringLiteral("'watch_list': ['Main::other']")));
        twice->connectWatchList(pages, pages);
        probeOf(other)->edit(QStringLiteral("5"));
        QCOMPARE(calls(QStringLiteral("twice")), 2);

        // The watcher going first leaves nothing behind that reaches it.
        twice.reset();
        probeOf(other)->edit(QStringLiteral("6"));
        QCOMPARE(calls(QStringLiteral("twice")), 2);
    }

    void onChangeListsAndCallbacks()
    {
        util::mainPythonModule().exec(QStringLiteral("seen = []\n"
                                                     "def first(): seen.append('first')\n"
                                                     "def second(): seen.append('second')\n"
                                                     "def fails(): raise ValueError('plugin bug')\n"
                                                     "def pre(): seen.append('pre')\n"),
                                      QStringLiteral("<test>"));
        // The list mixes in a number and a function that raises. Neither may stop the entries
        // after them, so "second" still has to run.
        auto argument = probeArgument(
            QStringLiteral("l"), pythonDictionary(QStringLiteral(
                                     "{'type': 'probe', 'on_change': [first, 3, fails, second],"
                                     " 'callbacks': {'PreDialog': pre}}")));
        argument->runOnChange();
        QVERIFY(argument->hasCallback(QStringLiteral("PreDialog")));
        argument->runCallback(QStringLiteral("PreDialog"));
        // A callback name that was never defined does nothing.
        argument->runCallback(QStringLiteral("Missing"));
        QCOMPARE(util::mainPythonModule().variable(QStringLiteral("seen")).toStringList(),
                 (QStringList{"first", "second", "pre"}));

        // Callbacks given as a list instead of a dictionary are ignored, and the list index does
        // not become a name.
        auto notMap = probeArgument(QStringLiteral("m"),
                                    pythonDictionary(QStringLiteral("{'callbacks': [pre]}")));
        QVERIFY(!notMap->hasCallback(QStringLiteral("0")));
    }

    // Plugin callables are let go while the interpreter still runs, not at exit.
    void callablesReleasedBeforeFinalizing()
    {
        const python::Module main = util::mainPythonModule();
        // The weak reference does not keep the hook alive, so it tells when the last real
        // reference is gone.
        QVERIFY(main.exec(QStringLiteral("import weakref\n"
                                         "class Hook:\n    def __call__(self): pass\n"
                                         "hook = Hook()\nhook_ref = weakref.ref(hook)\n"),
                          QStringLiteral("<test>")));
        auto argument = probeArgument(QStringLiteral("h"),
                                      pythonDictionary(QStringLiteral(
                                          "{'type': 'probe', 'on_change': hook, "
                                          "'callbacks': {'PreDialog': hook}, 'selector': hook}")));
        // Removes Python's own names for the hook. That it is still alive afterwards shows the
        // argument holds it.
        QVERIFY(main.exec(QStringLiteral("del hook, _definition\nalive = hook_ref() is not None\n"),
                          QStringLiteral("<test>")));
        QVERIFY(main.boolean(QStringLiteral("alive")));
        // The signal is emitted by hand instead of shutting the interpreter down, because Python
        // is still needed to ask the weak reference.
        emit python::PythonEnvironment::instance()->aboutToFinalize();
        QVERIFY(main.exec(QStringLiteral("alive = hook_ref() is not None\n"),
                          QStringLiteral("<test>")));
        // The hook was given as on_change, as a callback and as selector; one reference left in
        // any of them would keep it alive.
        QVERIFY(!main.boolean(QStringLiteral("alive")));
        QVERIFY(!argument->hasCallback(QStringLiteral("PreDialog")));
    }

    void localDefaults()
    {
        const auto settings = config::InternalConfigManager::settings();
        // Starts without a stored value, so the first load below has to fall back to the
        // definition's default.
        settings->remove(QStringLiteral("tstarg_local"));
        auto argument = probeArgument(QStringLiteral("d"), {{"default", "factory"}},
                                      QStringLiteral("tstarg_local"));
        // The spy is in place before loading, because loadDefault() itself reports the read-only
        // state, once and as false.
        QSignalSpy readOnly(argument.get(), &Argument::readOnlySet);
        argument->loadDefault();
        QCOMPARE(readOnly.count(), 1);
        QCOMPARE(readOnly.first().first().toBool(), false);
        QCOMPARE(argument->valueText(), QStringLiteral("factory"));

        probeOf(argument)->edit(QStringLiteral("mine"));
        // The level names the studio, yet without central preferences the value lands in the local
        // settings.
        QVERIFY(argument->saveDefault(LEVEL_STUDIO_DEFAULTS, false));
        QCOMPARE(config::InternalConfigManager::settings()->value(QStringLiteral("tstarg_local")),
                 QVariant(QStringLiteral("mine")));

        probeOf(argument)->edit(QStringLiteral("typed"));
        // Once a value is saved, reset goes back to it and not to the "factory" of the definition.
        argument->resetToDefault();
        QCOMPARE(argument->valueText(), QStringLiteral("mine"));

        // Reports success but leaves the locally saved value in place.
        QVERIFY(argument->clearDefault());
        QCOMPARE(config::InternalConfigManager::settings()->value(QStringLiteral("tstarg_local")),
                 QVariant(QStringLiteral("mine")));

        // A fresh argument with the same key, as a later form would make it: the stored value
        // beats the definition's default.
        auto next = probeArgument(QStringLiteral("d"), {{"default", "factory"}},
                                  QStringLiteral("tstarg_local"));
        next->loadDefault();
        QCOMPARE(next->valueText(), QStringLiteral("mine"));
        QVERIFY(!next->isReadOnly());

        // Without a stored value or a default nothing is set and nothing fails.
        auto bare = probeArgument(QStringLiteral("b"), {}, QStringLiteral("tstarg_none"));
        // Marks the probe with a value that loadDefault() would have to overwrite to be noticed.
        probeOf(bare)->value = QStringLiteral("kept");
        bare->loadDefault();
        QCOMPARE(bare->valueText(), QStringLiteral("kept"));
    }

    void builder()
    {
        probeFactory();
        ui::WidgetBuilder::registerAlias(QStringLiteral("probeAlias"), PROBE_TYPE);
        // The pointers are compared: an alias leads to the very same factory object, not to a
        // second one.
        QCOMPARE(ui::WidgetBuilder::factory(QStringLiteral("probeAlias")).get(),
                 ui::WidgetBuilder::factory(PROBE_TYPE).get());
        QWidget plain;
        // Reading through an unknown type gives the text "Invalid", whereas building or setting
        // through one raises an error.
        QCOMPARE(ui::WidgetBuilder::getValue(QStringLiteral("NoSuchType"), &plain),
                 QVariant(QStringLiteral("Invalid")));
        auto argument = std::make_shared<Argument>(QStringLiteral("count"), QStringLiteral("count"),
                                                   QVariantMap());
        QVERIFY(assertionText([&] {
                    // Type names are matched with their case: inference gives 'int', and 'Int' is
                    // unknown.
                    ui::WidgetBuilder::build(QStringLiteral("Int"), argument, nullptr);
                }).contains("No such widget type 'Int' for argument 'count'"));
        QVERIFY(assertionText([&] {
                    ui::WidgetBuilder::build(QString(), argument, nullptr);
                }).contains("Invalid widget type"));
        QVERIFY(assertionText([&] {
                    ui::WidgetBuilder::setValue(QStringLiteral("Int"), &plain, "1", true);
                }).contains("Non existent widget type 'Int'"));
        QVERIFY(assertionText([&] {
                    ui::WidgetBuilder::getValue(PROBE_TYPE, nullptr);
                }).contains("Invalid widget"));
        // No shared owner: no widget.
        Argument loose(QStringLiteral("loose"), QStringLiteral("loose"), QVariantMap());
        // This argument lives on the stack with no shared pointer owning it, and createWidget()
        // needs such an owner to hand on.
        QVERIFY_EXCEPTION_THROWN(loose.createWidget(), std::bad_weak_ptr);
    }

    void pluginMistakeShowsNotImplemented_data()
    {
        QTest::addColumn<QString>("definition");
        QTest::addColumn<QString>("message");
        // No type is given, so 'fields' makes it a group, for which no widget is registered here.
        QTest::newRow("group") << "{'fields': [], 'arg': '-g'}"
                               << "No such widget type 'group' for argument 'x'";
        QTest::newRow("unknown") << "{'type': 'Int'}"
                                 << "No such widget type 'Int' for argument 'x'";
        // An explicit empty type is used as it is and not replaced by an inferred one.
        QTest::newRow("empty") << "{'type': ''}"
                               << "No such widget type '' for argument 'x'";
    }

    void pluginMistakeShowsNotImplemented()
    {
        QFETCH(QString, definition);
        QFETCH(QString, message);
        m_errors->clear();
        auto argument = std::make_shared<Argument>(QStringLiteral("x"), QStringLiteral("x"),
                                                   pythonDictionary(definition));
        // Unlike the direct builder calls, this does not raise: a label takes the widget's place
        // and the error is logged against the plugin path passed in.
        argument->buildWidget(QStringLiteral("/plugins/submission/broken.py"));
        auto* label = qobject_cast<ui::widget::LabelWidget*>(argument->widget());
        QVERIFY(label);
        QCOMPARE(label->text(), QStringLiteral("Not implemented"));
        QVERIFY(argument->isNotImplemented());
        QCOMPARE(argument->valueText(), QString());
        QVERIFY(!argument->setValueFromText(QStringLiteral("1"), true));
        QVERIFY(argument->commandLineTokens(QStringLiteral("p -g 1")).size() <= 2);
        // Configuring the placeholder must do no harm, since a plugin script may do so without
        // knowing that the widget failed.
        argument->configure(QStringLiteral("items"), QStringList{"a"});
        bool logged = false;
        // Other errors may be logged as well; one entry has to carry both the message and the
        // plugin's path.
        for (const RecordingLogger::Entry& entry : m_errors->entries())
            logged = logged || (entry.message == message &&
                                entry.sourceFile == QLatin1String("/plugins/submission/broken.py"));
        QVERIFY2(logged, qPrintable(m_errors->messages().join('\n')));
    }

    void pythonFace()
    {
        auto argument = probeArgument(QStringLiteral("p"), {{"default", "start"}});
        const python::Module main = util::mainPythonModule();
        // Python receives a bare pointer; the shared pointer here remains the owner, which the end
        // of this test depends on.
        main.setVariable(QStringLiteral("arg"), QVariant::fromValue<Argument*>(argument.get()));
        // Covers two cases: an argument with a widget, read and set from Python, and one
        // constructed in Python without a widget, which reads as None and raises when it is
        // enabled.
        QVERIFY(main.exec(
            QStringLiteral("before = arg.getValue()\narg.setValue('from python')\n"
                           "after = arg.value()\n"
                           "made = PythonQt.tsm.Argument('n', 'k', {'min': 1})\n"
                           "made_value = made.getValue()\n"
                           "try:\n    made.setEnabled(False)\n    made_error = ''\n"
                           "except PythonQt.tsm.VornUIError as e:\n    made_error = str(e)\n"),
            QStringLiteral("<test>")));
        QCOMPARE(main.text(QStringLiteral("before")), QStringLiteral("start"));
        QCOMPARE(main.text(QStringLiteral("after")), QStringLiteral("from python"));
        QVERIFY(!main.variable(QStringLiteral("made_value")).isValid());
        QVERIFY(
            main.text(QStringLiteral("made_error")).contains("Trying to enable an invalid widget"));

        // From here on a script's setValue() raises, and the value set earlier must survive.
        argument->setSettable(false);
        QVERIFY(main.exec(QStringLiteral("try:\n    arg.setValue('late')\n    late = ''\n"
                                         "except PythonQt.tsm.SubmissionViewError as e:\n"
                                         "    late = str(e)\n"),
                          QStringLiteral("<test>")));
        QVERIFY(main.text(QStringLiteral("late")).startsWith("Setting a parameter on or after"));
        QCOMPARE(argument->valueText(), QStringLiteral("from python"));

        // A script keeping the argument after the form let it go gets an error, not a crash.
        argument.reset();
        // The Python name arg still exists although the C++ object is gone, so the call must end
        // in an exception the script can catch.
        QVERIFY(
            main.exec(QStringLiteral("try:\n    arg.getValue()\n    gone = ''\n"
                                     "except PythonQt.tsm.VornUIError as e:\n    gone = str(e)\n"),
                      QStringLiteral("<test>")));
        QVERIFY(main.text(QStringLiteral("gone")).contains("invalid argument"));
    }

    void menuWithoutCentralPreferences()
    {
        auto argument = probeArgument(QStringLiteral("m"), {{"default", "factory"}},
                                      QStringLiteral("tstarg_menu"));
        auto* widget = probeOf(argument);
        QCOMPARE(widget->contextMenuPolicy(), Qt::CustomContextMenu);
        std::unique_ptr<QMenu> menu = widget->contextMenu();
        QVERIFY(menu);
        QCOMPARE(menuOutline(menu.get()), (QStringList{"Save as default", "Reset"}));

        widget->edit(QStringLiteral("saved"));
        menuEntry(menu.get(), {"Save as default"})->trigger();
        QCOMPARE(config::InternalConfigManager::settings()->value(QStringLiteral("tstarg_menu")),
                 QVariant(QStringLiteral("saved")));
        widget->edit(QStringLiteral("typed"));
        // Reset puts back the argument's default, so that is set to the saved text here; the
        // "typed" edit must disappear.
        argument->setDefaultValue(QStringLiteral("saved"));
        menuEntry(menu.get(), {"Reset"})->trigger();
        QCOMPARE(argument->valueText(), QStringLiteral("saved"));

        // A real right click on the inner part reaches the menu.
        QWidget row;
        auto* inner = new QLabel(QStringLiteral("inner"), widget);
        // With this policy Qt leaves the event to the parent, which is how a click on the label
        // reaches the editor's menu.
        inner->setContextMenuPolicy(Qt::NoContextMenu);
        widget->setParent(&row);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));
        QCOMPARE(rightClickMenu(inner), (QStringList{"Save as default", "Reset"}));

        // Mandated: the disabled editor still opens its menu, with one entry.
        argument->setReadOnly(true);
        QVERIFY(!widget->isEnabled());
        // Read-only disables the surrounding row as well, so the click below goes to a label whose
        // parents are all disabled.
        QVERIFY(!row.isEnabled());
        QCOMPARE(rightClickMenu(inner), QStringList{"Clear mandated default"});
        // Clearing the mandated default lifts the read-only state, and the editor becomes usable
        // again.
        widget->clearDefault();
        QVERIFY(widget->isEnabled());
        // The row is a local object and would delete the editor as its child, so the editor goes
        // back into the argument's frame first.
        widget->setParent(nullptr);
        argument->frame()->layout()->addWidget(widget);
    }

    void unboundAndLocalPreferenceEditors()
    {
        // An editor bound to neither an argument nor a preference has nothing to save or reset,
        // hence no menu.
        ui::widget::Widget unbound;
        QVERIFY(!unbound.contextMenu());
        ui::widget::Widget local;
        // A preference held only in memory offers no menu either.
        local.setConfig(memoryPreference(ConfigDefinition{CONFIG_AREA_VORN, QStringLiteral("Test"),
                                                          QStringLiteral("TSTARG_MEMORY"),
                                                          QString(), QString(), 1, 0, false},
                                         1));
        QVERIFY(!local.contextMenu());
    }

    void failedSaveIsShown()
    {
        auto argument = probeArgument(QStringLiteral("f"), {}, QStringLiteral("tstarg_fail"));
        // A settings file that cannot be written: a folder stands in its place.
        const QString settingsFile = m_folder.filePath(QStringLiteral("settings.json"));
        const QString aside = settingsFile + QStringLiteral(".aside");
        QVERIFY(QFile::rename(settingsFile, aside));
        // The folder is not empty, so it can be neither opened as a file nor simply replaced by
        // one, and the save has to fail.
        QVERIFY(QDir().mkpath(settingsFile + QStringLiteral("/inside")));
        QList<ui::util::MessageRequest> shown;
        {
            // Answers the message box in place of a user and records it; an unanswered modal box
            // would hold the test. It applies only within this block.
            ui::util::ScopedModalAnswers answers([&shown](const ui::util::MessageRequest& request) {
                shown << request;
                return QMessageBox::Ok;
            });
            probeOf(argument)->saveDefault();
        }
        // The real settings file is put back before the comparisons, because a failed comparison
        // returns at once and would leave the folder in its place.
        QVERIFY(QDir(settingsFile).removeRecursively());
        QVERIFY(QFile::rename(aside, settingsFile));
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().icon, QMessageBox::Warning);
        QCOMPARE(shown.first().text, QStringLiteral("The default of 'f' could not be saved."));
    }

    void destroyedWidgetIsLeftAlone()
    {
        auto argument = probeArgument(QStringLiteral("g"), {});
        auto* second = new ProbeWidget;
        // A second editor is bound to the same argument and then deleted, so the argument must not
        // reach for it when the state changes.
        second->setArgument(argument);
        delete second;
        argument->setReadOnly(true);
        // The argument's own editor must still follow after the other one is gone.
        QVERIFY(!argument->widget()->isEnabled());
        argument->setReadOnly(false);
        QVERIFY(argument->widget()->isEnabled());
    }

    void nonAdministrator()
    {
        // The first editor of a process settles whether the menu is offered, so the opposite
        // answer needs a fresh process.
        QProcess child;
        // Lets the child's output appear in this test's output, where a failure can be read.
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QString::fromLatin1(NON_ADMINISTRATOR_CHILD)});
        // Gives false after 60 seconds, so a hanging child fails the test instead of blocking it.
        QVERIFY(child.waitForFinished(60000));
        // Checked before the exit code, which means something only after a normal exit.
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
    }
};

int main(int argc, char** argv)
{
    // The word is looked for before QApplication exists, since the child creates its own and a
    // process may hold only one.
    for (int i = 1; i < argc; ++i) {
        if (qstrcmp(argv[i], NON_ADMINISTRATOR_CHILD) == 0)
            return nonAdministratorChild(argc, argv);
    }
    QApplication application(argc, argv);
    TestSubmissionArgument test;
    // With a hand-written main() this has to be stated explicitly; QTEST_MAIN would do it by
    // itself. It tells QtTest where the source file lies.
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_submissionargument.moc"
