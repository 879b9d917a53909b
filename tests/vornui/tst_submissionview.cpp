// The submission form with the real interpreter, offscreen: its pages and captions, page
// navigation and reset, the live command line built by Python from the template, and the
// parse-back of an edited command line.

#include "ArgumentFixture.h"
#include "PluginTestHost.h"

#include "ShippedThemes.h"
#include "plugin/Argument.h"
#include "plugin/PluginManager.h"
#include "plugin/pack/SubmissionPlugin.h"

#include "ui/SubmissionView.h"
#include "ui/ThemeManager.h"
#include "ui/util/ModalDialogs.h"
#include "ui/widget/LabelWidget.h"

#include "python/PythonOutput.h"

#include "../tsm/RecordingLogger.h"
#include "logging/LogManager.h"
#include "util/Constants.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

using plugin::pack::SubmissionPlugin;
using ui::SubmissionView;

namespace {

const QString HEADER =
    QStringLiteral("from vorn_submission import Arg, Page, Paged, SubmissionType\n");

// A plugin of base page "Vorn Basics" and type page "Render" from the fields' Python text.
QString fixturePlugin(const QString& baseFields, const QString& typeFields,
                      const QString& commandTemplate)
{
    // The field texts become further arguments of add(), so several fields are passed as one
    // string joined by ", ". The template is pasted as Python source and must bring its own
    // quotes: "''" is an empty template and "r'...'" a raw one. The three texts go in with a
    // single arg() call, which does not look for markers inside what it has just inserted.
    return HEADER +
           QStringLiteral("base = Page()\nbase.add('b', %1)\n"
                          "render = Page()\nrender.add('r', %2)\n"
                          "submission_types = {'Vorn Basics': Paged({'Vorn Basics': base}),\n"
                          "    'Render Type': SubmissionType('r', pages={'Render': render})}\n"
                          "command_template = %3\n")
               .arg(baseFields, typeFields, commandTemplate);
}

// Name "Own" with definition "default='o'" gives Arg('Own', 'view.' + 'Own', default='o'). The
// definition is raw keyword source, and the name is wrapped in single quotes, so it must not
// contain one.
QString arg(const QString& name, const QString& definition)
{
    return QStringLiteral("Arg(%1, 'view.' + %1, %2)").arg("'" + name + "'", definition);
}

} // namespace

// Each test writes its own Python plugin with built() and opens a form on it with view(), with
// modifyView(), or through the plugin's run(). It then edits fields through set() or types into
// the command line, and compares both sides. The form receives the plugin's raw pointer, so a test
// declares the plugin before the form and the form is destroyed first. The shared members hold
// only folders, the host and a file counter, not form state.
class TestSubmissionView : public QObject
{
    Q_OBJECT

private slots:
    // QtTest calls this once before the other slots. A slot ending in _data is not a test of its
    // own: it fills the rows for the slot with the same name.
    void initTestCase();
    void form();
    void requiredAcrossPages();
    void navigationAndReset();
    void openedByThePlugin();
    void hooksWhenShown();
    void raisingPreDialog();
    void modifyMode();
    void modifyFormLeavesTheCommandLineAlone();
    void commandLine();
    void pathsAndVariables();
    void withoutTemplate();
    void backslashesReachTheJob_data();
    void backslashesReachTheJob();
    void shellQuotedValues();
    void editedLineReadsBack_data();
    void editedLineReadsBack();
    void quotedPathsExpandInTheShell_data();
    void quotedPathsExpandInTheShell();
    void tokens();
    void parseBack();
    void templateEdits();
    void resetRebuildsOnce();
    void shippedPluginsInThemes();

private:
    // Writes the text to a new file, loads it and builds its pages. The result is null when the
    // file cannot be opened for writing.
    std::shared_ptr<SubmissionPlugin> built(const QString& text);
    std::unique_ptr<SubmissionView> view(const std::shared_ptr<SubmissionPlugin>& plugin);
    // A form in modify mode: the base pages only, as the plugin opens it for existing jobs.
    std::unique_ptr<SubmissionView> modifyView(const std::shared_ptr<SubmissionPlugin>& plugin);
    static void set(const std::shared_ptr<SubmissionPlugin>& plugin, const QString& page,
                    const QString& name, const QString& value);
    // Shares its name with the test slot commandLine(), but takes the form as a parameter and
    // stands outside the slots section, so QtTest does not run it.
    static QTextEdit* commandLine(SubmissionView* view);
    // The plugin and the form are handed back through the references because the returned editor
    // is a child of the form: the caller has to keep both alive while it uses the line.
    QTextEdit* quotedPathLine(const QString& value, std::shared_ptr<SubmissionPlugin>& made,
                              std::unique_ptr<SubmissionView>& form);

    QTemporaryDir m_appDir;
    // Holds v1.py, v2.py and so on, and is also the working directory of the bash process in
    // quotedPathsExpandInTheShell(). The folder is removed together with the test object.
    QTemporaryDir m_plugins;
    QTemporaryDir m_settings;
    // Registered with PluginManager by address, so it has to live as long as plugins are run. As a
    // member it outlasts each single test.
    FakeHost m_host;
    QString m_pictures;
    // Number of the last file built() wrote. raisingPreDialog() uses it to work out the file name
    // that must appear in the traceback.
    int m_files = 0;
};

void TestSubmissionView::initTestCase()
{
    // The module set-up moves the working directory: pictures go where the test started.
    m_pictures = QDir::currentPath();
    // On failure QVERIFY leaves this function, so the form process and the main window are not set
    // up; QtTest then skips the tests.
    QVERIFY(useShippedPluginFolders(m_appDir));
    startLocalFormProcess(m_settings);
    plugin::PluginManager::setMainWindow(&m_host);
}

std::shared_ptr<SubmissionPlugin> TestSubmissionView::built(const QString& text)
{
    // The counter goes up before use, so the first file is v1.py. A path of its own for each
    // plugin lets one test hold two at once, as parseBack() does.
    const QString path = m_plugins.filePath(QStringLiteral("v%1.py").arg(++m_files));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    file.write(text.toUtf8());
    // Closing flushes the text to disk before the plugin is given the path.
    file.close();
    auto made = std::make_shared<SubmissionPlugin>(path);
    // The pages are built here, so that a caller can pass basePages() and typePages() straight to
    // a form without going through run().
    made->buildPages();
    return made;
}

std::unique_ptr<SubmissionView>
TestSubmissionView::view(const std::shared_ptr<SubmissionPlugin>& plugin)
{
    // Builds the form directly instead of through run(), so the plugin's submissionView() is not
    // involved and the test owns the window through the returned pointer.
    return std::make_unique<SubmissionView>(plugin.get(), plugin->typeName(), plugin->basePages(),
                                            plugin->typePages(), plugin->module(),
                                            plugin->callbacks());
}

std::unique_ptr<SubmissionView>
TestSubmissionView::modifyView(const std::shared_ptr<SubmissionPlugin>& plugin)
{
    // The empty map stands in the place of the type's pages. The plugin still has them, so
    // allPages() and set() can reach fields that this form does not show.
    auto form = std::make_unique<SubmissionView>(plugin.get(), plugin->typeName(),
                                                 plugin->basePages(), plugin::PagedArgumentMap(),
                                                 plugin->module(), plugin->callbacks());
    form->setModifyMode();
    return form;
}

void TestSubmissionView::set(const std::shared_ptr<SubmissionPlugin>& plugin, const QString& page,
                             const QString& name, const QString& value)
{
    // Looks the field up in the plugin, not in the form. A failed QVERIFY2 returns from this
    // helper only: the failure is recorded with the field's name, but the calling test runs on.
    const auto argument = plugin->allPages().argument(page, name);
    QVERIFY2(argument, qPrintable(name));
    // As the user's edit does: the value, then the argument's change.
    argument->setValueFromText(value, true);
    argument->updateValue();
}

QTextEdit* TestSubmissionView::commandLine(SubmissionView* view)
{
    // Found by object name, so renaming the widget in the form makes this return null.
    return view->findChild<QTextEdit*>("commandLineText");
}

void TestSubmissionView::form()
{
    // One field for each case: a required one without a value, a hidden one with a default, one
    // with a tooltip, and one whose label differs from its name. The empty template keeps the
    // command line out of this test.
    const auto made = built(fixturePlugin(
        arg("Name", "required=True") + ", " + arg("Hidden", "hidden=True, default='h'"),
        arg("Quality", "tooltip='Samples per pixel', default='high'") + ", " +
            arg("Frames", "label='first-last', default='1-2'"),
        "''"));
    auto form = view(made);
    QCOMPARE(form->size(), QSize(614, 419));
    QCOMPARE(form->objectName(), QStringLiteral("SubmissionView"));
    QCOMPARE(form->findChild<QLabel*>("label")->text(), QStringLiteral(" Search"));
    QCOMPARE(form->findChild<QLabel*>("commandLineLabel")->text(), QStringLiteral(" Command line"));
    QCOMPARE(form->findChild<QPushButton*>("resetButton")->text(), QStringLiteral("Reset"));
    QCOMPARE(form->findChild<QPushButton*>("submitButton")->text(), QStringLiteral("Submit"));
    QCOMPARE(form->findChild<QPushButton*>("cancelButton")->text(), QStringLiteral("Cancel"));

    // The list holds the base pages, an empty divider row and then the type's pages, so with one
    // page on each side the rows are 0, 1 and 2. Other tests select rows by these numbers.
    auto* sections = form->findChild<QListWidget*>("sectionList");
    QCOMPARE(sections->count(), 3);
    QCOMPARE(sections->item(0)->text(), QStringLiteral("Vorn Basics"));
    QCOMPARE(sections->item(1)->text(), QString());
    // Without flags the divider can be neither selected nor enabled by the user.
    QCOMPARE(sections->item(1)->flags(), Qt::NoItemFlags);
    QCOMPARE(sections->item(2)->text(), QStringLiteral("Render"));
    QCOMPARE(sections->currentRow(), 0);
    // A required field marks its caption and its page in red; Submit waits for it.
    QCOMPARE(sections->item(0)->foreground().color(), QColor(Qt::red));
    // NoBrush means that no colour was set on the row at all: nothing on the Render page is
    // required, so it keeps the colour of the theme.
    QCOMPARE(sections->item(2)->foreground().style(), Qt::NoBrush);
    // The captions are found by their text among all labels of the form. A required caption
    // carries its red as rich text, so the markup is part of the string compared.
    QStringList captions;
    for (const QLabel* label : form->findChildren<QLabel*>())
        captions << label->text();
    QVERIFY(captions.contains("<font color='Red'>Name</font>"));
    QVERIFY(!captions.contains("Hidden"));
    QCOMPARE(captions.count("first-last"), 2); // the caption and again before the editor
    auto* submit = form->findChild<QPushButton*>("submitButton");
    QVERIFY(!submit->isEnabled());
    QCOMPARE(submit->toolTip(), QStringLiteral("Argument 'Name' in page 'Vorn Basics' is required "
                                               "to be set before submission"));
    set(made, "Vorn Basics", "Name", "n");
    // Checked without turning the event loop: the button follows the change of the argument at
    // once, unlike the command line, which is waited for elsewhere.
    QVERIFY(submit->isEnabled());
    QCOMPARE(made->allPages().argument("Render", "Quality")->widget()->toolTip(),
             QStringLiteral("Samples per pixel"));
    // The hidden field is built and valued, just not shown.
    QCOMPARE(made->allPages().valueText("Vorn Basics", "Hidden"), QStringLiteral("h"));
    // isHidden() asks whether the widget itself was hidden. isVisible() would prove nothing here,
    // as it is false for every child of a form that was not shown.
    QVERIFY(made->allPages().argument("Vorn Basics", "Hidden")->widget()->isHidden());
}

void TestSubmissionView::requiredAcrossPages()
{
    // Written out rather than made by fixturePlugin(), because the pages need names of their own:
    // P1 belongs to the base and P2 to the type, each with one required field.
    const auto made = built(HEADER + "p1 = Page()\np1.add('a', Arg('A', 'view.A', required=True))\n"
                                     "p2 = Page()\np2.add('b', Arg('B', 'view.B', required=True))\n"
                                     "submission_types = {'Vorn Basics': Paged({'P1': p1}),\n"
                                     "    'Two Pages': SubmissionType('t', pages={'P2': p2})}\n"
                                     "command_template = ''\n");
    QVERIFY(made);
    auto form = view(made);
    auto* submit = form->findChild<QPushButton*>("submitButton");
    // Builds the whole tooltip, so A on P1 gives "Argument 'A' in page 'P1' is required to be set
    // before submission".
    const auto waitingFor = [](const QString& name, const QString& page) {
        return QStringLiteral("Argument '%1' in page '%2' is required to be set before submission")
            .arg(name, page);
    };
    // The first unset field in page order names itself; setting it moves the hint on.
    QVERIFY(!submit->isEnabled());
    QCOMPARE(submit->toolTip(), waitingFor("A", "P1"));
    set(made, "P2", "B", "b");
    // Filling B on the later page changes nothing visible: A is still unset and comes first, so
    // the hint keeps naming A.
    QVERIFY(!submit->isEnabled());
    QCOMPARE(submit->toolTip(), waitingFor("A", "P1"));
    set(made, "P2", "B", "");
    set(made, "P1", "A", "a");
    QVERIFY(!submit->isEnabled());
    QCOMPARE(submit->toolTip(), waitingFor("B", "P2"));
    set(made, "P2", "B", "b");
    QVERIFY(submit->isEnabled());
    // Once nothing is missing the tooltip is cleared, not just left behind on an enabled button.
    QCOMPARE(submit->toolTip(), QString());
    // Emptying one again takes Submit away.
    set(made, "P1", "A", "");
    QVERIFY(!submit->isEnabled());
    QCOMPARE(submit->toolTip(), waitingFor("A", "P1"));
}

void TestSubmissionView::navigationAndReset()
{
    const auto made =
        built(fixturePlugin(arg("Base", "default='b'"), arg("Own", "default='o'"), "''"));
    auto form = view(made);
    auto* sections = form->findChild<QListWidget*>("sectionList");
    auto* stack = form->findChild<QStackedWidget*>("parametersStack");
    sections->setCurrentRow(2);
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("Render"));
    sections->setCurrentRow(1); // the divider
    // Moving onto the divider leaves the last real page in view, since no page belongs to that
    // row.
    QCOMPARE(stack->currentWidget()->objectName(), QStringLiteral("Render"));
    // The link between list and stack works in both directions: here the stack is changed and the
    // list has to follow to row 0.
    stack->setCurrentIndex(stack->indexOf(form->findChild<QWidget*>("Vorn Basics")));
    QCOMPARE(sections->currentRow(), 0);

    set(made, "Vorn Basics", "Base", "changed");
    set(made, "Render", "Own", "changed");
    sections->setCurrentRow(2);
    // Only the page in view goes back to its defaults. Render's field returns to "o" while the
    // base field keeps "changed".
    form->resetPage();
    QCOMPARE(made->allPages().valueText("Render", "Own"), QStringLiteral("o"));
    QCOMPARE(made->allPages().valueText("Vorn Basics", "Base"), QStringLiteral("changed"));
    set(made, "Render", "Own", "changed");

    // Neither the divider nor the search results are a page: nothing is reset, nothing fails.
    sections->setCurrentRow(1);
    form->resetPage();
    // The text matches the field Own. The list then shows a "Search results" row as its current
    // one, which is the second state in which resetPage() has no page to work on.
    form->findChild<QLineEdit*>("parameterSearchText")->setText("own");
    QCOMPARE(sections->currentItem()->text(), QStringLiteral("Search results"));
    form->resetPage();
    QCOMPARE(made->allPages().valueText("Render", "Own"), QStringLiteral("changed"));

    // Unlike resetPage(), this covers the fields of both pages and does not depend on the current
    // row: the search is still active when it is called.
    form->reset();
    QCOMPARE(made->allPages().valueText("Render", "Own"), QStringLiteral("o"));
    QCOMPARE(made->allPages().valueText("Vorn Basics", "Base"), QStringLiteral("b"));
}

void TestSubmissionView::openedByThePlugin()
{
    const auto made = built(
        fixturePlugin(arg("Base", "default='b'"), arg("Own", "default='o'"), "'run %(argv)s'"));
    made->run(QVariant());
    // A QPointer turns null when the form is deleted, so the test can hold it across the delete
    // below without being left with a dangling address.
    QPointer<SubmissionView> first = made->submissionView();
    QVERIFY(first);
    QCOMPARE(first->windowTitle(), QStringLiteral("Render Type"));
    QVERIFY(first->isVisible());
    QVERIFY(!first->isModifyMode());
    made->run(QVariant());
    // Running the plugin while its form is open brings back the same form and does not build a
    // second one.
    QCOMPARE(made->submissionView(), first.data());
    first->close();
    delete first.data();
    // The plugin notices that its form is gone although the test deleted it from outside; the next
    // run() depends on this to build a new one.
    QVERIFY(!made->submissionView());
    // A new form shows the same editors, not placeholders.
    made->run(QVariant());
    QVERIFY(made->submissionView() && made->submissionView() != first);
    // The argument outlives the form and must supply a real editor for the new one. A LabelWidget
    // here would be the placeholder.
    QVERIFY(!qobject_cast<ui::widget::LabelWidget*>(
        made->allPages().argument("Render", "Own")->widget()));
    QWidget* editor = made->allPages().argument("Render", "Own")->widget();
    QVERIFY(!editor->isHidden());
    // The editor has to sit inside the new window; being a proper editor is not enough if it hangs
    // elsewhere.
    QCOMPARE(editor->window(), made->submissionView());
    made->submissionView()->close();
}

void TestSubmissionView::hooksWhenShown()
{
    // Each hook adds its name to seen, which makes the order of calls readable from C++.
    // validate() returns the module's global ok, looked up at each call, so the test can change
    // the answer later without loading the plugin again.
    const auto made = built(
        HEADER + "seen = []\nok = True\n"
                 "def validate(view, job):\n    seen.append('validate')\n    return ok\n"
                 "def pre_dialog(view, job):\n    seen.append('pre_dialog')\n"
                 "    view.setField('Render', 'Own', 'from hook')\n"
                 "def own_pre():\n    seen.append('PreDialog')\n"
                 "render = Page()\n"
                 "render.add('r', Arg('Own', 'view.Own', arg='-o', default='o',\n"
                 "                    callbacks={'PreDialog': own_pre}))\n"
                 "submission_types = {'Hooked': SubmissionType('h', pages={'Render': render},\n"
                 "    callbacks={'pre_show_validate': validate, 'pre_dialog': pre_dialog})}\n"
                 "command_template = 'run %(argv)s'\n");
    QList<ui::util::MessageRequest> messages;
    // Answers each message box with Ok in place of a user and keeps the request. Offscreen nobody
    // could close a modal box, and the list later shows how many were raised and with which text.
    const ui::util::ScopedModalAnswers answers(
        [&messages](const ui::util::MessageRequest& request) {
            messages << request;
            return QMessageBox::Ok;
        });
    made->run(QVariant());
    // Validation comes first, then the type's pre_dialog, then the PreDialog callback of the
    // single field.
    QCOMPARE(made->module().stringList("seen"),
             QStringList({"validate", "pre_dialog", "PreDialog"}));
    QCOMPARE(made->allPages().valueText("Render", "Own"), QStringLiteral("from hook"));
    // The field's default is "o", so this line also shows that a value set by a hook is in time
    // for the command line. The line is rebuilt in the event loop, hence the wait.
    QTRY_COMPARE(commandLine(made->submissionView())->toPlainText(),
                 QStringLiteral("run -o from hook"));
    QVERIFY(messages.isEmpty());
    made->submissionView()->close();

    // A validation that answers None fails: the warning, and no pre-dialog hooks.
    made->module().exec("seen.clear()\nok = None\n");
    made->run(QVariant());
    QCOMPARE(made->module().stringList("seen"), QStringList({"validate"}));
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().title, QStringLiteral("Pre show validation failed"));
    QCOMPARE(messages.first().text,
             QStringLiteral("The pre_show_validate() defined in plugin 'Hooked' failed."));
    // The form exists even after a failed validation, which warns but does not take the window
    // away.
    made->submissionView()->close();
}

void TestSubmissionView::raisingPreDialog()
{
    const auto made = built(
        HEADER + "seen = []\nfail = True\n"
                 "def pre_dialog(view, job):\n    seen.append('pre_dialog')\n"
                 "    if fail:\n        raise RuntimeError('pre dialog broke')\n"
                 "render = Page()\n"
                 "render.add('r', Arg('Own', 'view.Own', arg='-o', default='o'))\n"
                 "submission_types = {'Raising': SubmissionType('x', pages={'Render': render},\n"
                 "    callbacks={'pre_dialog': pre_dialog})}\n"
                 "command_template = 'run %(argv)s'\n");
    QVERIFY(made);
    QList<ui::util::MessageRequest> messages;
    const ui::util::ScopedModalAnswers answers(
        [&messages](const ui::util::MessageRequest& request) {
            messages << request;
            return QMessageBox::Ok;
        });
    // Added before run(), since the logger can record only what is logged after it was registered.
    auto log = std::make_shared<RecordingLogger>();
    logging::LogManager::addLogger(LOG_LEVEL_WARNING, log);
    made->run(QVariant());
    QCOMPARE(made->module().stringList("seen"), QStringList({"pre_dialog"}));
    QCOMPARE(messages.size(), 1);
    // The traceback reaches the program's log, not only the Python console.
    const QStringList logged = log->messages();
    // indexOf() on a string list matches whole entries, so this also requires each line of the
    // traceback to arrive as a log message of its own. The checks that follow ask for a higher
    // index, which proves the order header, place, error.
    const int traceback = logged.indexOf("Traceback (most recent call last):");
    QVERIFY2(traceback >= 0, qPrintable(logged.join('\n')));
    // m_files still has the number of the plugin built above, because no other was built since.
    // That gives the path Python prints.
    const QString where = QStringLiteral("  File \"%1\", line 7, in pre_dialog")
                              .arg(m_plugins.filePath(QStringLiteral("v%1.py").arg(m_files)));
    QVERIFY2(logged.indexOf(where) > traceback, qPrintable(logged.join('\n')));
    QVERIFY2(logged.indexOf("RuntimeError: pre dialog broke") > traceback,
             qPrintable(logged.join('\n')));
    QCOMPARE(messages.first().title, QStringLiteral("Submission Plugin Error"));
    QVERIFY2(
        messages.first().text.startsWith(QStringLiteral("Submission failed, error in plugin:\n\n")),
        qPrintable(messages.first().text));
    QVERIFY2(messages.first().text.contains("'Raising'"), qPrintable(messages.first().text));

    // The program goes on: the form is there and works, and opens cleanly once the hook is mended.
    QPointer<SubmissionView> form = made->submissionView();
    QVERIFY(form && form->isVisible());
    set(made, "Render", "Own", "after");
    QTRY_COMPARE(commandLine(form)->toPlainText(), QStringLiteral("run -o after"));
    form->close();
    // Only the flag changes; the same module and hook are used again. seen is not cleared, so the
    // second run shows up as a second entry, and the message count staying at 1 shows that it
    // raised no box.
    made->module().exec("fail = False\n");
    made->run(QVariant());
    QCOMPARE(made->module().stringList("seen"), QStringList({"pre_dialog", "pre_dialog"}));
    QCOMPARE(messages.size(), 1);
    QVERIFY(made->submissionView()->isVisible());
    made->submissionView()->close();
}

void TestSubmissionView::modifyMode()
{
    // Both fields are required and neither has a value, but only Base is on a page that the modify
    // form contains.
    const auto made = built(
        fixturePlugin(arg("Base", "required=True"), arg("Own", "required=True"), "'run %(argv)s'"));
    auto form = modifyView(made);
    auto* submit = form->findChild<QPushButton*>("submitButton");
    QCOMPARE(submit->text(), QStringLiteral("Modify"));
    // All four widgets of the command line area have to go, labels included; one left over would
    // stand there without its partner.
    for (const char* name :
         {"commandTemplateText", "commandTemplateLabel", "commandLineLabel", "commandLineText"})
        QVERIFY(form->findChild<QWidget*>(name)->isHidden());
    auto* sections = form->findChild<QListWidget*>("sectionList");
    QCOMPARE(sections->count(), 2); // the base page and the divider
    // Only the base pages count for the required check.
    set(made, "Vorn Basics", "Base", "b");
    // Own is still unset in the plugin at this point, so an enabled button proves that the check
    // goes by the form's pages and not by allPages().
    QVERIFY(submit->isEnabled());
}

void TestSubmissionView::modifyFormLeavesTheCommandLineAlone()
{
    // The template names a field of the type's page, which a modify form leaves out.
    const auto made = built(
        fixturePlugin(arg("Base", "default='b'"), arg("Own", "default='o'"), "'run %(Own)s'"));
    auto form = modifyView(made);
    // The spy must exist before the form is shown, or an early error would be missed. A template
    // name that cannot be filled ends up on this signal as a KeyError, as templateEdits() shows.
    QSignalSpy errors(python::PythonOutput::instance(), &python::PythonOutput::stdErr);
    // Taken as the starting count, so builds made while the form was being set up do not matter;
    // only a rise after this point fails the test.
    const int builds = form->commandLineBuilds();
    form->show();
    set(made, "Vorn Basics", "Base", "changed");
    form->updateCommandLine();
    // Rebuilds are put off to the event loop. Without this turn the count could be unchanged
    // simply because a build had not run yet.
    QCoreApplication::processEvents();
    QCOMPARE(form->commandLineBuilds(), builds);
    // Python may write one message in several pieces, each with its own signal, so they are joined
    // before being checked.
    QString written;
    for (const QList<QVariant>& call : errors)
        written += call.value(0).toString();
    QVERIFY2(written.isEmpty(), qPrintable(written));
    // Modify stays possible: only the base page's required fields count.
    QVERIFY(form->findChild<QPushButton*>("submitButton")->isEnabled());
    form->close();
}

void TestSubmissionView::commandLine()
{
    // Each field shows one rule of %(argv)s. A quoted value is put in double quotes, a True value
    // leaves the bare flag, and an empty value drops flag and value together. The -z of the base
    // page does not appear, as argv takes only the type's fields.
    const auto made = built(fixturePlugin(arg("Base Flag", "arg='-z', default='zz'"),
                                          arg("alpha", "arg='-a', default='x y', quote=True") +
                                              ", " + arg("beta", "arg='-b', default=True") + ", " +
                                              arg("gamma", "arg='-g', default=''"),
                                          "'render %(argv)s  --end'"));
    auto form = view(made);
    // The template has two blanks before --end, and the finished line has one: runs of blanks
    // shrink. The template editor further down still shows both.
    QCOMPARE(form->buildCommandLine(false), QStringLiteral("render -a \"x y\" -b --end"));
    form->updateCommandLine();
    QTRY_COMPARE(commandLine(form.get())->toPlainText(),
                 QStringLiteral("render -a \"x y\" -b --end"));
    // A change shows after the event loop's turn.
    set(made, "Render", "gamma", "g1");
    QTRY_COMPARE(commandLine(form.get())->toPlainText(),
                 QStringLiteral("render -a \"x y\" -b -g g1 --end"));
    // Checked on the form's own flag, as in modify mode, because the form itself is not shown in
    // this test.
    QVERIFY(!form->findChild<QTextEdit*>("commandTemplateText")->isHidden());
    QCOMPARE(form->findChild<QTextEdit*>("commandTemplateText")->toPlainText(),
             QStringLiteral("render %(argv)s  --end"));
}

void TestSubmissionView::pathsAndVariables()
{
    const auto made =
        built(fixturePlugin(arg("my.arg (x)", "default='v'"),
                            arg("out", R"(arg='-o', type='path', default='C:\\dir')") + ", " +
                                arg("note", R"(arg='-n', default='say "hi" \\ there')"),
                            "'%(argv)s'"));
    auto form = view(made);
    const python::Module module = made->module();
    // The line for display doubles the backslash of the path field but leaves the one in the plain
    // field alone. Flags follow the names of the fields, so note comes before out although it is
    // added second.
    QCOMPARE(form->buildCommandLine(false), QStringLiteral(R"(-n say "hi" \ there -o C:\\dir)"));
    QCOMPARE(module.map("commandDict").value("-o").toString(), QStringLiteral(R"(C:\dir)"));
    // The submitted line holds each value as typed; its encoding keeps the backslashes.
    QCOMPARE(form->buildCommandLine(true), QStringLiteral(R"(-n say "hi" \ there -o C:\dir)"));
    QCOMPARE(module.map("commandDict").value("-o").toString(), QStringLiteral(R"(C:\dir)"));
    QCOMPARE(module.map("commandDict").value("-n").toString(),
             QStringLiteral(R"(say "hi" \ there)"));
    // Fields become module variables under a name Python accepts: the dot, the blank and both
    // brackets of "my.arg (x)" each turn into an underscore, which gives my_arg__x_.
    QCOMPARE(module.text("my_arg__x_"), QStringLiteral("v"));
    QCOMPARE(module.text("note"), QStringLiteral(R"(say "hi" \ there)"));
    // Line breaks and quotes of every kind reach Python as they are, never as code.
    const QString tricky = QStringLiteral("a\nb' + __import__('os').getcwd() + '\"\\");
    made->allPages().argument("Render", "note")->setValueFromText(tricky, true);
    // Building the line is also what refreshes the module's variables and commandDict. The value
    // was set without updateValue(), so the test calls for the build itself.
    form->buildCommandLine(false);
    QCOMPARE(module.text("note"), tricky);
    QCOMPARE(module.map("commandDict").value("-n").toString(), tricky);
}

void TestSubmissionView::backslashesReachTheJob_data()
{
    QTest::addColumn<QString>("definition");
    QTest::addColumn<QString>("commandTemplate");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("cmdline");

    // The same UNC path goes through a plain and a path field, each once by name and once by flag.
    // Path fields double backslashes on the displayed line, so these rows make sure that the job
    // gets them single.
    const QString unc = QStringLiteral(R"(\\fileserver\renders\shot010)");
    QTest::newRow("UNC path in a plain field") << "default=''"
                                               << "'ls %(where)s'" << unc << "ls " + unc;
    QTest::newRow("UNC path in a path field") << "type='path', default=''"
                                              << "'ls %(where)s'" << unc << "ls " + unc;
    QTest::newRow("path field as a flag") << "type='path', arg='-o', default=''"
                                          << "'ls %(argv)s'" << unc << "ls -o " + unc;
    QTest::newRow("plain field as a flag") << "arg='-n', default=''"
                                           << "'ls %(argv)s'" << unc << "ls -n " + unc;
    // A backslash at the very end is the value most easily damaged by quoting, since it would
    // escape a closing quote placed after it.
    QTest::newRow("trailing backslash") << "default=''"
                                        << "'dir %(where)s'"
                                        << R"(C:\renders\)"
                                        << R"(dir C:\renders\)";
    QTest::newRow("quotes beside backslashes") << "default=''"
                                               << "'echo %(where)s'"
                                               << R"(say \"hi\" 'x' \\ a\"b\)"
                                               << R"(echo say \"hi\" 'x' \\ a\"b\)";
    // The template is a raw Python literal, so \\b and \n in it are plain characters, not escapes.
    // The command must carry them unchanged next to the typed \\x.
    QTest::newRow("template's own backslashes") << "default=''"
                                                << R"(r'type a\\b\n %(where)s')"
                                                << R"(\\x)"
                                                << R"(type a\\b\n \\x)";
}

// What is typed, with every backslash and quote, is what the job script writes into the job.
void TestSubmissionView::backslashesReachTheJob()
{
    QFETCH(QString, definition);
    QFETCH(QString, commandTemplate);
    QFETCH(QString, typed);
    QFETCH(QString, cmdline);
    const auto made =
        built(fixturePlugin(arg("base", "default='b'"), arg("where", definition), commandTemplate));
    QVERIFY(made);
    auto form = view(made);
    set(made, "Render", "where", typed);
    // Rules out the editor as a cause: if the value were already altered here, the comparison of
    // the command below would blame the wrong step.
    QCOMPARE(made->allPages().valueText("Render", "where"), typed);
    // submissionCommandText() supplies the line meant for the job, and the script leaves a job
    // dictionary in the module. The test reads the result from its package entry.
    QVERIFY(made->buildJobScript(form->submissionCommandText()));
    const QVariantMap package = made->module().map("job").value("package").toMap();
    QCOMPARE(package.value("cmdline").toString(), cmdline);
    // The package keeps the template itself as well, with its placeholders unfilled.
    QCOMPARE(package.value("cmd_template").toString(), made->commandTemplate());
}

// A field marked shell_quote reaches the line as one word of a POSIX shell, and an edited
// line gives the field the word's text back.
void TestSubmissionView::shellQuotedValues()
{
    const auto made = built(
        fixturePlugin(arg("base", "default='b'"),
                      arg("scene", "type='path', default='/a/plain.blend', shell_quote=True") +
                          ", " + arg("out", "type='path', arg='-o', default='', shell_quote=True"),
                      "'render %(scene)s %(argv)s'"));
    auto form = view(made);
    // A word without special characters gets no quotes. The empty out drops its flag, and the
    // blank that stood before %(argv)s stays at the end of the line.
    QCOMPARE(form->buildCommandLine(false), QStringLiteral("render /a/plain.blend "));
    set(made, "Render", "scene", R"(/my show/"A"/it's.blend)");
    set(made, "Render", "out", "/o/it's");
    // The word is put in double quotes: the inner double quotes get a backslash, while the
    // apostrophe needs none inside them.
    const QString expected = R"(render "/my show/\"A\"/it's.blend" -o "/o/it's")";
    QCOMPARE(form->buildCommandLine(false), expected);
    QCOMPARE(form->buildCommandLine(true), expected);
    // The marked value itself stays as typed.
    QCOMPARE(made->allPages().valueText("Render", "scene"),
             QStringLiteral(R"(/my show/"A"/it's.blend)"));

    form->updateCommandLine();
    QTextEdit* line = commandLine(form.get());
    QTRY_COMPARE(line->toPlainText(), expected);
    // Typed in another style of quoting: '\'' closes the quote, adds an apostrophe and opens it
    // again, so the word reads /q/a"b'c. The x replaces the scene, but that field has no flag to
    // find it by, so its value stays and returns in the rebuilt line, which again uses double
    // quotes.
    line->setPlainText(R"(render x -o '/q/a"b'\''c')");
    QCOMPARE(made->allPages().valueText("Render", "out"), QStringLiteral(R"(/q/a"b'c)"));
    QTRY_COMPARE(line->toPlainText(),
                 QStringLiteral(R"(render "/my show/\"A\"/it's.blend" -o "/q/a\"b'c")"));
}

// A form of one shell-quoted path after a flag, set to value; its command line once shown.
QTextEdit* TestSubmissionView::quotedPathLine(const QString& value,
                                              std::shared_ptr<SubmissionPlugin>& made,
                                              std::unique_ptr<SubmissionView>& form)
{
    // name has the flag -n and sorts before out, so the path is the last word of the line. The
    // tests rely on that: a bad quote would run on to the end, and a flag -n inside the path has a
    // real field it could be mistaken for.
    made = built(fixturePlugin(
        arg("base", "default='b'"),
        arg("out", "type='path', arg='-o', default='', shell_quote=True") + ", " +
            arg("name", "arg='-n', default='n'"),
        "'render %(argv)s'"));
    if (!made)
        return nullptr;
    form = view(made);
    set(made, "Render", "out", value);
    form->updateCommandLine();
    QTextEdit* line = commandLine(form.get());
    // The line is filled in the event loop. Waiting for the part before the path keeps this helper
    // independent of how the path is quoted; if it does not appear in time, the result is null.
    const bool shown =
        QTest::qWaitFor([&] { return line->toPlainText().startsWith("render -n n -o "); });
    return shown ? line : nullptr;
}

void TestSubmissionView::editedLineReadsBack_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("edit"); // the shown line's own text stands for %1

    const QStringList values = {QStringLiteral("/projects/my render/scene.####.png"),
                                QStringLiteral(R"(/a "b" and 'c'/x.exr)"),
                                QStringLiteral(R"(C:\renders\shot 010\)"),
                                QStringLiteral("/two  blanks\tand a tab/x.png"),
                                QStringLiteral("$SHOW/my shots/${SEQ}/a.blend"),
                                QStringLiteral("~/renders/my scene.png"),
                                QStringLiteral("/cost $5 `x` $(y)/a.png"),
                                QStringLiteral("/ends with a blank "),
                                // Another field's flag inside the quoted word stays its text.
                                QStringLiteral("/my -n other/x.png"),
                                QStringLiteral(R"(/a "b" -n c/x.png)"),
                                QStringLiteral("/ren -o der/x.png")};
    // Three edits for each of the 11 values make 33 rows. The value goes into the row's name, so a
    // failure tells which text and which edit broke.
    for (const QString& value : values) {
        const QByteArray name = value.toUtf8();
        // No field owns -v, so the edit adds a token that must be passed over without disturbing
        // its neighbours.
        QTest::newRow(name + " + flag at the end") << value << "%1 -v";
        // Here the line no longer begins with the program's name, so reading back cannot count on
        // fixed positions.
        QTest::newRow(name + " + flag in front") << value << "-x 1 %1";
        QTest::newRow(name + " + line ends in blanks") << value << "%1   ";
    }
}

// Whatever token of the line the user edits, every shell-quoted field reads back the value the
// line holds: blanks, quotes, backslashes and variables as they are. A field reads only its own
// words: a flag inside another field's quoted word is part of that word.
void TestSubmissionView::editedLineReadsBack()
{
    QFETCH(QString, value);
    QFETCH(QString, edit);
    std::shared_ptr<SubmissionPlugin> made;
    std::unique_ptr<SubmissionView> form;
    QTextEdit* line = quotedPathLine(value, made, form);
    QVERIFY(line);
    // Kept before the edit, since the form rebuilds the line afterwards.
    const QString shown = line->toPlainText();
    // The form parses the text as soon as it is set, so the fields are compared without waiting.
    line->setPlainText(edit.arg(shown));
    QCOMPARE(made->allPages().valueText("Render", "out"), value);
    QCOMPARE(made->allPages().valueText("Render", "name"), QStringLiteral("n"));
    // The fields are unchanged, so a new build gives the line from before the edit: the added
    // tokens are not stored anywhere.
    QCOMPARE(form->buildCommandLine(false), shown);
}

void TestSubmissionView::quotedPathsExpandInTheShell_data()
{
    QTest::addColumn<QString>("value");
    // What the program should receive as its argument after bash has worked on the quoted word.
    QTest::addColumn<QString>("expanded");

    QTest::newRow("variable") << "$SHOW/shots/a.blend" << "/show/ep 1/shots/a.blend";
    QTest::newRow("braced variable, blank") << "${SHOW}/my renders/x.png"
                                            << "/show/ep 1/my renders/x.png";
    QTest::newRow("home") << "~/renders/a.png" << "/home/artist/renders/a.png";
    QTest::newRow("home, blank and quotes") << R"(~/my "best" render's/a.png)"
                                            << R"(/home/artist/my "best" render's/a.png)";
    // A shell expands a tilde only at the start of a word, so this one has to arrive as it is.
    QTest::newRow("tilde inside stays") << "/a b/~/x" << "/a b/~/x";
    // Only named variables and a leading ~ may expand. Command substitutions, backticks and $5
    // must reach the program as text.
    QTest::newRow("command and price stay literal")
        << "/a/$(touch x) `id` $5 $/b" << "/a/$(touch x) `id` $5 $/b";
    // The last backslash stands right before the closing quote, and if it were not escaped the
    // word would never end.
    QTest::newRow("backslashes, trailing one")
        << R"(\\server\my share\)" << R"(\\server\my share\)";
    QTest::newRow("two blanks and a tab") << "/a  b\tc" << "/a  b\tc";
}

// The shown line run by bash, variables set: each quoted path arrives as one word, expanded.
void TestSubmissionView::quotedPathsExpandInTheShell()
{
    QFETCH(QString, value);
    QFETCH(QString, expanded);
    std::shared_ptr<SubmissionPlugin> made;
    std::unique_ptr<SubmissionView> form;
    QTextEdit* line = quotedPathLine(value, made, form);
    QVERIFY(line);
    // The line for the job and the one on display must agree, otherwise running the displayed text
    // would say nothing about the job.
    QCOMPARE(form->buildCommandLine(true), line->toPlainText());

    QProcess bash;
    // Starts from the real environment so that bash is still found through PATH, then overrides
    // the two variables the rows use.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The blank is deliberate: an expansion outside quotes would split into two words at it and
    // change the count below.
    environment.insert("SHOW", "/show/ep 1");
    environment.insert("HOME", "/home/artist");
    bash.setProcessEnvironment(environment);
    // If the touch x in one of the values were carried out, it would leave its file in this
    // folder, where the last check of the run looks for it.
    bash.setWorkingDirectory(m_plugins.path());
    // The line begins with render, so a shell function of that name receives its words and prints
    // each followed by a NUL. No argument can contain a NUL, so blanks and tabs cannot blur the
    // borders. The two options keep the user's startup files from interfering.
    bash.start("bash", {"--norc", "--noprofile", "-c",
                        "render() { printf '%s\\0' \"$@\"; }\n" + line->toPlainText()});
    QVERIFY(bash.waitForFinished(60000));
    QCOMPARE(bash.exitCode(), 0);
    // Four words with a NUL after each split into five parts, the last one empty. The path is
    // therefore at index 3.
    const QList<QByteArray> words = bash.readAllStandardOutput().split('\0');
    QCOMPARE(words.size(), 5); // -n n -o and the path, each ended by a NUL
    QCOMPARE(QString::fromUtf8(words[2]), QStringLiteral("-o"));
    QCOMPARE(QString::fromUtf8(words[3]), expanded);
    QVERIFY(!QFile::exists(m_plugins.filePath("x")));

    // Hooks see the word as the line holds it; the job keeps the value as typed.
    const python::Module module = made->module();
    // For a shell-quoted field commandDict holds the word with its quotes, not the plain value. It
    // must match the end of the line, because -o is the last flag.
    QVERIFY(line->toPlainText().endsWith(module.map("commandDict").value("-o").toString()));
    QCOMPARE(module.text("command"), line->toPlainText());
    QVERIFY(made->buildJobScript(form->submissionCommandText()));
    const QVariantMap package = made->module().map("job").value("package").toMap();
    QCOMPARE(package.value("cmdline").toString(), line->toPlainText());
}

void TestSubmissionView::withoutTemplate()
{
    // Both fields have flags and values, so it is the empty template alone that leaves the command
    // line empty.
    const auto made = built(fixturePlugin(arg("Base", "arg='-z', default='b'"),
                                          arg("Own", "arg='-o', default='o'"), "''"));
    auto form = view(made);
    QCOMPARE(form->buildCommandLine(false), QString());
    for (const char* name :
         {"commandTemplateText", "commandTemplateLabel", "commandLineLabel", "commandLineText"})
        QVERIFY(form->findChild<QWidget*>(name)->isHidden());
}

void TestSubmissionView::tokens()
{
    // Python reads \t and \n in these texts as a real tab and line break. %(-s)s and %(-x)s ask
    // for a value by its flag instead of by the field's name.
    const auto made = built(fixturePlugin(
        arg("base", "arg='-x', default='never'"),
        arg("zeta", "arg='-z', default='last'") + ", " + arg("Alpha", "arg='-A', default='a'") +
            ", " + arg("off", "arg='-f', default=False") + ", " +
            arg("quoted", "arg='-q', default=True, quote=True") + ", " +
            arg("one", "arg='-s', default='1'") + ", " + arg("two", "arg='-s', default='2'") +
            ", " + arg("lines", "arg='-l', default='a\\t\\t b'") + ", " +
            arg("sep", "arg='--k', arg_value_separator='=', default='v'"),
        "'run \\t %(argv)s\\n | %(-s)s %(-x)s'"));
    auto form = view(made);
    // Flags follow the field names from Alpha to zeta, False drops -f, and a quoted True gives an
    // empty pair of quotes. Both -s fields appear in argv, while %(-s)s gives 2, the value of two.
    // The base page's -x is left out of argv but can be asked for by flag. Tabs and line breaks
    // shrink to single blanks, even inside the value of lines.
    QCOMPARE(form->buildCommandLine(false),
             QStringLiteral("run -A a -l a b -s 1 -q \"\" --k=v -s 2 -z last | 2 never"));
    // The shrinking concerns the line only; the module's variable keeps both tabs.
    QCOMPARE(made->module().text("lines"), QStringLiteral("a\t\t b"));
}

void TestSubmissionView::parseBack()
{
    const auto made = built(fixturePlugin(arg("base", "default='b'"),
                                          arg("alpha", "arg='-a', default='aa'") + ", " +
                                              arg("charlie", "arg='-c', default='cc'"),
                                          "'render %(argv)s end'"));
    auto form = view(made);
    form->updateCommandLine();
    QTextEdit* line = commandLine(form.get());
    QTRY_COMPARE(line->toPlainText(), QStringLiteral("render -a aa -c cc end"));
    // The edit drops -a and changes the value of -c. A flag missing from the line empties its
    // field, while base, which has no flag, is left alone.
    line->setPlainText("render   -c   dd end");
    QCOMPARE(made->allPages().valueText("Render", "alpha"), QString());
    QCOMPARE(made->allPages().valueText("Render", "charlie"), QStringLiteral("dd"));
    QCOMPARE(made->allPages().valueText("Vorn Basics", "base"), QStringLiteral("b"));
    // The form then writes the line anew from the fields, which tidies the extra blanks. The check
    // after it makes sure that this rewrite does not change the field again.
    QTRY_COMPARE(line->toPlainText(), QStringLiteral("render -c dd end"));
    QCOMPARE(made->allPages().valueText("Render", "charlie"), QStringLiteral("dd"));

    // A field named "Command" takes the whole line when its name is not in it.
    const auto whole = built(fixturePlugin(arg("base", "default='b'"),
                                           arg("Command", "default='echo 1'"), "'%(Command)s'"));
    auto wholeForm = view(whole);
    wholeForm->updateCommandLine();
    QTRY_COMPARE(commandLine(wholeForm.get())->toPlainText(), QStringLiteral("echo 1"));
    // The line has no flag and does not contain the word Command, so all of it becomes the value,
    // with both kinds of quotes kept.
    commandLine(wholeForm.get())->setPlainText("echo 'two words' \"and\" more");
    QCOMPARE(whole->allPages().valueText("Render", "Command"),
             QStringLiteral("echo 'two words' \"and\" more"));
}

void TestSubmissionView::templateEdits()
{
    const auto made = built(fixturePlugin(
        arg("base", "default='b'"), arg("alpha", "arg='-a', default='1'"), "'render %(argv)s'"));
    auto form = view(made);
    form->updateCommandLine();
    QTextEdit* line = commandLine(form.get());
    QTRY_COMPARE(line->toPlainText(), QStringLiteral("render -a 1"));
    auto* edit = form->findChild<QTextEdit*>("commandTemplateText");

    // Python cannot fill it: the last good line stays, the error goes to Python's stderr.
    QSignalSpy errors(python::PythonOutput::instance(), &python::PythonOutput::stdErr);
    edit->setPlainText("render %(missing)s");
    // The plugin takes over the edited template at once, whether or not Python can fill it.
    QCOMPARE(made->commandTemplate(), QStringLiteral("render %(missing)s"));
    QTRY_VERIFY(errors.count() > 0);
    QString written;
    for (const QList<QVariant>& call : errors)
        written += call.value(0).toString();
    QVERIFY2(written.contains("KeyError"), qPrintable(written));
    // Compared only after the error has arrived, so the failed build has surely run and still left
    // the old line in place.
    QCOMPARE(line->toPlainText(), QStringLiteral("render -a 1"));

    edit->setPlainText("go %(argv)s now");
    QTRY_COMPARE(line->toPlainText(), QStringLiteral("go -a 1 now"));
    // With an empty template no new line is written: the old text stays on display even though
    // alpha changes, while buildCommandLine() returns an empty string.
    edit->setPlainText(QString());
    set(made, "Render", "alpha", "2");
    QCoreApplication::processEvents();
    QCOMPARE(line->toPlainText(), QStringLiteral("go -a 1 now"));
    QCOMPARE(form->buildCommandLine(true), QString());
}

void TestSubmissionView::resetRebuildsOnce()
{
    QStringList fields;
    // Three digits with leading zeros make the order by name equal the order by number; without
    // them field10 would come before field2. The flags themselves are not padded, so the line runs
    // from -f0 to -f199.
    for (int i = 0; i < 200; ++i)
        fields << arg(QStringLiteral("field%1").arg(i, 3, 10, QLatin1Char('0')),
                      QStringLiteral("arg='-f%1', default='d%1'").arg(i));
    const auto made =
        built(fixturePlugin(arg("base", "default='b'"), fields.join(", "), "'run %(argv)s'"));
    auto form = view(made);
    for (const auto& argument : made->typePages().arguments())
        argument->setValueFromText("changed", true);
    // Settles the rebuild caused by the edits above. If it were still waiting, it would be counted
    // as one made by reset().
    form->flushCommandLine();
    const int before = form->commandLineBuilds();
    form->reset();
    QTRY_VERIFY(commandLine(form.get())->toPlainText().endsWith("-f199 d199"));
    // One more turn after the final text is there, so that a second rebuild still waiting would
    // run and be counted.
    QCoreApplication::processEvents();
    // Resetting 200 fields may cost a single build. One build per field would make reset slower
    // with every field added.
    QCOMPARE(form->commandLineBuilds(), before + 1);
    QVERIFY(commandLine(form.get())->toPlainText().startsWith("run -f0 d0 -f1 d1 -f2 d2 "));
}

void TestSubmissionView::shippedPluginsInThemes()
{
    auto manager = ui::ThemeManager::instance();
    // Each plugin is loaded from the resource folder named by VORNUI_RESOURCES, so the run needs
    // that variable set.
    for (const QString name : {"cmdline", "maya", "blender", "nuke"}) {
        auto made = std::make_shared<SubmissionPlugin>(qEnvironmentVariable("VORNUI_RESOURCES") +
                                                       "/plugins/submission/" + name + ".py");
        made->run(QVariant());
        SubmissionView* form = made->submissionView();
        // Sizes and pictures mean something only once the window has been laid out and exposed.
        QVERIFY(QTest::qWaitForWindowExposed(form));
        QTRY_VERIFY(!commandLine(form)->toPlainText().isEmpty());
        auto* sections = form->findChild<QListWidget*>("sectionList");
        for (const QString theme : {QStringLiteral("Blue"), QStringLiteral("Dark")}) {
            const QString text = readShippedTheme(theme);
            // An empty text would mean that the theme was not read, and the pictures would then
            // show the wrong look under its name.
            QVERIFY(!text.isEmpty());
            manager->registerTheme(theme, text);
            manager->setTheme(theme);
            // Lets the new style and layout take effect before the rows are measured.
            QCoreApplication::processEvents();
            // Every section name fits its list, every caption its cell.
            for (int row = 0; row < sections->count(); ++row)
                QVERIFY2(sections->visualItemRect(sections->item(row)).right() <=
                             sections->viewport()->width(),
                         qPrintable(sections->item(row)->text()));
            for (int row = 0; row < sections->count(); ++row) {
                // The divider has no text and no page, so a picture of it would only repeat the
                // page before.
                if (sections->item(row)->text().isEmpty())
                    continue;
                sections->setCurrentRow(row);
                QCoreApplication::processEvents();
                // Files are named by plugin, theme and row, as in submission-maya-Blue-0.png. Only
                // the saving is checked; the look is left to the person who opens them.
                QVERIFY(form->grab().save(
                    m_pictures +
                    QStringLiteral("/submission-%1-%2-%3.png").arg(name, theme).arg(row)));
            }
        }
        // The search lists matching fields with editors of their own.
        auto* search = form->findChild<QLineEdit*>("parameterSearchText");
        search->setText("range");
        QCoreApplication::processEvents();
        QVERIFY(
            form->grab().save(m_pictures + QStringLiteral("/submission-%1-search.png").arg(name)));
        QCOMPARE(sections->item(0)->text(), QStringLiteral("Search results"));
        // Clearing the search has to bring the sections back, so that row 0 is a page again.
        search->clear();
        QVERIFY(sections->item(0)->text() != QStringLiteral("Search results"));
        form->close();
    }
}

// Supplies main() with an application object and runs the slots. The moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestSubmissionView)
#include "tst_submissionview.moc"
