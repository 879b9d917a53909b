// The preference controls of the settings view, on values in a local settings file of the
// test's own and on values of the central store in the test cluster's PostgreSQL: which control
// serves which type name, what each shows and writes, and that a refresh writes nothing.
#include "../preference/PreferenceStoreFixture.h"
#include "../tsm/RecordingLogger.h"

#include "ui/control/ContainerControls.h"
#include "ui/control/IControl.h"
#include "ui/control/ScalarControls.h"
#include "ui/util/ModalDialogs.h"
#include "ui/widget/BoolWidget.h"
#include "ui/widget/ComboWidget.h"
#include "ui/widget/FloatWidget.h"
#include "ui/widget/IntWidget.h"
#include "ui/widget/ListWidget.h"
#include "ui/widget/StringWidget.h"
#include "ui/widget/TableWidget.h"

#include "config/InternalConfigManager.h"
#include "config/pack/CentralizedConfig.h"
#include "config/pack/LocalConfig.h"
#include "logging/LogManager.h"
#include "preference/PreferenceManager.h"
#include "util/ChoiceValue.h"
#include "util/Constants.h"
#include "util/QVariantMapMap.h"
#include "util/StringMap.h"
#include "util/Table.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

#include <limits>
#include <typeinfo>

using config::IConfig;
using ui::control::ControlTable;
using ui::control::IControl;

namespace {

// Marks the keys made here, so that the start and the end of the run can clear them by prefix.
const QString PREFIX = QStringLiteral("tstpc_");

ConfigDefinition definition(const QString& name, const QVariant& defaultValue)
{
    // The fields are given by position, so their order must follow ConfigDefinition. The name
    // "long" gives the key "tstpc_long" and the label "Label of long"; only the key carries the
    // prefix.
    return ConfigDefinition{CONFIG_AREA_UI,
                            QStringLiteral("Tests"),
                            PREFIX + name,
                            QStringLiteral("Label of %1").arg(name),
                            QStringLiteral("About it"),
                            defaultValue,
                            0,
                            true};
}

// A value of the local settings file, starting from the default and set to the stored value.
std::shared_ptr<IConfig> localValue(const QString& name, const QVariant& defaultValue,
                                    const QVariant& stored = QVariant())
{
    // The reset comes first because the settings file can still hold a value under this key. An
    // invalid stored value means that the default stays; a valid one is written over it, so the
    // object then differs from its default.
    auto value = std::make_shared<config::pack::LocalConfig>(definition(name, defaultValue));
    value->resetToDefault();
    if (stored.isValid())
        value->setValue(stored, true);
    return value;
}

const ControlTable& controls()
{
    // Built on the first call and kept, so the cases work with the same control objects, and
    // typeNamesPickTheirControls() can compare them by address.
    static const ControlTable table = ui::control::controlTable();
    return table;
}

// Keeps a built control alive. The parent owns the widgets, while outer and editor are plain
// pointers into its tree, so they are valid only as long as this object. Moving it is fine, since
// the parent widget itself stays where it is.
struct Built
{
    std::unique_ptr<QWidget> parent = std::make_unique<QWidget>();
    QWidget* outer = nullptr;
    QWidget* editor = nullptr;
};

Built build(const QString& typeName, const std::shared_ptr<IConfig>& value)
{
    Built built;
    // The type name must be in the table: an unknown one gives a null control, which is used here
    // at once.
    const IControl::Widgets widgets =
        controls().value(typeName)->createWidget(built.parent.get(), value);
    built.outer = widgets.first;
    built.editor = widgets.second;
    // An outer widget that came back without a parent is adopted, so that it is destroyed with the
    // others when Built goes.
    if (!built.outer->parent())
        built.outer->setParent(built.parent.get());
    return built;
}

// Finds the first descendant of the outer widget with this type. An empty name matches any name;
// the outer widget itself is not searched.
template<typename T> T* child(const Built& built, const QString& name = QString())
{
    return built.outer->findChild<T*>(name);
}

QCheckBox* checkAt(QTableWidget* table, int row)
{
    // A check list row has its check box as the widget of column 0 and its name as a label in
    // column 1. The result is null if the cell holds something else.
    return qobject_cast<QCheckBox*>(table->cellWidget(row, 0));
}

QStringList rowLabels(QTableWidget* table)
{
    QStringList labels;
    for (int row = 0; row < table->rowCount(); ++row)
        labels << qobject_cast<QLabel*>(table->cellWidget(row, 1))->text();
    return labels;
}

// The control's editor is the wrapping TableWidget; the cells are in the QTableWidget inside it.
// Use this only for controls that have such an editor.
QTableWidget* innerTable(const Built& built)
{
    return qobject_cast<ui::widget::TableWidget*>(built.editor)->tableWidget();
}

// Waits for a moment twice the check list's delay: long enough for a write that should not come.
void waitPastWriteBackDelay()
{
    // The QTRY macro keeps the event loop running, so a delayed write gets its chance to happen
    // while this waits. The ten seconds are only an upper limit for a slow machine.
    bool passed = false;
    QTimer::singleShot(2 * ui::widget::TableWidget::WRITE_BACK_DELAY_MS,
                       [&passed] { passed = true; });
    QTRY_VERIFY_WITH_TIMEOUT(passed, 10000);
}

} // namespace

class TestPreferenceControls : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;
    // Collects warnings for the whole run, so a case has to count from the number of entries it
    // found when it began.
    std::shared_ptr<RecordingLogger> m_warnings = std::make_shared<RecordingLogger>();

    // Grants or revokes the right of the role prefs to change preference values; reading is not
    // touched. The setting lives in the database and outlasts the test that made it, so a revoke
    // has to be undone.
    static void setWritesAllowed(bool allowed)
    {
        QVERIFY(testcluster::execDirect(
            allowed
                ? QStringLiteral("GRANT INSERT, UPDATE, DELETE ON preference_values TO prefs")
                : QStringLiteral("REVOKE INSERT, UPDATE, DELETE ON preference_values FROM prefs")));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(testcluster::missing().isEmpty(), qPrintable(testcluster::missing()));
        // Leftovers go before the store is opened, so the manager starts without values from an
        // earlier run.
        QVERIFY(testcluster::removeKeys(PREFIX));
        testcluster::pointStoreAt(m_folder, testcluster::host(), testcluster::prefsPassword());
        QVERIFY(preference::PreferenceManager::instance());
        QVERIFY(config::InternalConfigManager::useCentralizedPreferences());
        logging::LogManager::addLogger(LOG_LEVEL_WARNING, m_warnings);
    }

    void cleanupTestCase()
    {
        // If the case that revokes the rights fails halfway, it returns before granting them
        // again, and the next run would find a role that cannot write. Granting twice does no
        // harm.
        setWritesAllowed(true);
        QVERIFY(testcluster::removeKeys(PREFIX));
    }

    void typeNamesPickTheirControls_data()
    {
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("control");
        QTest::addColumn<int>("alignment");
        // Editors of a single line have their label centred beside them; those that grow over
        // several rows have it at the top.
        const int centre = Qt::AlignVCenter;
        const int top = Qt::AlignTop;
        QTest::newRow("bool") << QStringList{"bool", "boolean"} << "BoolControl" << centre;
        QTest::newRow("choice") << QStringList{"choice", "ChoiceValue"} << "ChoiceValueControl"
                                << centre;
        QTest::newRow("double") << QStringList{"float", "real", "double"} << "DoubleControl"
                                << centre;
        QTest::newRow("int") << QStringList{"int", "integer", "longlong"} << "IntControl" << centre;
        QTest::newRow("string") << QStringList{"QString", "string", "text"} << "QStringControl"
                                << centre;
        QTest::newRow("list") << QStringList{"QStringList", "stringlist", "QVariantList"}
                              << "QStringListControl" << top;
        // Names are matched with their case: "stringmap" here gets the check list control, while
        // "StringMap" below gets the control for pairs of texts.
        QTest::newRow("check list")
            << QStringList{"QVariantMap", "checklist", "stringmap"} << "QVariantMapControl" << top;
        QTest::newRow("map of maps")
            << QStringList{"QVariantMapMap", "stringmapmap"} << "QVariantMapMapControl" << top;
        QTest::newRow("string map") << QStringList{"StringMap"} << "StringMapControl" << top;
        QTest::newRow("table") << QStringList{"table", "type::Table"} << "TableControl" << top;
    }

    void typeNamesPickTheirControls()
    {
        QFETCH(QStringList, names);
        QFETCH(QString, control);
        QFETCH(int, alignment);
        const std::shared_ptr<IControl> first = controls().value(names.first());
        QVERIFY(first);
        // typeid names are up to the compiler and often carry extra characters, so the class name
        // is only searched for within them. The pointer is dereferenced to get the class of the
        // object and not that of the interface.
        QVERIFY(QString::fromLatin1(typeid(*first).name()).contains(control));
        QCOMPARE(int(first->labelAlignment()), alignment);
        // The names of a row share one object.
        for (const QString& name : names)
            QCOMPARE(controls().value(name).get(), first.get());
    }

    void tableHasExactlyTheListedNames()
    {
        // 24 is the sum of the names in the rows above, so a name added to the table without a row
        // there fails here. "Bool" shows that a different case is not accepted.
        QCOMPARE(controls().size(), 24);
        QVERIFY(!controls().contains(QStringLiteral("Bool")));
        QVERIFY(!controls().contains(QStringLiteral("QDateTime")));
    }

    void numbersSpanTheirRangesAndLongsAreWrittenAsInt()
    {
        auto number = localValue(QStringLiteral("long"), QVariant(qlonglong(5)));
        Built built = build(QStringLiteral("longlong"), number);
        auto* spin = qobject_cast<ui::widget::IntWidget*>(built.editor);
        QVERIFY(spin);
        // The whole number editor sits inside another widget, whereas the fraction editor further
        // down is its own outer widget. Code that places a control uses outer; code that reads or
        // refreshes it uses editor.
        QVERIFY(built.outer != built.editor);
        QCOMPARE(spin->spinBox()->minimum(), 0);
        // The largest value of a 32-bit int, although the value itself was made as a qlonglong.
        QCOMPARE(spin->spinBox()->maximum(), 2147483647);
        QCOMPARE(spin->width(), 100);
        QCOMPARE(spin->value(), 5);
        spin->spinBox()->setValue(7);
        // The value began as a qlonglong 5. After the edit to 7 its type is int, so readers must
        // not rely on the type of the default.
        QCOMPARE(number->value().userType(), int(QMetaType::Int));
        QCOMPARE(number->value(), QVariant(7));

        auto fraction = localValue(QStringLiteral("double"), 1.5);
        Built doubles = build(QStringLiteral("double"), fraction);
        auto* floatSpin = qobject_cast<ui::widget::FloatWidget*>(doubles.editor);
        QVERIFY(floatSpin);
        QCOMPARE(doubles.outer, doubles.editor);
        QCOMPARE(floatSpin->spinBox()->minimum(), 0.0);
        // Without an explicit range a QDoubleSpinBox would stop at 99.99.
        QCOMPARE(floatSpin->spinBox()->maximum(), std::numeric_limits<double>::max());
        QCOMPARE(floatSpin->width(), 100);
        QCOMPARE(floatSpin->value(), 1.5);
    }

    // The spin box cannot show it, but building the editor writes nothing.
    void negativeNumberShowsAsZeroAndStaysUntilEdited_data()
    {
        QTest::addColumn<QString>("typeName");
        QTest::newRow("int") << "int";
        QTest::newRow("double") << "double";
    }

    void negativeNumberShowsAsZeroAndStaysUntilEdited()
    {
        QFETCH(QString, typeName);
        // Both lie below the editors' minimum of 0, so the spin box clamps them: -5 and -2.5 show
        // as 0.
        const QVariant negative = typeName == "int" ? QVariant(-5) : QVariant(-2.5);
        auto value = localValue(QStringLiteral("negative_") + typeName,
                                typeName == "int" ? QVariant(1) : QVariant(1.0), negative);
        // The spy is set up before the editor is built, so a write caused by the clamping would be
        // counted as well. The single signal expected at the end is the edit to 3.
        QSignalSpy written(value.get(), &IConfig::valueChanged);
        Built built = build(typeName, value);
        if (auto* spin = qobject_cast<ui::widget::IntWidget*>(built.editor)) {
            QCOMPARE(spin->value(), 0);
            QCOMPARE(value->value(), negative);
            spin->spinBox()->setValue(3);
            QCOMPARE(value->value(), QVariant(3));
        } else {
            auto* floatSpin = qobject_cast<ui::widget::FloatWidget*>(built.editor);
            QCOMPARE(floatSpin->value(), 0.0);
            QCOMPARE(value->value(), negative);
            floatSpin->spinBox()->setValue(3.0);
            QCOMPARE(value->value(), QVariant(3.0));
        }
        QCOMPARE(written.count(), 1);
    }

    void stringIsWrittenWhenEditingFinishes()
    {
        auto text = localValue(QStringLiteral("text"), QStringLiteral("old"));
        Built built = build(QStringLiteral("QString"), text);
        QLineEdit* line = qobject_cast<ui::widget::StringWidget*>(built.editor)->lineEdit();
        QCOMPARE(line->text(), QStringLiteral("old"));
        line->selectAll();
        QTest::keyClicks(line, QStringLiteral("new"));
        // Three keys have been typed and nothing is written yet; only Return finishes the editing.
        QCOMPARE(text->value(), QVariant(QStringLiteral("old")));
        QTest::keyClick(line, Qt::Key_Return);
        QCOMPARE(text->value(), QVariant(QStringLiteral("new")));
    }

    void boolWritesEveryToggle()
    {
        auto flag = localValue(QStringLiteral("flag"), false);
        Built built = build(QStringLiteral("bool"), flag);
        auto* check = qobject_cast<ui::widget::BoolWidget*>(built.editor);
        QVERIFY(!check->isChecked());
        check->checkBox()->click();
        QCOMPARE(flag->value(), QVariant(true));
        // true differs from the default false, so the value counts as modified.
        QVERIFY(flag->isModified());
    }

    // After a reset the view refreshes its editors; not one of them writes the value again.
    void refreshAfterResetWritesNothing_data()
    {
        QTest::addColumn<QString>("typeName");
        QTest::addColumn<QVariant>("defaultValue");
        QTest::addColumn<QVariant>("stored");
        // In each row the default and the stored value differ, so the refresh really has to change
        // the editor. That change is what could set off a write.
        QTest::newRow("bool") << "bool" << QVariant(false) << QVariant(true);
        QTest::newRow("int") << "int" << QVariant(2) << QVariant(9);
        QTest::newRow("double") << "double" << QVariant(2.5) << QVariant(9.5);
        QTest::newRow("string") << "QString" << QVariant("a") << QVariant("b");
        // The default's entries are deliberately out of order in this row: a refresh that wrote a
        // sorted list back would change the value and be caught.
        QTest::newRow("choice") << "ChoiceValue"
                                << QVariant::fromValue(ChoiceValue({"b", "a"}, "a"))
                                << QVariant::fromValue(ChoiceValue({"a", "b", "c"}, "c"));
        QTest::newRow("list") << "QStringList" << QVariant(QStringList{"x"})
                              << QVariant(QStringList{"y", "z"});
        QTest::newRow("check list") << "QVariantMap" << QVariant(QVariantMap{{"a", true}})
                                    << QVariant(QVariantMap{{"a", false}, {"b", true}});
        QTest::newRow("map of maps") << "QVariantMapMap" << QVariant(QVariantMap{{"a", true}})
                                     << QVariant(QVariantMap{{"a", false}});
        // The default has fewer rows than the stored value here and in the table below, so the
        // refresh also has to take rows away.
        QTest::newRow("string map") << "StringMap" << QVariant::fromValue(StringMap{{"k", "v"}})
                                    << QVariant::fromValue(StringMap{{"k", "w"}, {"l", "x"}});
        QTest::newRow("table") << "table" << QVariant::fromValue(type::Table{{"1", "2"}})
                               << QVariant::fromValue(type::Table{{"3", "4"}, {"5", "6"}});
    }

    void refreshAfterResetWritesNothing()
    {
        QFETCH(QString, typeName);
        QFETCH(QVariant, defaultValue);
        QFETCH(QVariant, stored);
        auto value =
            localValue(QStringLiteral("reset_") + QTest::currentDataTag(), defaultValue, stored);
        Built built = build(typeName, value);
        // The editor was built on the stored value and still shows it. Resetting behind it leaves
        // the two apart until updateWidget() runs.
        value->resetToDefault();
        QCOMPARE(value->value(), defaultValue);
        // Begins after the reset, so the reset's own signal is not counted.
        QSignalSpy written(value.get(), &IConfig::valueChanged);
        controls().value(typeName)->updateWidget(built.editor, value);
        // Check lists write after a delay, so a look right after the refresh would miss a late
        // write.
        waitPastWriteBackDelay();
        QCOMPARE(written.count(), 0);
        QCOMPARE(value->value(), defaultValue);
        // An editor of another class is left alone.
        QWidget stranger;
        controls().value(typeName)->updateWidget(&stranger, value);
    }

    void choiceIsSortedAndTakesTypedEntries()
    {
        auto choice = localValue(QStringLiteral("choice"),
                                 QVariant::fromValue(ChoiceValue({"b", "B", "a", "C"}, "a")));
        Built built = build(QStringLiteral("ChoiceValue"), choice);
        auto* combo = qobject_cast<ui::widget::ComboWidget*>(built.editor);
        QCOMPARE(combo->minimumWidth(), 100);
        QStringList shown;
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->comboBox()->itemText(i);
        // The order goes by character code, which puts capitals before small letters: B and C come
        // before a and b.
        QCOMPARE(shown, (QStringList{"B", "C", "a", "b"}));
        QCOMPARE(combo->currentText(), QStringLiteral("a"));
        QVERIFY(combo->isEditable());

        combo->lineEdit()->selectAll();
        QTest::keyClicks(combo->lineEdit(), QStringLiteral("Added"));
        // Return takes the typed text as a new entry and as the choice. "Added" sorts first, and
        // the list that is stored is the sorted one with five entries, no longer the order of the
        // default.
        QTest::keyClick(combo->lineEdit(), Qt::Key_Return);
        const ChoiceValue stored = choice->value().value<ChoiceValue>();
        QCOMPARE(stored.second, QStringLiteral("Added"));
        QCOMPARE(stored.first, (QStringList{"Added", "B", "C", "a", "b"}));
        QCOMPARE(combo->count(), 5);

        // The refresh keeps the stored order.
        choice->resetToDefault();
        controls().value(QStringLiteral("choice"))->updateWidget(combo, choice);
        shown.clear();
        for (int i = 0; i < combo->count(); ++i)
            shown << combo->comboBox()->itemText(i);
        QCOMPARE(shown, (QStringList{"b", "B", "a", "C"}));
        QCOMPARE(combo->currentText(), QStringLiteral("a"));
    }

    void choiceOfSomethingElseIsEmpty()
    {
        // A date cannot be read as a choice. The editor must come up without entries instead of
        // failing.
        auto notChoice = localValue(QStringLiteral("not_choice"), QVariant(QDate(2020, 1, 1)));
        Built built = build(QStringLiteral("choice"), notChoice);
        auto* combo = qobject_cast<ui::widget::ComboWidget*>(built.editor);
        QCOMPARE(combo->count(), 0);
        QCOMPARE(combo->currentIndex(), -1);
    }

    // An environment override holds a text that is no choice: one warning, an empty combo, and
    // the program goes on.
    void choiceRefreshWithAnUnknownChoiceWarns()
    {
        const auto choice = localValue(QStringLiteral("override"),
                                       QVariant::fromValue(ChoiceValue({"a", "b"}, "a")));
        Built built = build(QStringLiteral("choice"), choice);
        const QByteArray variable =
            IConfig::environmentVariableName(choice->definition().key).toLatin1();
        // Set only after the editor has been built on the proper choice, so the refresh is the
        // step that meets the override.
        qputenv(variable.constData(), "elsewhere");
        const int before = m_warnings->entries().size();
        controls().value(QStringLiteral("choice"))->updateWidget(built.editor, choice);
        // Taken back before the checks: a failed QCOMPARE returns at once and would leave the
        // variable set for later cases.
        qunsetenv(variable.constData());
        // The logger holds the warnings of the whole run; mid(before) leaves those that came from
        // this refresh.
        const QStringList warned = m_warnings->messages().mid(before);
        QCOMPARE(warned.size(), 1);
        QCOMPARE(warned.first(), QStringLiteral("Preference 'UI::%1' value is not in choice list")
                                     .arg(choice->definition().key));
        auto* combo = qobject_cast<ui::widget::ComboWidget*>(built.editor);
        QCOMPARE(combo->count(), 0);
    }

    void stringListAddsRemovesAndDropsBlanks()
    {
        auto list = localValue(QStringLiteral("list"), QStringList(), QStringList{"a", " ", "b"});
        Built built = build(QStringLiteral("QStringList"), list);
        QListWidget* shown = qobject_cast<ui::widget::ListWidget*>(built.editor)->listWidget();
        // Of "a", " " and "b" the blank one gets no item.
        QCOMPARE(shown->count(), 2);
        auto* add = child<QToolButton>(built, QStringLiteral("addButton"));
        add->click();
        // The new entry is stored as "New" straight away, before anyone has renamed it.
        QCOMPARE(list->value(), QVariant(QStringList{"a", "b", "New"}));
        // An item edited to nothing is not stored.
        shown->item(0)->setText(QString());
        QCOMPARE(list->value(), QVariant(QStringList{"b", "New"}));
        shown->clearSelection();
        // "New" is the last item, and removal works on the selection, so "b" is left.
        shown->item(shown->count() - 1)->setSelected(true);
        child<QToolButton>(built, QStringLiteral("removeButton"))->click();
        QCOMPARE(list->value(), QVariant(QStringList{"b"}));
    }

    void directoryListAsksForADirectory()
    {
        auto list = localValue(QStringLiteral("dirs"), QStringList());
        // The attribute is set before the control is built, and it makes the add button ask for a
        // path instead of adding "New".
        list->setAttribute(QStringLiteral("list_type"), QStringLiteral("directory"));
        Built built = build(QStringLiteral("stringlist"), list);
        QList<ui::util::FileRequest> asked;
        QString answer = QStringLiteral("/chosen/folder");
        // Answers the file dialog in place of a user, so no real dialog blocks the test. The reply
        // is captured by reference, so a later change to it alters the next answer. This object
        // must stay in scope until the last click.
        ui::util::ScopedModalAnswers answers(
            [](const ui::util::MessageRequest&) { return QMessageBox::NoButton; },
            [&asked, &answer](const ui::util::FileRequest& request) {
                asked << request;
                return answer;
            });
        auto* add = child<QToolButton>(built, QStringLiteral("addButton"));
        add->click();
        QCOMPARE(asked.size(), 1);
        QCOMPARE(asked.first().kind, ui::util::FileRequest::Kind::Directory);
        QCOMPARE(asked.first().caption, QStringLiteral("Choose path"));
        QCOMPARE(list->value(), QVariant(QStringList{"/chosen/folder"}));
        // An empty path is what a cancelled dialog gives. It must add no entry and write nothing.
        answer.clear();
        QSignalSpy written(list.get(), &IConfig::valueChanged);
        add->click();
        QCOMPARE(written.count(), 0);
        QCOMPARE(list->value(), QVariant(QStringList{"/chosen/folder"}));
    }

    // Five toggles, one write after the delay; a text entry of a string map survives it.
    void checkListWritesOnceAndKeepsOtherEntries()
    {
        const QVariantMap stored{{"a", false}, {"b", true}, {"c", false}, {"note", "text"}};
        auto map = localValue(QStringLiteral("checks"), QVariantMap(), stored);
        Built built = build(QStringLiteral("stringmap"), map);
        QTableWidget* table = innerTable(built);
        // Only the boolean entries get a row. "note" holds a text and is not shown, so a write
        // must merge the rows into the map and not replace it.
        QCOMPARE(rowLabels(table), (QStringList{"a", "b", "c"}));
        QSignalSpy written(map.get(), &IConfig::valueChanged);
        // From a=false, b=true, c=false: a and c are toggled twice and end as false, b is toggled
        // once and ends as false. The write has to carry this final state.
        for (int row : {0, 1, 2, 0, 2})
            checkAt(table, row)->toggle();
        // Nothing has run the event loop since the toggles, so the delayed write cannot have
        // happened yet.
        QCOMPARE(written.count(), 0);
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 1, 10000);
        // Waits on after the first write to show that the toggles did not queue a second one.
        waitPastWriteBackDelay();
        QCOMPARE(written.count(), 1);
        QCOMPARE(map->value().toMap(),
                 (QVariantMap{{"a", false}, {"b", false}, {"c", false}, {"note", "text"}}));

        child<QToolButton>(built, QStringLiteral("allButton"))->click();
        // Both clicks fall within one delay, so they give one write, the second in all. It comes
        // even though the boxes end as they began, all off.
        child<QToolButton>(built, QStringLiteral("noneButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 2, 10000);
        child<QToolButton>(built, QStringLiteral("allButton"))->click();
        QTRY_COMPARE_WITH_TIMEOUT(written.count(), 3, 10000);
        QCOMPARE(map->value().toMap(),
                 (QVariantMap{{"a", true}, {"b", true}, {"c", true}, {"note", "text"}}));
    }

    void checkListWriteNeverOutlivesItsControl()
    {
        auto map = localValue(QStringLiteral("gone"), QVariantMap(), QVariantMap{{"a", false}});
        QSignalSpy written(map.get(), &IConfig::valueChanged);
        {
            // Built lives only in this block. Its end destroys the control while the toggle is
            // still waiting to be written; the value and the spy live on outside to notice a write
            // that came anyway.
            Built built = build(QStringLiteral("checklist"), map);
            checkAt(innerTable(built), 0)->toggle();
        }
        waitPastWriteBackDelay();
        QCOMPARE(written.count(), 0);
        QCOMPARE(map->value().toMap(), (QVariantMap{{"a", false}}));
    }

    void mapOfMapsWritesAtOnceAndKeepsNestedMaps()
    {
        const QVariantMap nested{{"x", 1}};
        const QVariantMap stored{
            {"a", false}, {"b", false}, {"c", false}, {"d", false}, {"inner", nested}};
        auto map = localValue(QStringLiteral("mapmap"), QVariantMap(), stored);
        Built built = build(QStringLiteral("stringmapmap"), map);
        QTableWidget* table = innerTable(built);
        // "inner" holds a map and no boolean, so it has no row but must survive the writes below.
        QCOMPARE(rowLabels(table), (QStringList{"a", "b", "c", "d"}));
        QSignalSpy written(map.get(), &IConfig::valueChanged);
        checkAt(table, 1)->toggle();
        // Unlike the check list, this control writes within the toggle itself, with no wait
        // needed.
        QCOMPARE(written.count(), 1);
        QCOMPARE(map->value().toMap().value("b"), QVariant(true));
        QCOMPARE(map->value().toMap().value("inner"), QVariant(nested));

        checkAt(table, 1)->toggle();
        child<QToolButton>(built, QStringLiteral("allButton"))->click();
        // One write from the first toggle, one from the second, which turns b off again, and four
        // from the all button, which changes a, b, c and d one at a time: 1 + 1 + 4 = 6.
        QCOMPARE(written.count(), 6);
        QCOMPARE(
            map->value().toMap(),
            (QVariantMap{{"a", true}, {"b", true}, {"c", true}, {"d", true}, {"inner", nested}}));

        // A map of maps held in its own type: rows of nothing, and the maps as they are.
        QVariantMapMap maps;
        maps.insert(QStringLiteral("one"), nested);
        // readMap() also has to accept the dedicated type and give it back as an ordinary map,
        // with the nested map unchanged.
        QCOMPARE(ui::control::QVariantMapControl::readMap(QVariant::fromValue(maps)),
                 (QVariantMap{{"one", nested}}));
    }

    void stringMapAddsFromToAndDropsEmptyKeys()
    {
        auto pairs = localValue(QStringLiteral("pairs"), QVariant::fromValue(StringMap()),
                                QVariant::fromValue(StringMap{{"k", "v"}}));
        Built built = build(QStringLiteral("StringMap"), pairs);
        QTableWidget* table = innerTable(built);
        QCOMPARE(table->parentWidget(), built.outer);
        QCOMPARE(table->rowCount(), 1);
        child<QToolButton>(built, QStringLiteral("addButton"))->click();
        // A new row starts with placeholder texts and is stored with them at once, because its key
        // is not empty.
        QCOMPARE(table->item(1, 0)->text(), QStringLiteral("From"));
        QCOMPARE(table->item(1, 1)->text(), QStringLiteral("To"));
        QVERIFY(table->columnWidth(0) >= 150);
        QCOMPARE(pairs->value().value<StringMap>(), (StringMap{{"k", "v"}, {"From", "To"}}));

        // A row whose key is cleared is not stored, though still shown; equal keys both are.
        table->item(0, 0)->setText(QString());
        table->item(1, 0)->setText(QStringLiteral("same"));
        child<QToolButton>(built, QStringLiteral("addButton"))->click();
        table->item(2, 0)->setText(QStringLiteral("same"));
        QCOMPARE(table->rowCount(), 3);
        // A StringMap is a sequence of pairs, so equal keys can stand side by side. Of the three
        // rows shown, row 0 has no key and is left out.
        QCOMPARE(pairs->value().value<StringMap>(), (StringMap{{"same", "To"}, {"same", "To"}}));

        // Both cells of one row selected: that row goes, once.
        table->clearSelection();
        // Two selected cells name the same row twice. Removing row 1 once per cell would also take
        // the other "same" row, which moves up into its place. What remains is the row without a
        // key and one pair.
        table->item(1, 0)->setSelected(true);
        table->item(1, 1)->setSelected(true);
        child<QToolButton>(built, QStringLiteral("removeButton"))->click();
        QCOMPARE(table->rowCount(), 2);
        QCOMPARE(pairs->value().value<StringMap>(), (StringMap{{"same", "To"}}));
    }

    void tableAddsRowsOfItsColumnCount_data()
    {
        QTest::addColumn<QVariant>("columnCount");
        QTest::addColumn<int>("cells");
        QTest::newRow("three") << QVariant(3) << 3;
        // An invalid columnCount means that the attribute is not set. Both that and 0 fall back to
        // two columns.
        QTest::newRow("unset") << QVariant() << 2;
        QTest::newRow("zero") << QVariant(0) << 2;
    }

    void tableAddsRowsOfItsColumnCount()
    {
        QFETCH(QVariant, columnCount);
        QFETCH(int, cells);
        auto rows = localValue(QStringLiteral("table_") + QTest::currentDataTag(),
                               QVariant::fromValue(type::Table()));
        if (columnCount.isValid())
            rows->setAttribute(QStringLiteral("columnCount"), columnCount);
        Built built = build(QStringLiteral("type::Table"), rows);
        child<QToolButton>(built, QStringLiteral("addButton"))->click();
        QCOMPARE(rows->value().value<type::Table>(),
                 type::Table({QVector<QString>(cells, QString())}));
        QTableWidget* table = innerTable(built);
        table->item(0, 0)->setText(QStringLiteral("job"));
        QCOMPARE(rows->value().value<type::Table>().first().first(), QStringLiteral("job"));
    }

    // Values of the central store: an edit reaches the database; an edit the database refuses
    // is shown at the editor, which then shows what the value holds.
    void centralValuesAreStoredAndRefusalsShown()
    {
        const ConfigDefinition own = definition(QStringLiteral("central"), 4);
        auto value = std::make_shared<config::pack::CentralizedConfig>(own);
        QVERIFY(value->isAvailable());
        // The default 4 is an int, and the store names its type "integer". That name is also a key
        // of the control table, so it can be passed on to build() as it is.
        QCOMPARE(value->typeName(), QStringLiteral("integer"));
        Built built = build(value->typeName(), value);
        auto* spin = qobject_cast<ui::widget::IntWidget*>(built.editor);
        QCOMPARE(spin->value(), 4);
        spin->spinBox()->setValue(6);
        // A second object for the same key is made for the check, so the result does not come from
        // the state of the one being edited.
        QCOMPARE(config::pack::CentralizedConfig(own).value(), QVariant(6));
        QVERIFY(!spin->property("storeFailed").toBool());

        setWritesAllowed(false);
        spin->spinBox()->setValue(8);
        // The refusal may reach the editor only after the event loop has run, hence the wait. The
        // property marks the editor, and the tool tip names the key concerned.
        QTRY_VERIFY_WITH_TIMEOUT(spin->property("storeFailed").toBool(), 10000);
        QVERIFY(spin->toolTip().contains(own.key));
        // The refused 8 must not stay in the spin box: it goes back to what the value holds, and
        // the database still has 6.
        QCOMPARE(spin->value(), value->value().toInt());
        QCOMPARE(config::pack::CentralizedConfig(own).value(), QVariant(6));
        // Gives the rights back for whatever runs next. If a check above fails, this line is not
        // reached and cleanupTestCase() does it.
        setWritesAllowed(true);
    }
};

QTEST_MAIN(TestPreferenceControls)
#include "tst_preferencecontrols.moc"
