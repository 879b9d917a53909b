// The single-value argument widgets, the combo, date-time, text, requirements and reservations
// widgets, and their factories in the widget builder. Offscreen, with the real interpreter.
#include "ArgumentFixture.h"
#include "ScriptTestSupport.h"
#include "ShippedThemes.h"

#include "plugin/Argument.h"
#include "plugin/integration/ScriptingBindings.h"
#include "ui/ThemeManager.h"
#include "ui/WidgetBuilder.h"
#include "ui/widget/BoolWidget.h"
#include "ui/widget/ComboWidget.h"
#include "ui/widget/DateTimeWidget.h"
#include "ui/widget/EditTextWidget.h"
#include "ui/widget/FloatWidget.h"
#include "ui/widget/IntWidget.h"
#include "ui/widget/RequirementsWidget.h"
#include "ui/widget/ReservationsWidget.h"
#include "ui/widget/StringWidget.h"
#include "ui/widget/TextWidget.h"

#include "config/ConfigDefinitions.h"
#include "config/InternalConfigManager.h"
#include "python/PythonEnvironment.h"
#include "util/AssertionFailureError.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QDialog>
#include <QFormLayout>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QToolButton>
#include <QtTest>

using plugin::Argument;
using ui::WidgetBuilder;
using namespace ui::widget;

namespace {

// The same prefix goes with each name, so two calls with one name describe the same argument to
// the fixture. boolValueTextRoundTrip relies on this: it builds "mapped" twice and reads through
// the second what the first one saved.
std::shared_ptr<Argument> built(const QString& name, const QVariantMap& definition)
{
    return builtArgument(QStringLiteral("tstsw_"), name, definition);
}

// Searches the whole tree below the widget and gives null when no object has both the type and the
// name. The tests use the result without a check, so renaming an object inside a widget stops the
// test program instead of failing one comparison.
template<typename T> T* child(QWidget* widget, const char* name)
{
    return widget->findChild<T*>(QString::fromLatin1(name));
}

// Calls the button's released signal directly, so neither a mouse event nor a shown window is
// needed. Each call toggles the panel: the first opens the editor, the next closes it.
void openEditor(ClauseLineWidget* widget)
{
    child<QToolButton>(widget, "selectButton")->released();
}

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot ending in _data fills a
// table, and its namesake then runs once for each row. The interpreter is shared by the whole run,
// so variables set in its main module outlast the test that set them.
class TestScalarWidgets : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

private slots:
    void initTestCase() { startLocalFormProcess(m_folder); }

    // Runs after the last test, when the arguments and widgets held as locals by the tests have
    // gone out of scope.
    void cleanupTestCase() { python::PythonEnvironment::shutdown(); }

    // Each row pairs a type name with the type whose factory it has to share.
    void registry_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("sameAs");
        QTest::newRow("ChoiceValue") << "ChoiceValue"
                                     << "float";
        QTest::newRow("name") << "name"
                              << "string";
        QTest::newRow("boolean") << "boolean"
                                 << "bool";
        QTest::newRow("flag") << "flag"
                              << "bool";
    }

    void registry()
    {
        QFETCH(QString, type);
        QFETCH(QString, sameAs);
        // Checked before the comparison because two names without a factory would both give null
        // and compare equal.
        QVERIFY(WidgetBuilder::factory(type));
        // Compares addresses: an alias has to lead to the very same factory object, not to another
        // one of the same class.
        QCOMPARE(WidgetBuilder::factory(type).get(), WidgetBuilder::factory(sameAs).get());
        // Captions of tall fields line up with the top of the field, those of one-line fields with
        // its middle. These checks don't use the row, so they simply repeat for each one.
        QCOMPARE(WidgetBuilder::labelAlignment(QStringLiteral("text")), Qt::AlignTop);
        QCOMPARE(WidgetBuilder::labelAlignment(QStringLiteral("requirements")), Qt::AlignTop);
        QCOMPARE(WidgetBuilder::labelAlignment(QStringLiteral("int")), Qt::AlignVCenter);
    }

    // Fixes the object names and starting state of the widgets. The names matter beyond this test,
    // since child() finds the inner controls by them.
    void widgetForms()
    {
        IntWidget integer;
        QCOMPARE(integer.objectName(), QStringLiteral("IntWidget"));
        QVERIFY(child<QSpinBox>(&integer, "intSpin"));
        QCOMPARE(child<QSpinBox>(&integer, "intSpin")->contextMenuPolicy(), Qt::NoContextMenu);
        BoolWidget check;
        QCOMPARE(check.checkBox()->objectName(), QStringLiteral("boolCheck"));
        QCOMPARE(check.checkBox()->focusPolicy(), Qt::NoFocus);
        RequirementsWidget requirements;
        QCOMPARE(requirements.objectName(), QStringLiteral("RequirementsWidget"));
        QComboBox* os = child<QComboBox>(&requirements, "hostOsCombo");
        // The order of the entries counts as well: requirementsEditorReadsText selects by position
        // and expects an empty entry at 0, osx at 2 and linux at 3.
        QCOMPARE(os->count(), 4);
        QCOMPARE(os->itemText(3), QStringLiteral("linux"));
        QCOMPARE(child<QLabel>(&requirements, "label_2")->text(),
                 QStringLiteral("Only 1 of a \"kind\" job"));
        // isHidden tells whether the frame itself is hidden. A test on isVisible would prove
        // nothing, as the widget around it is not shown here and its children are invisible in any
        // case.
        QVERIFY(child<QFrame>(&requirements, "requirementsFrame")->isHidden());
        ReservationsWidget reservations;
        // A spin box stops at 99 unless told otherwise, and would hold a memory of 2048 down to
        // that.
        QCOMPARE(child<QSpinBox>(&reservations, "hostMemorySpin")->maximum(), 999999);
        QCOMPARE(child<QCheckBox>(&reservations, "allProcessorsCheck")->text(),
                 QStringLiteral("All"));
    }

    // The start column is the position selected beforehand, exact is the second argument of
    // setValueFromText, and answer is what that call returns.
    void comboFactorySetValue_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("exact");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("current");
        QTest::newRow("exact item") << 0 << "b" << true << true << "b";
        // "2" is no item, so it is read as a position counted from 0 and selects "c".
        QTest::newRow("number is a position") << 0 << "2" << true << true << "c";
        // With three items 7 is neither an item nor a position. The selection stays on "b", yet
        // the answer is true, so true does not mean that something changed.
        QTest::newRow("no such position") << 1 << "7" << true << true << "b";
        QTest::newRow("empty is the first") << 1 << "" << true << true << "a";
        // Setting the item already shown is the one row that answers false.
        QTest::newRow("shown value") << 1 << "b" << true << false << "b";
    }

    void comboFactorySetValue()
    {
        QFETCH(int, start);
        QFETCH(QString, text);
        QFETCH(bool, exact);
        QFETCH(bool, answer);
        QFETCH(QString, current);
        auto argument = built(QStringLiteral("combo"), {{"items", QStringList{"a", "b", "c"}}});
        auto* combo = widgetOf<ComboWidget>(argument);
        combo->setCurrentIndex(start);
        // Created after the start position is set, so a signal raised by that step is not counted.
        QSignalSpy updated(argument.get(), &Argument::updated);
        QCOMPARE(argument->setValueFromText(text, exact), answer);
        QCOMPARE(combo->currentText(), current);
        // A value set from code moves the widget without reporting an update. linkedCopies depends
        // on the same silence before it raises the signal by hand.
        QCOMPARE(updated.count(), 0);
    }

    // An item written as "12: twelve" shows the whole text but has "12" as its value. The default
    // is given as the whole item text, and the value read back is still the short part.
    void comboFactoryValues()
    {
        auto argument =
            built(QStringLiteral("numbers"),
                  {{"items", QStringList{"7: seven", "12: twelve"}}, {"default", "12: twelve"}});
        QCOMPARE(argument->value(), QVariant(QStringLiteral("12")));
        QCOMPARE(widgetOf<ComboWidget>(argument)->focusPolicy(), Qt::NoFocus);
        // Giving new items replaces the old ones and leaves the first selected. An item without a
        // colon, such as "x", is its own value.
        argument->configure(QStringLiteral("items"), QStringList{"x", "y"});
        QCOMPARE(widgetOf<ComboWidget>(argument)->count(), 2);
        QCOMPARE(argument->valueText(), QStringLiteral("x"));
        // The factory checks the class of the widget it is handed, and a wrong one ends in a
        // failed assertion with this message.
        QVERIFY(failedAssertion([] {
                    WidgetBuilder::configure(QStringLiteral("combo"), new IntWidget, "items",
                                             QVariant());
                }) == QStringLiteral("Trying to configure an invalid widget"));
    }

    // Covers how the labels and the separate list of values are matched when their lengths differ,
    // when labels repeat and when the position is out of range.
    void comboWidget()
    {
        ComboWidget combo;
        // The labels set the number of entries. The fourth value has no label and is dropped, so
        // position 3 is out of range just below.
        combo.setItems({"A", "B", "C"}, {"1", "2", "3", "4"});
        QCOMPARE(combo.count(), 3);
        QCOMPARE(combo.valueAt(2), QStringLiteral("3"));
        QVERIFY(failedAssertion([&] { combo.valueAt(3); }).startsWith("The index (3) requested"));
        // -1 is what Qt reports as the current index when nothing is selected, so it gives an
        // empty text instead of a failed assertion.
        QCOMPARE(combo.valueAt(-1), QString());
        // With fewer values than labels the entry without a value gives an empty text. It does not
        // fall back to its label, as happens when no list of values is passed at all.
        combo.setItems({"A", "B", "C"}, {"1", "2"});
        QCOMPARE(combo.valueAt(2), QString());
        combo.setItems({"A", "B", "C"});
        QCOMPARE(combo.valueAt(1), QStringLiteral("B"));
        combo.setItems({"same", "same"}, {"first", "second"});
        combo.setCurrentIndex(1);
        // currentValue goes by the shown text and takes the first entry that matches, while
        // valueAt goes by position. With two labels "same" and position 1 selected they give
        // "first" and "second", so labels should differ where the value matters.
        QCOMPARE(combo.currentValue(), QStringLiteral("first"));
        QCOMPARE(combo.valueAt(1), QStringLiteral("second"));
        // A typed text that is no entry is its own value.
        combo.setEditable(true);
        combo.lineEdit()->setText(QStringLiteral("typed"));
        QCOMPARE(combo.currentValue(), QStringLiteral("typed"));
        combo.clear();
        QCOMPARE(combo.count(), 0);
    }

    // The plain rows have no mapping and use the built-in reading: "0", "false" and "off" clear
    // the box, while "1", "TRUE" and even "yes please" check it.
    void boolFactorySetValue_data()
    {
        QTest::addColumn<QVariantMap>("definition");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("checked");
        const QVariantMap plain;
        const QVariantMap onOff{{"bool_map_true", "on"}, {"bool_map_false", "off"}};
        QTest::newRow("1") << plain << "1" << true;
        QTest::newRow("TRUE") << plain << "TRUE" << true;
        QTest::newRow("yes please") << plain << "yes please" << true;
        QTest::newRow("0") << plain << "0" << false;
        QTest::newRow("false") << plain << "false" << false;
        QTest::newRow("off") << plain << "off" << false;
        QTest::newRow("mapped on") << onOff << "on" << true;
        QTest::newRow("mapped off") << onOff << "off" << false;
        // One of the two mapping keys is enough; the other may be left out.
        QTest::newRow("only true mapped") << QVariantMap{{"bool_map_true", "on"}} << "on" << true;
    }

    void boolFactorySetValue()
    {
        QFETCH(QVariantMap, definition);
        QFETCH(QString, text);
        QFETCH(bool, checked);
        // Added for each row because the plain definition is empty and would not say that the
        // field is a bool.
        definition.insert(QStringLiteral("type"), QStringLiteral("bool"));
        auto argument = built(QStringLiteral("flag"), definition);
        auto* box = widgetOf<BoolWidget>(argument);
        // Starts from the opposite state, so the comparison below cannot pass merely because the
        // box already stood right.
        box->setChecked(!checked);
        QVERIFY(argument->setValueFromText(text, true));
        QCOMPARE(box->isChecked(), checked);
    }

    // Follows a mapped bool through its text form: the checked box gives "on", that is saved as
    // the user's default, and a second argument of the same name loads it and is checked again.
    void boolValueTextRoundTrip()
    {
        auto argument = built(QStringLiteral("mapped"),
                              {{"type", "bool"}, {"bool_map_true", "on"}, {"label", "Render"}});
        auto* box = widgetOf<BoolWidget>(argument);
        QCOMPARE(box->checkBox()->text(), QStringLiteral("Render"));
        box->setChecked(true);
        QCOMPARE(argument->valueText(), QStringLiteral("on"));
        QVERIFY(argument->saveDefault(LEVEL_USER_DEFAULTS, false));
        // The mapping is repeated here because the saved text is written in its words, and the
        // loading argument has to know them.
        auto next = built(QStringLiteral("mapped"), {{"type", "bool"}, {"bool_map_true", "on"}});
        next->loadDefault();
        QVERIFY(widgetOf<BoolWidget>(next)->isChecked());
        // A flag present on a command line is an empty text, set; a missing one clears it.
        QVERIFY(next->setValueFromText(QString(), false));
        QVERIFY(!widgetOf<BoolWidget>(next)->isChecked());
        // The box is already clear, so clearing it again reports that nothing changed.
        QVERIFY(!next->setValueFromText(QString(), false));
    }

    // Neither the first definition nor the one for "scale" names a type. The whole numbers give an
    // int field, and the fractions 0.5 and 2.5 give a float field.
    void intAndFloatFactories()
    {
        auto integer = built(QStringLiteral("count"), {{"min", 1}, {"max", 10}, {"default", 4}});
        auto* spin = widgetOf<IntWidget>(integer)->spinBox();
        QCOMPARE(spin->minimum(), 1);
        QCOMPARE(spin->maximum(), 10);
        // Both calls answer false and leave 4 in place, for different reasons: "4" is the value
        // already held, and "four" is not a number.
        QVERIFY(!integer->setValueFromText(QStringLiteral("4"), true));
        QVERIFY(!integer->setValueFromText(QStringLiteral("four"), true));
        QCOMPARE(spin->value(), 4);
        QVERIFY(integer->setValueFromText(QStringLiteral("7"), true));
        QCOMPARE(integer->value(), QVariant(7));
        // With false as the second argument the text is not used: "9" lies within 1 to 10, yet the
        // field is cleared instead of taking it.
        QVERIFY(integer->setValueFromText(QStringLiteral("9"), false));
        QCOMPARE(spin->value(), 1); // 0, held at the minimum
        // An int field at 0 has an empty text, so its text cannot tell 0 from no value.
        // linkingKeepsAnEmptyTextValue covers the case where that matters.
        QCOMPARE(built(QStringLiteral("whole"), {{"type", "int"}})->valueText(), QString());

        auto real = built(QStringLiteral("scale"), {{"min", 0.5}, {"default", 2.5}});
        QCOMPARE(real->type(), QStringLiteral("float"));
        QCOMPARE(real->value(), QVariant(2.5));
        // The text is compared as a number. The extra digit is smaller than a double can hold next
        // to 2.5, so it parses to exactly 2.5 and nothing changes.
        QVERIFY(!real->setValueFromText(QStringLiteral("2.5000000000000001"), true));
        QVERIFY(real->setValueFromText(QStringLiteral("3.25"), true));
        QCOMPARE(real->valueText(), QStringLiteral("3.25"));
        QCOMPARE(widgetOf<FloatWidget>(real)->spinBox()->decimals(), 5);
    }

    // Scripts read a field's value as its kind, and a text a field cannot read changes nothing.
    void pythonValues()
    {
        auto count = built(QStringLiteral("count"), {{"type", "int"}, {"default", 3}});
        auto scale = built(QStringLiteral("scale"), {{"type", "float"}, {"default", 1.5}});
        auto render = built(QStringLiteral("render"), {{"type", "bool"}, {"default", true}});
        const python::Module main = util::mainPythonModule();
        // The script gets a bare pointer, which does not keep the argument alive. The shared
        // pointers above have to last as long as the script uses these names.
        main.setVariable(QStringLiteral("count"), QVariant::fromValue<Argument*>(count.get()));
        main.setVariable(QStringLiteral("scale"), QVariant::fromValue<Argument*>(scale.get()));
        main.setVariable(QStringLiteral("render"), QVariant::fromValue<Argument*>(render.get()));
        // The kinds are read before the setters run, so they describe the default values. The
        // script must also run to its end: 'many' is turned down without raising an error,
        // otherwise exec would fail.
        QVERIFY(main.exec(QStringLiteral("kinds = [type(count.getValue()).__name__,\n"
                                         "         type(scale.getValue()).__name__,\n"
                                         "         type(render.getValue()).__name__]\n"
                                         "count.setValue('many')\n"
                                         "scale.setValue(2.25)\n"
                                         "render.setValue(False)\n"),
                          QStringLiteral("<test>")));
        QCOMPARE(main.stringList(QStringLiteral("kinds")), (QStringList{"int", "float", "bool"}));
        QCOMPARE(count->value(), QVariant(3));
        QCOMPARE(scale->value(), QVariant(2.25));
        QCOMPARE(render->value(), QVariant(false));
    }

    // When a definition has both, "value" wins over "default", so the line shows "b". A field that
    // is not editable is disabled for the user but can still be set from code, as the calls below
    // do.
    void stringFactory()
    {
        auto argument =
            built(QStringLiteral("name"), {{"default", "a"}, {"value", "b"}, {"editable", false}});
        auto* line = widgetOf<StringWidget>(argument);
        QCOMPARE(line->text(), QStringLiteral("b"));
        QVERIFY(!line->isEnabled());
        QCOMPARE(line->minimumWidth(), 250);
        QVERIFY(!argument->setValueFromText(QStringLiteral("b"), true));
        // False as the second argument clears the line whatever the text is; "other" is not
        // stored.
        QVERIFY(argument->setValueFromText(QStringLiteral("other"), false));
        QCOMPARE(line->text(), QString());
    }

    // The argument's text form keeps a line break as a backslash and an n, while the editor holds
    // a real one. "first\\nsecond" in this source is that two-character form: it makes two blocks
    // in the editor and is turned back when the value is read.
    void textField()
    {
        auto argument = built(QStringLiteral("notes"), {{"lines", 3}});
        auto* text = widgetOf<TextWidget>(argument);
        QVERIFY(argument->setValueFromText(QStringLiteral("first\\nsecond"), true));
        QCOMPARE(text->textEdit()->document()->blockCount(), 2);
        QCOMPARE(text->text(), QStringLiteral("first\nsecond"));
        QCOMPARE(argument->value(), QVariant(QStringLiteral("first\\nsecond")));
        // The new text is compared in the same form as the old one, so setting it again is seen as
        // no change.
        QVERIFY(!argument->setValueFromText(QStringLiteral("first\\nsecond"), true));
        // Markup is kept as typed.
        text->setText(QStringLiteral("<b>bold</b>"));
        QCOMPARE(text->text(), QStringLiteral("<b>bold</b>"));
        text->setText(QString());
        // An empty QTextDocument still has one block, so 1 is the count for no text.
        QCOMPARE(text->textEdit()->document()->blockCount(), 1);

        // Live for arguments: each edit reaches the argument.
        QSignalSpy updated(argument.get(), &Argument::updated);
        text->textEdit()->insertPlainText(QStringLiteral("x"));
        QCOMPARE(updated.count(), 1);
    }

    void editTextFinishesOncePerFocusLoss()
    {
        QWidget window;
        auto* layout = new QVBoxLayout(&window);
        // False makes the widget hold back textChanged until editing is finished, unlike the live
        // one an argument gets in textField.
        TextWidget quiet(nullptr, false);
        layout->addWidget(&quiet);
        auto* other = new QLineEdit;
        layout->addWidget(other);
        window.show();
        // Keyboard focus goes to widgets of the active window, so without this wait the focus
        // changes below might not arrive.
        QVERIFY(QTest::qWaitForWindowActive(&window));
        QSignalSpy finished(quiet.textEdit(), &EditTextWidget::finishedEditing);
        QSignalSpy changed(&quiet, &TextWidget::textChanged);
        quiet.textEdit()->setFocus();
        QTest::keyClicks(quiet.textEdit(), QStringLiteral("abc"));
        // Three letters typed and no signal yet: the change is reported when the focus leaves.
        QCOMPARE(changed.count(), 0);
        other->setFocus();
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(changed.count(), 1);
        // A second visit without typing. Losing the focus still counts as finished editing, once
        // more and no more than that.
        quiet.textEdit()->setFocus();
        other->setFocus();
        QTRY_COMPARE(finished.count(), 2);
        // Adding the widget to the layout made the window its parent, though it lives on the
        // stack. Detaching it leaves its destruction to its own scope, while the line edit made
        // with new goes with the window.
        layout->removeWidget(&quiet);
        quiet.setParent(nullptr);
    }

    void dateTime()
    {
        // Taken before the widget is built. A new widget starts 300 seconds ahead of the current
        // time, and the 60 seconds of tolerance cover the time passed in between.
        const QDateTime before = QDateTime::currentDateTime();
        auto argument =
            built(QStringLiteral("start"), {{"type", "datetime"}, {"default", "2024/05/06 07:08"}});
        auto* widget = widgetOf<DateTimeWidget>(argument);
        // That form is not a default's form: the widget keeps its start time.
        QVERIFY(qAbs(widget->dateTime().secsTo(before.addSecs(300))) < 60);
        // The text refused as a default is accepted here, and is also the form in which the value
        // is written back.
        QVERIFY(argument->setValueFromText(QStringLiteral("2024/05/06 07:08"), true));
        QCOMPARE(argument->valueText(), QStringLiteral("2024/05/06 07:08"));
        // An empty text moves the field back to 300 seconds from now, counted from this call and
        // not from when the widget was built.
        QVERIFY(argument->setValueFromText(QString(), true));
        QVERIFY(qAbs(widget->dateTime().secsTo(QDateTime::currentDateTime().addSecs(300))) < 60);

        QSignalSpy changed(widget, &DateTimeWidget::dateTimeChanged);
        const QDateTime at(QDate(2025, 1, 2), QTime(3, 4));
        widget->setDateTime(at);
        // The same time again must not signal, so the count stays at 1.
        widget->setDateTime(at);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.first().first().toDateTime(), at);
    }

    // Each control adds one clause or none, in the fixed order operating system, kind, empty
    // worker, joined by " && ". The empty entry of the combo adds no clause and no stray joiner.
    void requirementsText_data()
    {
        QTest::addColumn<QString>("os");
        QTest::addColumn<bool>("oneOfAKind");
        QTest::addColumn<bool>("emptyWorker");
        QTest::addColumn<QString>("text");
        QTest::newRow("all") << "linux" << true << true
                             << "host.os=linux && not(job.kind in host.duty.kind) && "
                                "host.processors.used=0";
        QTest::newRow("os only") << "osx" << false << false << "host.os=osx";
        QTest::newRow("empty entry") << "" << false << true << "host.processors.used=0";
    }

    // The editor stays closed here: changing its controls is enough to rewrite the line.
    // setCurrentText selects the entry with that text.
    void requirementsText()
    {
        QFETCH(QString, os);
        QFETCH(bool, oneOfAKind);
        QFETCH(bool, emptyWorker);
        QFETCH(QString, text);
        RequirementsWidget widget;
        child<QComboBox>(&widget, "hostOsCombo")->setCurrentText(os);
        child<QCheckBox>(&widget, "oneOfAKindCheck")->setChecked(oneOfAKind);
        child<QCheckBox>(&widget, "onlyStartOnEmptyWorkerCheck")->setChecked(emptyWorker);
        QCOMPARE(widget.text(), text);
    }

    // The selected column is the combo's position before the editor opens. Opening reads the line
    // into the controls, and the line is rewritten from them only if that changed a control.
    void requirementsEditorReadsText_data()
    {
        QTest::addColumn<int>("selected");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("os");
        QTest::addColumn<QString>("after");
        // The word is matched in any case: the combo moves from the empty entry to linux, and
        // because it moved the line is rewritten in lower case.
        QTest::newRow("any case of the item") << 0 << "host.os=LINUX"
                                              << "linux"
                                              << "host.os=linux";
        QTest::newRow("upper-case key not read") << 0 << "HOST.OS=Linux"
                                                 << ""
                                                 << "HOST.OS=Linux";
        // "beos" is not among the entries, so the combo stays on osx. As no control changed, the
        // line keeps its text, and the two then differ.
        QTest::newRow("unknown word keeps") << 2 << "host.os=beos"
                                            << "osx"
                                            << "host.os=beos";
        // Linux is already selected, so nothing changes and both the double spaces and the memory
        // clause survive.
        QTest::newRow("matching text stays as typed") << 3 << "host.os=linux  &&  host.memory>1000"
                                                      << "linux"
                                                      << "host.os=linux  &&  host.memory>1000";
        // The same kind of text with the combo at the empty entry: the combo moves, the line is
        // built anew from the controls, and the memory clause, which has no control here, is lost.
        QTest::newRow("changed control rewrites") << 0 << "host.os=linux && host.memory>1000"
                                                  << "linux"
                                                  << "host.os=linux";
    }

    void requirementsEditorReadsText()
    {
        QFETCH(int, selected);
        QFETCH(QString, typed);
        QFETCH(QString, os);
        QFETCH(QString, after);
        RequirementsWidget widget;
        auto* combo = child<QComboBox>(&widget, "hostOsCombo");
        combo->setCurrentIndex(selected);
        // Has to come after the combo is set, since a change of the combo rewrites the line and
        // would replace the typed text.
        widget.setText(typed);
        openEditor(&widget);
        QVERIFY(widget.isEditorShown());
        QCOMPARE(combo->currentText(), os);
        QCOMPARE(widget.text(), after);
        // The second call closes the panel, which must leave the line alone.
        openEditor(&widget);
        QVERIFY(!widget.isEditorShown());
        QCOMPARE(widget.text(), after);
    }

    // The check box adds only a "+" to the number of processors. With the number at 0 there is no
    // clause to carry it, so the text stays empty.
    void reservationsText()
    {
        ReservationsWidget widget;
        auto* processors = child<QSpinBox>(&widget, "hostProcessorsSpin");
        auto* memory = child<QSpinBox>(&widget, "hostMemorySpin");
        auto* all = child<QCheckBox>(&widget, "allProcessorsCheck");
        all->setChecked(true);
        QCOMPARE(widget.text(), QString());
        processors->setValue(4);
        memory->setValue(2048);
        widget.updateLineEdit();
        QCOMPARE(widget.text(), QStringLiteral("host.processors=4+, host.memory=2048"));
    }

    // A "+" after the number goes to the check box and the number itself to the spin box: "8+"
    // gives 8 and checked, "8" gives 8 and unchecked. A memory of 0 stands for no memory clause.
    void reservationsEditorReadsText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("processors");
        QTest::addColumn<bool>("all");
        QTest::addColumn<int>("memory");
        QTest::addColumn<QString>("after");
        QTest::newRow("all processors")
            << "host.processors=8+" << 8 << true << 0 << "host.processors=8+";
        QTest::newRow("processors")
            << "host.processors=8" << 8 << false << 0 << "host.processors=8";
        QTest::newRow("both clauses kept") << "host.processors=4+, host.memory=2048" << 4 << true
                                           << 2048 << "host.processors=4+, host.memory=2048";
        // Reading accepts the clauses in either order and a space before the comma. Writing has
        // one form, so the processors come first afterwards.
        QTest::newRow("typed as it likes") << "host.memory=512 ,host.processors=2" << 2 << false
                                           << 512 << "host.processors=2, host.memory=512";
    }

    void reservationsEditorReadsText()
    {
        QFETCH(QString, typed);
        QFETCH(int, processors);
        QFETCH(bool, all);
        QFETCH(int, memory);
        QFETCH(QString, after);
        ReservationsWidget widget;
        widget.setText(typed);
        // Created after setText, so that only what the opening raises is counted.
        QSignalSpy changed(&widget, &ReservationsWidget::textChanged);
        openEditor(&widget);
        QCOMPARE(child<QSpinBox>(&widget, "hostProcessorsSpin")->value(), processors);
        QCOMPARE(child<QCheckBox>(&widget, "allProcessorsCheck")->isChecked(), all);
        QCOMPARE(child<QSpinBox>(&widget, "hostMemorySpin")->value(), memory);
        QCOMPARE(widget.text(), after);
        // Opening may change several controls at once, as with "4+" and 2048, but listeners may
        // hear of it once at most.
        QVERIFY(changed.count() <= 1);
    }

    // Controls that already match the text: opening the editor leaves it exactly as typed.
    void reservationsEditorKeepsMatchingText()
    {
        ReservationsWidget widget;
        const QString typed = QStringLiteral("host.memory=2048 ;  host.processors=4+ extra");
        widget.setText(typed);
        // The first opening brings the controls to 4, "+" and 2048 and may rewrite the line, and
        // the second call closes the editor. Typing the text again then gives a line that the
        // controls already match.
        openEditor(&widget);
        openEditor(&widget);
        widget.setText(typed);
        QSignalSpy changed(&widget, &ReservationsWidget::textChanged);
        openEditor(&widget);
        // The semicolon, the double space and the trailing word would all be lost if the line were
        // rebuilt from the controls.
        QCOMPARE(widget.text(), typed);
        QCOMPARE(changed.count(), 0);
    }

    // These fields follow the same rules as a string field: "value" wins over "default", a
    // repeated text answers false, and false as the second argument clears the line.
    void clauseLineFactories()
    {
        auto argument = built(
            QStringLiteral("req"),
            {{"type", "requirements"}, {"default", "a"}, {"value", "b"}, {"editable", false}});
        auto* widget = widgetOf<RequirementsWidget>(argument);
        QCOMPARE(widget->text(), QStringLiteral("b"));
        QVERIFY(!widget->isEnabled());
        QVERIFY(!argument->setValueFromText(QStringLiteral("b"), true));
        QVERIFY(argument->setValueFromText(QStringLiteral("x"), false));
        QCOMPARE(widget->text(), QString());
        QVERIFY(failedAssertion([] {
                    WidgetBuilder::getValue(QStringLiteral("reservations"), new IntWidget);
                }) == QStringLiteral("Invalid widget passed to ReservationsWidgetFactory"));
    }

    // Setting a field on a page of a stacked form shows that page.
    void setValueBringsPageForward_data()
    {
        // Each text has to change its fresh field, since the test expects the call to answer true.
        QTest::addColumn<QVariantMap>("definition");
        QTest::addColumn<QString>("text");
        QTest::newRow("int") << QVariantMap{{"type", "int"}} << "3";
        QTest::newRow("string") << QVariantMap{{"type", "string"}} << "x";
        QTest::newRow("combo") << QVariantMap{{"items", QStringList{"a", "b"}}} << "b";
        QTest::newRow("text") << QVariantMap{{"type", "text"}} << "x";
        QTest::newRow("datetime") << QVariantMap{{"type", "datetime"}} << "2024/01/01 00:00";
        // An empty text that is set counts as a flag that is present, so it checks the box.
        QTest::newRow("bool") << QVariantMap{{"type", "bool"}} << "";
        QTest::newRow("reservations") << QVariantMap{{"type", "reservations"}} << "host.memory=1";
    }

    void setValueBringsPageForward()
    {
        QFETCH(QVariantMap, definition);
        QFETCH(QString, text);
        QStackedWidget stack;
        auto* first = new Widget;
        auto* second = new Widget;
        stack.addWidget(first);
        stack.addWidget(second);
        auto argument = built(QStringLiteral("paged"), definition);
        // The parent link is all that ties the field to the second page; it is in no layout.
        argument->widget()->setParent(second);
        // The first page added to an empty stack becomes the current one. This confirms that the
        // second comes forward through the call below.
        QCOMPARE(stack.currentWidget(), first);
        QVERIFY(argument->setValueFromText(text, true));
        QCOMPARE(stack.currentWidget(), second);
    }

    // A second, linked copy (the parameter search) and the form's widget stay in step both ways;
    // each edit reaches the argument once and loops back nowhere.
    void linkedCopies_data()
    {
        // The two values of a row differ from each other and from a fresh field, so a copy that
        // missed an edit shows up as unequal.
        QTest::addColumn<QVariantMap>("definition");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("int") << QVariantMap{{"type", "int"}} << "5"
                             << "6";
        QTest::newRow("float") << QVariantMap{{"type", "float"}} << "1.5"
                               << "2.5";
        QTest::newRow("string") << QVariantMap{{"type", "string"}} << "x"
                                << "y";
        QTest::newRow("combo") << QVariantMap{{"items", QStringList{"a", "b", "c"}}} << "b"
                               << "c";
        QTest::newRow("bool") << QVariantMap{{"type", "bool"}} << "True"
                              << "False";
        QTest::newRow("text") << QVariantMap{{"type", "text"}} << "one\\ntwo"
                              << "three";
        QTest::newRow("datetime") << QVariantMap{{"type", "datetime"}} << "2024/01/01 10:00"
                                  << "2024/02/02 11:00";
        QTest::newRow("requirements") << QVariantMap{{"type", "requirements"}} << "host.os=osx"
                                      << "host.os=linux";
    }

    // Makes an edit on each side in turn. Setting a widget through the builder raises nothing by
    // itself, so each edit is a quiet setValue followed by emitEdit, and the number of updates can
    // be counted exactly.
    void linkedCopies()
    {
        QFETCH(QVariantMap, definition);
        QFETCH(QString, first);
        QFETCH(QString, second);
        auto argument = built(QStringLiteral("linked"), definition);
        const QString type = argument->type();
        // The test owns the copy. It is declared after the argument and so destroyed before it,
        // and it is released from the argument further down.
        std::unique_ptr<QWidget> copy(argument->createWidget());
        argument->setSearchWidget(copy.get());
        // Linking brings the copy to the argument's value before any edit.
        QCOMPARE(WidgetBuilder::getValue(type, copy.get()), argument->value());
        QSignalSpy updated(argument.get(), &Argument::updated);

        // An edit in the form's widget, as the user makes it (signals flowing).
        WidgetBuilder::setValue(type, argument->widget(), first, true);
        QCOMPARE(updated.count(), 0);
        emitEdit(argument->widget(), type);
        // Exactly one: writing the new value into the copy must not come back as a second update.
        QCOMPARE(updated.count(), 1);
        QCOMPARE(WidgetBuilder::getValue(type, copy.get()).toString(),
                 argument->value().toString());

        // An edit in the copy.
        WidgetBuilder::setValue(type, copy.get(), second, true);
        emitEdit(copy.get(), type);
        QCOMPARE(updated.count(), 2);
        QCOMPARE(argument->value().toString(),
                 WidgetBuilder::getValue(type, copy.get()).toString());

        // After this the copy's signals no longer reach the argument, so the count stays at 2,
        // while the form's own widget still raises it to 3.
        argument->releaseSearchWidget();
        emitEdit(copy.get(), type);
        QCOMPARE(updated.count(), 2);
        emitEdit(argument->widget(), type);
        QCOMPARE(updated.count(), 3);
    }

    // A field set to 0 keeps it when a copy made with the definition's default is linked.
    void linkingKeepsAnEmptyTextValue()
    {
        auto argument = built(QStringLiteral("zero"), {{"type", "int"}, {"default", 5}});
        QVERIFY(argument->setValueFromText(QStringLiteral("0"), true));
        std::unique_ptr<QWidget> copy(argument->createWidget());
        // Making the copy, which starts from the default of 5, must leave the form's field at 0.
        QCOMPARE(widgetOf<IntWidget>(argument)->value(), 0);
        // The text of an int at 0 is empty, so passing the value on as text could look like
        // nothing to pass and let the copy's 5 win. Both sides have to end at 0.
        argument->setSearchWidget(copy.get());
        QCOMPARE(argument->value(), QVariant(0));
        QCOMPARE(qobject_cast<IntWidget*>(copy.get())->value(), 0);
    }

    // One field of each kind, in each shipped theme, kept in the test's folder for review.
    void screenshots()
    {
        // The submission form is a dialog: the themes paint dialogs' surfaces.
        QDialog form;
        form.setWindowTitle(QStringLiteral("Submission fields"));
        auto* layout = new QFormLayout(&form);
        // Holds the arguments until the last picture is taken, beyond the loop that builds them.
        QList<std::shared_ptr<Argument>> arguments;
        // The order counts: the code below takes Requirements and Reservations as entries 7 and 8.
        const QList<QPair<QString, QVariantMap>> fields = {
            {"Frames", {{"type", "int"}, {"min", 1}, {"default", 100}}},
            {"Scale", {{"type", "float"}, {"default", 0.5}}},
            {"Renderer", {{"items", QStringList{"Arnold", "RenderMan", "V-Ray"}}}},
            {"Job name", {{"type", "string"}, {"default", "shot_010_lighting"}}},
            {"Notes", {{"type", "text"}, {"default", "First pass\\nCheck the hair"}}},
            {"Skip existing", {{"type", "bool"}, {"label", "Skip frames that exist"}}},
            {"Start time", {{"type", "datetime"}}},
            {"Requirements", {{"type", "requirements"}, {"default", "host.os=linux"}}},
            {"Reservations", {{"type", "reservations"}, {"default", "host.processors=4+"}}},
            {"Group", {{"fields", QVariantList()}}},
        };
        for (const auto& [label, definition] : fields) {
            auto argument = built(label, definition);
            arguments << argument;
            auto* caption = new QLabel(label);
            // The group has a list of fields and no widget of its own kind, so its caption is
            // centred without asking the builder for the alignment of its type.
            caption->setAlignment(Qt::AlignRight |
                                  (argument->isNotImplemented()
                                       ? Qt::AlignVCenter
                                       : WidgetBuilder::labelAlignment(argument->type())));
            layout->addRow(caption, argument->widget());
            // Adding a field must not disable the form; the label in the message tells which one
            // did.
            QVERIFY2(form.isEnabled(), qPrintable(label));
        }
        form.resize(560, 520);
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        auto manager = ui::ThemeManager::instance();
        for (const QString theme : {QStringLiteral("Blue"), QStringLiteral("Dark")}) {
            const QString text = readShippedTheme(theme);
            QVERIFY(!text.isEmpty());
            manager->registerTheme(theme, text);
            manager->setTheme(theme);
            // A relative name, so the pictures land in the process's current directory, one for
            // each theme.
            QVERIFY(form.grab().save(QStringLiteral("submissionfields-%1.png").arg(theme)));
            auto* requirements = widgetOf<ClauseLineWidget>(arguments[7]);
            auto* reservations = widgetOf<ClauseLineWidget>(arguments[8]);
            openEditor(requirements);
            openEditor(reservations);
            // The layouts follow the panels shown at the next turn of the event loop.
            QCoreApplication::processEvents();
            QVERIFY(form.grab().save(QStringLiteral("submissionfields-editors-%1.png").arg(theme)));
            // Closes both editors again, so that the next theme's first picture also shows them
            // closed.
            openEditor(requirements);
            openEditor(reservations);
        }
    }

private:
    // The widget's change signal, as a user edit raises it.
    static void emitEdit(QWidget* widget, const QString& type)
    {
        // The signals are raised from outside with the value the widget already holds, so nothing
        // is changed here. Requirements and reservations have no branch of their own and are
        // caught by ClauseLineWidget. QFAIL records the failure but returns from this helper only,
        // so the calling test goes on; a new kind of widget needs a branch here.
        if (auto* w = qobject_cast<IntWidget*>(widget))
            emit w->valueChanged(w->value());
        else if (auto* w = qobject_cast<FloatWidget*>(widget))
            emit w->valueChanged(w->value());
        else if (auto* w = qobject_cast<StringWidget*>(widget))
            emit w->textChanged(w->text());
        else if (auto* w = qobject_cast<ComboWidget*>(widget))
            emit w->currentIndexChanged(w->currentIndex());
        else if (auto* w = qobject_cast<BoolWidget*>(widget))
            emit w->valueChanged(w->isChecked());
        else if (auto* w = qobject_cast<TextWidget*>(widget))
            emit w->textChanged();
        else if (auto* w = qobject_cast<DateTimeWidget*>(widget))
            emit w->dateTimeChanged(w->dateTime());
        else if (auto* w = qobject_cast<ClauseLineWidget*>(widget))
            emit w->textChanged(w->text());
        else
            QFAIL(qPrintable(type));
    }
};

// Creates the QApplication that the widgets need before the first test runs. The include after it
// brings in the meta-object code, which has to be compiled here because the class is declared in
// this source file.
QTEST_MAIN(TestScalarWidgets)
#include "tst_scalarwidgets.moc"
