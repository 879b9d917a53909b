// The advanced filter pop-up and its field editors, in real widgets over a real item model,
// and the text it composes filtering the list dock it belongs to.
#include "ItemFixtures.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "image/IconTint.h"
#include "model/CustomTreeFieldFilterProxyModel.h"
#include "model/VornItemCustomTreeProxyModel.h"
#include "model/VornItemModel.h"
#include "model/filter/Comparator.h"
#include "ui/widget/AdvancedFilterWidget.h"
#include "ui/widget/CustomModelViewDock.h"
#include "ui/widget/DynamicSearchFieldWidget.h"
#include "ui/widget/FieldTypeWidget.h"
#include "util/TimeText.h"

#include <QApplication>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QToolButton>
#include <QTreeView>
#include <QtTest>

#include <functional>

using ui::widget::AdvancedFilterWidget;
using ui::widget::CustomModelViewDock;
using ui::widget::DynamicSearchFieldWidget;

namespace {

// What sets one test job apart from another; jobRows() gives them the same submit time. The name
// points at a string literal, so nothing here owns memory.
struct JobSpec
{
    int id;
    const char* name;
    int priority;
};

// The expected results below depend on these values. Bounds of 10 and 20 keep jobs 2, 3 and 4 and
// drop one job at either end. Names holding both an "a" and a "b" belong to jobs 1, 3 and 4. Job
// 1's priority of 5 is also the value a new Priority row starts from in the pop-up.
const QList<JobSpec> JOBS{
    {1, "alpha beta", 5}, {2, "alpha", 10}, {3, "beta", 15}, {4, "a-b shot", 20}, {5, "gamma", 25}};

// Builds the rows afresh on each call, keyed by job id, so a test may alter its copy. It also
// serves as the function the list dock gets its rows from.
type::VornItemModelData jobRows()
{
    type::VornItemModelData rows;
    for (const JobSpec& spec : JOBS) {
        auto job = fixture::job(spec.id);
        job->name = QString::fromLatin1(spec.name);
        job->priority = spec.priority;
        job->timeSubmit = QDateTime(QDate(2024, 3, 5), QTime(10, 20, 30));
        type::VornItemData row = fixture::jobRow(job);
        row.values.insert(1, QStringLiteral("0%"));
        // Key 7 holds a real QDateTime here; dateFieldsShownAsTextGetTheDateEditor() puts text
        // under the same key to test the other form.
        row.values.insert(7, job->timeSubmit);
        rows.insert(spec.id, row);
    }
    return rows;
}

// The model is filled before it is returned, so a pop-up given it can take sample values at once.
// With no rows it has columns but no samples, which emptyListAddsNoRow() relies on.
std::shared_ptr<model::VornItemModel> jobModel(const type::VornItemModelData& rows)
{
    auto model = std::make_shared<model::VornItemModel>(fixture::JOB_COLUMNS);
    model->refresh(rows);
    return model;
}

// Sets a preference that must already be registered. The filter caches are reset after the new
// value is in place, so that nothing worked out under the old value is used again.
void setPreference(const ConfigDefinition& definition, const QString& value)
{
    config::ConfigManager::get(definition)->setValue(value, true);
    model::filter::resetCaches();
}

// Picks a field in the pop-up's combo; the row is added once the event loop runs.
bool chooseField(AdvancedFilterWidget& popup, const QString& field)
{
    // The count is taken before the choice, so the result is true just when one row was added.
    // "Add..." or a field of an empty list gives false.
    const int rows = popup.rowEditors().size();
    popup.addFieldCombo()->setCurrentText(field);
    QTest::qWait(0);
    QCoreApplication::processEvents();
    return popup.rowEditors().size() == rows + 1;
}

// Finds editors by type among all descendants of the row. Tests index the result: for numbers and
// dates, 0 is the first bound and 1 the second.
template<typename T> QList<T*> editorsOf(DynamicSearchFieldWidget* row)
{
    return row->findChildren<T*>();
}

QStringList comboTexts(const QComboBox* combo)
{
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts.append(combo->itemText(i));
    return texts;
}

} // namespace

class TestAdvancedFilter : public QObject
{
    Q_OBJECT

    QTemporaryDir m_settings;

private slots:
    // The settings folders are redirected to a temporary directory before any test runs, so
    // preferences set here stay apart from those of the user running the tests.
    void initTestCase()
    {
        QVERIFY(m_settings.isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_settings.path()));
        qputenv("HOME", QFile::encodeName(m_settings.path()));
        image::registerIconResources();
    }

    // Runs after each test function and each data row. The separator is shared by the whole
    // process, so a "|" left behind would change the text that later tests expect to be joined
    // with commas.
    void cleanup() { setPreference(UI_FILTER_TERM_SEPARATOR, QStringLiteral(",")); }

    void numberRowFollowsItsChoice_data()
    {
        QTest::addColumn<QString>("choice");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<bool>("secondShown");
        QTest::newRow("between") << "Between (or Equal)"
                                 << "priority:>=10,priority:<=20" << true;
        QTest::newRow("less") << "Less Than (or Equal)"
                              << "priority:<=10" << false;
        QTest::newRow("greater") << "Greater Than (or Equal)"
                                 << "priority:>=10" << false;
    }

    void numberRowFollowsItsChoice()
    {
        QFETCH(QString, choice);
        QFETCH(QString, expected);
        QFETCH(bool, secondShown);
        DynamicSearchFieldWidget row(QStringLiteral("Priority"), QStringLiteral("Priority"), 7, 7);
        // A new row matches its sample value alone.
        QCOMPARE(row.condition(), QStringLiteral("priority:>=7,priority:<=7"));
        QSignalSpy spy(&row, &DynamicSearchFieldWidget::searchUpdated);
        // Both spin boxes exist whatever the choice is; the second is hidden when it is not
        // needed, so its index stays valid.
        const auto spins = editorsOf<QSpinBox>(&row);
        QCOMPARE(spins.size(), 2);
        spins.at(0)->setValue(10);
        spins.at(1)->setValue(20);
        // The bounds are 10 and 20 by now. A one-sided choice uses the first box alone: "Less Than
        // (or Equal)" gives priority:<=10, and the 20 is left out.
        editorsOf<QComboBox>(&row).first()->setCurrentText(choice);
        QCOMPARE(row.condition(), expected);
        QCOMPARE(spy.last().first().toString(), expected);
        // The row is never shown, so isVisible() would be false for both boxes. isHidden() tells
        // whether the row itself hid the second one.
        QCOMPARE(!spins.at(1)->isHidden(), secondShown);
        // The range holds out-of-range values at its ends.
        spins.at(0)->setValue(-5);
        QCOMPARE(spins.at(0)->value(), 0);
        spins.at(0)->setValue(123456789);
        QCOMPARE(spins.at(0)->value(), 99999999);
    }

    void textRowSplitsAtTheSeparator_data()
    {
        QTest::addColumn<QString>("separator");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("two values") << ","
                                    << "a, b"
                                    << "name:=a,name:=b";
        // An empty term between separators is kept as "name:=" rather than dropped, so three parts
        // go in and three conditions come out.
        QTest::newRow("empty middle") << ","
                                      << "a, ,b"
                                      << "name:=a,name:=,name:=b";
        QTest::newRow("emptied") << ","
                                 << ""
                                 << "name:=";
        // Separators that mean something in a pattern split only at themselves.
        QTest::newRow("bar") << "|"
                             << "a | b"
                             << "name:=a|name:=b";
        // Taken as a regular expression, "." would match each character and leave nothing of "v1"
        // and "v2x". The spaces around the separator are trimmed, as with the comma.
        QTest::newRow("dot") << "."
                             << "v1 . v2x"
                             << "name:=v1.name:=v2x";
        QTest::newRow("plus") << "+"
                              << "a+b"
                              << "name:=a+name:=b";
    }

    void textRowSplitsAtTheSeparator()
    {
        QFETCH(QString, separator);
        QFETCH(QString, text);
        QFETCH(QString, expected);
        // The separator is set before the row is made, so it holds whether the row reads it on
        // construction or on a later edit.
        setPreference(UI_FILTER_TERM_SEPARATOR, separator);
        DynamicSearchFieldWidget row(QStringLiteral("Name"), QStringLiteral("Name"),
                                     QStringLiteral("x"), QStringLiteral("x"));
        // Nothing until the text first changes.
        QCOMPARE(row.condition(), QString());
        QLineEdit* edit = editorsOf<QLineEdit>(&row).first();
        // A line edit signals no change when it is given the text it already holds. Passing
        // through another text first makes the final one a real change, even for the data row
        // whose text is empty.
        edit->setText(QStringLiteral("something"));
        edit->setText(text);
        QCOMPARE(row.condition(), expected);
    }

    void dateRowWritesTheListFormat()
    {
        // The sample is the present moment with no second date, which puts the row in its "today"
        // form. Conditions begin with the field name in lower case.
        DynamicSearchFieldWidget row(QStringLiteral("Submitted"), QStringLiteral("Submitted"),
                                     QDateTime::currentDateTime(), QDateTime());
        const auto edits = editorsOf<QDateTimeEdit>(&row);
        QCOMPARE(edits.size(), 2);
        QCOMPARE(edits.at(0)->displayFormat(), QStringLiteral("yyyy/MM/dd hh:mm:ss ap"));
        QVERIFY(edits.at(0)->calendarPopup());
        // Today is written as a time only: from midnight to now.
        const QStringList parts = row.condition().split(QLatin1Char(','));
        QCOMPARE(parts.size(), 2);
        // The format uses a 12-hour clock, so midnight reads 12:00:00 am. The upper bound is the
        // current time, which the test can match by shape but not by value.
        QCOMPARE(parts.at(0), QStringLiteral("submitted:>=12:00:00 am"));
        QVERIFY2(QRegularExpression(QStringLiteral("^submitted:<=\\d\\d:\\d\\d:\\d\\d [ap]m$"))
                     .match(parts.at(1))
                     .hasMatch(),
                 qPrintable(parts.at(1)));

        // A date other than today is written in full, and 22:20:30 becomes 10:20:30 pm. "Before"
        // and "After" both take this first editor as their bound.
        edits.at(0)->setDateTime(QDateTime(QDate(2024, 3, 5), QTime(22, 20, 30)));
        auto* choice = editorsOf<QComboBox>(&row).first();
        QCOMPARE(comboTexts(choice), (QStringList{"Between", "Before", "After"}));
        choice->setCurrentText(QStringLiteral("Before"));
        QCOMPARE(row.condition(), QStringLiteral("submitted:<=2024/03/05 10:20:30 pm"));
        QVERIFY(edits.at(1)->isHidden());
        choice->setCurrentText(QStringLiteral("After"));
        QCOMPARE(row.condition(), QStringLiteral("submitted:>=2024/03/05 10:20:30 pm"));
        choice->setCurrentText(QStringLiteral("Between"));
        QVERIFY(!edits.at(1)->isHidden());
        QCOMPARE(row.condition().split(QLatin1Char(',')).size(), 2);
    }

    void editorsAreChosenByValueType_data()
    {
        QTest::addColumn<QVariant>("sample");
        QTest::addColumn<QString>("kind");
        QTest::newRow("text") << QVariant(QStringLiteral("x")) << "StringTypeWidget";
        QTest::newRow("int") << QVariant(3) << "IntTypeWidget";
        QTest::newRow("long") << QVariant(qlonglong(3)) << "IntTypeWidget";
        QTest::newRow("date") << QVariant(QDateTime::currentDateTime()) << "DateTypeWidget";
        // A floating-point value does not get the number editor, whose spin boxes hold whole
        // numbers; it falls to the text editor.
        QTest::newRow("double as text") << QVariant(1.5) << "StringTypeWidget";
    }

    void editorsAreChosenByValueType()
    {
        QFETCH(QVariant, sample);
        QFETCH(QString, kind);
        const auto editor = ui::widget::fieldtype::editorFor(sample);
        // The class name in the meta-object includes its namespaces, so the short name in the data
        // row is compared with its end.
        QVERIFY(QString::fromLatin1(editor->metaObject()->className()).endsWith(kind));
        // A clone, never the prototype itself.
        for (const auto& prototype : ui::widget::fieldtype::fieldTypePrototypes())
            QVERIFY(prototype != editor);
    }

    void setConditionsRestoresTheEditor()
    {
        DynamicSearchFieldWidget row(QStringLiteral("Priority"), QStringLiteral("Priority"), 1, 1);
        // Conditions are accepted with or without the field name in front. Two bounds restore both
        // ends of the range, while the single ">=4" below also drops the old upper bound of 9.
        row.editor()->setConditions({QStringLiteral(":>=3"), QStringLiteral(":<=9")});
        QCOMPARE(row.condition(), QStringLiteral("priority:>=3,priority:<=9"));
        row.editor()->setConditions({QStringLiteral("priority:>=4")});
        QCOMPARE(row.condition(), QStringLiteral("priority:>=4"));
    }

    void popupOffersColumnsOnce()
    {
        AdvancedFilterWidget popup;
        QCOMPARE(popup.windowTitle(), QStringLiteral("Advanced Filter"));
        QVERIFY(popup.windowFlags() & Qt::Popup);
        auto model = jobModel(jobRows());
        popup.setModel(model);
        // The fields are expected in column order, and the combo puts "Add..." before them. The
        // order matters again below, when a removed field must return to its old place.
        const QStringList offered{"ID",        "Status",  "Name",    "Priority", "User",
                                  "Submitted", "Started", "Average", "Complete"};
        QCOMPARE(popup.offeredFields(), offered);
        QCOMPARE(comboTexts(popup.addFieldCombo()), QStringList{"Add..."} + offered);

        QSignalSpy spy(&popup, &AdvancedFilterWidget::searchUpdated);
        popup.addFieldCombo()->setCurrentIndex(0);
        // "Add..." is a prompt and not a field, so choosing it adds no row and sends no search
        // text.
        QVERIFY(!chooseField(popup, QStringLiteral("Add...")));
        QCOMPARE(spy.count(), 0);

        QVERIFY(chooseField(popup, QStringLiteral("Priority")));
        QVERIFY(!comboTexts(popup.addFieldCombo()).contains(QStringLiteral("Priority")));
        // Set again, as after a reconnect: each field once, rows kept.
        popup.setModel(model);
        // The offered fields include those in use. The combo alone leaves out a used field, which
        // is why both are checked after the model is set again.
        QCOMPARE(popup.offeredFields(), offered);
        QCOMPARE(popup.rowEditors().size(), 1);
        QVERIFY(!comboTexts(popup.addFieldCombo()).contains(QStringLiteral("Priority")));

        // Removing the row offers the field again in its column position.
        auto* remove = qobject_cast<QToolButton*>(popup.searchTermsTable()->cellWidget(0, 2));
        QVERIFY(remove);
        QCOMPARE(remove->size(), QSize(22, 22));
        spy.clear();
        remove->click();
        // The row need not be gone when click() returns, so its removal is waited for. With no
        // rows left, the last signal carries an empty text, which lifts the filter.
        QTRY_COMPARE(popup.rowEditors().size(), 0);
        QCOMPARE(spy.last().first().toString(), QString());
        QCOMPARE(comboTexts(popup.addFieldCombo()), QStringList{"Add..."} + offered);
    }

    void popupJoinsRowsAndClears()
    {
        AdvancedFilterWidget popup;
        popup.setModel(jobModel(jobRows()));
        QSignalSpy spy(&popup, &AdvancedFilterWidget::searchUpdated);
        QVERIFY(chooseField(popup, QStringLiteral("Priority")));
        // The new row starts from the first job's priority, 5, as both bounds, and the search text
        // is sent as soon as the row is added.
        QCOMPARE(spy.last().first().toString(), QStringLiteral("priority:>=5,priority:<=5"));
        editorsOf<QSpinBox>(popup.rowEditors().at(0)).at(0)->setValue(10);
        editorsOf<QSpinBox>(popup.rowEditors().at(0)).at(1)->setValue(20);
        QVERIFY(chooseField(popup, QStringLiteral("Name")));
        // An untouched text row adds nothing.
        QCOMPARE(spy.last().first().toString(), QStringLiteral("priority:>=10,priority:<=20"));
        editorsOf<QLineEdit>(popup.rowEditors().at(1)).first()->setText(QStringLiteral("a, b"));
        // Conditions follow the order of the rows and are joined by the separator. The text row
        // adds one condition per term, so two rows give four conditions.
        QCOMPARE(spy.last().first().toString(),
                 QStringLiteral("priority:>=10,priority:<=20,name:=a,name:=b"));
        auto* label = qobject_cast<QLabel*>(popup.searchTermsTable()->cellWidget(1, 0));
        QCOMPARE(label->text(), QStringLiteral("Name "));

        // clear() is silent; the button clears and says so.
        spy.clear();
        popup.clear();
        QCOMPARE(spy.count(), 0);
        QCOMPARE(popup.searchTermsTable()->rowCount(), 0);
        // Choosing Name again shows that clear() put the field back on offer, and gives the button
        // a row to remove. The spy is emptied afterwards because adding a row may send a signal
        // too.
        QVERIFY(chooseField(popup, QStringLiteral("Name")));
        spy.clear();
        popup.findChild<QToolButton*>(QStringLiteral("clearButton"))->click();
        QCOMPARE(spy.count(), 1);
        QCOMPARE(spy.last().first().toString(), QString());
        QVERIFY(popup.usedFields().isEmpty());
    }

    void focusLeavingThePopupHidesIt()
    {
        AdvancedFilterWidget popup;
        popup.setModel(jobModel(jobRows()));
        QVERIFY(chooseField(popup, QStringLiteral("Name")));
        popup.showPopup();
        // Keyboard focus takes effect in a visible window, so the pop-up must be up before focus
        // is moved about.
        QTRY_VERIFY(popup.isVisible());
        QSignalSpy closed(&popup, &AdvancedFilterWidget::closed);
        popup.setFocus(Qt::OtherFocusReason);
        // Into one of its own fields: it stays.
        editorsOf<QLineEdit>(popup.rowEditors().first()).first()->setFocus(Qt::MouseFocusReason);
        QVERIFY(popup.isVisible());
        popup.setFocus(Qt::OtherFocusReason);
        // Away from it: it goes and says so.
        popup.clearFocus();
        QTRY_VERIFY(!popup.isVisible());
        QCOMPARE(closed.count(), 1);
    }

    void dateFieldsShownAsTextGetTheDateEditor()
    {
        type::VornItemModelData rows = jobRows();
        // Each submit time becomes text in the list's own date format. A plain string such as "x"
        // gets the text editor, so the pop-up must tell these dates from other text.
        for (auto it = rows.begin(); it != rows.end(); ++it)
            it->values.insert(7, QStringLiteral("2024/03/05 10:20:30 am"));
        AdvancedFilterWidget popup;
        popup.setModel(jobModel(rows));
        QVERIFY(chooseField(popup, QStringLiteral("Submitted")));
        QCOMPARE(editorsOf<QDateTimeEdit>(popup.rowEditors().first()).size(), 2);
    }

    void emptyListAddsNoRow()
    {
        AdvancedFilterWidget popup;
        popup.setModel(jobModel({}));
        QSignalSpy spy(&popup, &AdvancedFilterWidget::searchUpdated);
        // Without a row there is no sample value to choose an editor by, so no row is added and no
        // signal sent. The combo stays on the chosen field instead of going back to "Add...".
        QVERIFY(!chooseField(popup, QStringLiteral("Name")));
        QCOMPARE(spy.count(), 0);
        QCOMPARE(popup.addFieldCombo()->currentText(), QStringLiteral("Name"));
    }

    void composedTextFiltersTheListDock()
    {
        // Registered before the dock is set up, so that the dock can get its pop-up from the
        // factory.
        AdvancedFilterWidget::registerWithListDocks();
        CustomModelViewDock dock;
        dock.setup(QStringLiteral("Jobs"), QStringLiteral("job"), fixture::JOB_COLUMNS, jobRows,
                   {});
        // The rows may arrive after setup() has returned, so the test waits up to ten seconds for
        // all five.
        QTRY_COMPARE_WITH_TIMEOUT(dock.items().size(), JOBS.size(), 10000);
        AdvancedFilterWidget* popup = nullptr;
        // The pop-up is a window of its own, so it is looked for among the top-level widgets.
        // Those of earlier tests were local objects and are gone, which leaves this dock's.
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* found = qobject_cast<AdvancedFilterWidget*>(widget))
                popup = found;
        }
        QVERIFY(popup);
        auto* button = dock.findChild<QToolButton*>(QStringLiteral("advancedSearchButton"));
        // The dock itself is not shown here. isVisibleTo() asks whether the button would appear if
        // the dock did.
        QVERIFY(button->isVisibleTo(&dock));
        button->click();
        QTRY_VERIFY(popup->isVisible());
        QVERIFY(button->isChecked());
        // Going away by itself (a click outside, lost focus) unchecks the dock's button.
        popup->hide();
        QVERIFY(!button->isChecked());

        // Record rows the view shows, walking into any group.
        std::function<void(const QModelIndex&, QList<int>&)> collect;
        // The lambda calls itself through the std::function it captures by reference, so that
        // variable must outlive the calls. View indexes belong to the filter model and are mapped
        // to its source before the tree model is asked about groups. For a job row, column 0 holds
        // the id.
        collect = [&dock, &collect](const QModelIndex& parent, QList<int>& ids) {
            const QAbstractItemModel* view = dock.treeView()->model();
            for (int row = 0; row < view->rowCount(parent); ++row) {
                const QModelIndex index = view->index(row, 0, parent);
                if (dock.treeModel()->isGroupIndex(dock.filterModel()->mapToSource(index)))
                    collect(index, ids);
                else
                    ids.append(index.data().toInt());
            }
        };
        auto shownIds = [&collect] {
            QList<int> ids;
            collect(QModelIndex(), ids);
            // Sorted, so that the comparison does not depend on the order or grouping of the view.
            std::sort(ids.begin(), ids.end());
            return ids;
        };
        QCOMPARE(shownIds(), (QList<int>{1, 2, 3, 4, 5}));
        QVERIFY(chooseField(*popup, QStringLiteral("Priority")));
        editorsOf<QSpinBox>(popup->rowEditors().at(0)).at(0)->setValue(10);
        editorsOf<QSpinBox>(popup->rowEditors().at(0)).at(1)->setValue(20);
        auto* search = dock.findChild<QLineEdit*>(QStringLiteral("searchText"));
        // The pop-up filters through the dock's search field: its text is written there as if
        // typed, and the list follows.
        QCOMPARE(search->text(), QStringLiteral("priority:>=10,priority:<=20"));
        QCOMPARE(shownIds(), (QList<int>{2, 3, 4}));

        QVERIFY(chooseField(*popup, QStringLiteral("Name")));
        editorsOf<QLineEdit>(popup->rowEditors().at(1)).first()->setText(QStringLiteral("a, b"));
        // All conditions must hold, and "=" with a letter matches anywhere in the name. Job 2,
        // "alpha", has no "b" and drops out; "beta" and "a-b shot" have both letters. Job 1 has
        // both too, but its priority of 5 is below the range.
        QCOMPARE(shownIds(), (QList<int>{3, 4}));

        // Typing by hand empties the pop-up without feeding back into the field.
        QTest::keyClick(search, Qt::Key_Backspace);
        // Were the emptied pop-up to send its empty text, the search field would be wiped while
        // the user types. The text therefore has to be the old one less its last letter.
        QCOMPARE(popup->rowEditors().size(), 0);
        QCOMPARE(search->text(), QStringLiteral("priority:>=10,priority:<=20,name:=a,name:="));
        // The factory is set for the class and not for one dock, so it is taken away again at the
        // end of the test.
        CustomModelViewDock::setAdvancedFilterFactory({});
    }
};

QTEST_MAIN(TestAdvancedFilter)
#include "tst_advancedfilter.moc"
