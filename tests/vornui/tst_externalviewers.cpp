// External viewers: the stored text form in the local settings file, token filling, the two
// viewer dialogs (offscreen, answered through the modal seam and by hand), and a stored viewer
// starting with a frame path that holds blanks and quotes.
#include "ui/ExternalViewer.h"
#include "ui/ExternalViewerLaunch.h"
#include "ui/dialog/ExternalViewerDialogs.h"
#include "ui/util/ModalDialogs.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/IConfig.h"
#include "config/InternalConfigManager.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QToolButton>
#include <QtTest>

#include <functional>

using ui::ExternalViewer;
using ui::ExternalViewers;
using ui::dialog::AddExternalViewerDialog;
using ui::dialog::ConfigureExternalViewersDialog;

namespace {

// Asks the config manager for the preference on each call, so no test holds on to it across a
// reset. The init, write and read steps below all reach the stored map through this one key.
std::shared_ptr<config::IConfig> viewersPreference()
{
    return config::ConfigManager::get(UI_EXTERNAL_VIEWERS);
}

// Runs the action on the next add/edit dialog that opens, then answers it.
void answerNextViewerDialog(const std::function<void(AddExternalViewerDialog*)>& fill, bool ok)
{
    // Call this before the code that opens the dialog. That call blocks in the dialog's own event
    // loop, and the zero timer fires inside that loop. The lambda copies fill and ok because this
    // function has returned by then.
    QTimer::singleShot(0, [fill, ok] {
        // The dialog is found as the active modal widget, since the code under test creates it and
        // hands out no pointer. A different or absent modal widget gives null, which is recorded
        // as a failure before fill can use it.
        auto* dialog = qobject_cast<AddExternalViewerDialog*>(QApplication::activeModalWidget());
        QVERIFY(dialog);
        fill(dialog);
        if (ok)
            dialog->accept();
        else
            dialog->reject();
    });
}

// Finds the fields by object name, so these three names are a contract with the dialog: renaming
// one there makes findChild return null here. Setting the texts replaces whatever an edit dialog
// was opened with.
void typeInto(AddExternalViewerDialog* dialog, const QString& name, const QString& executable,
              const QString& arguments)
{
    dialog->findChild<QLineEdit*>(QStringLiteral("nameEdit"))->setText(name);
    dialog->findChild<QLineEdit*>(QStringLiteral("executableEdit"))->setText(executable);
    dialog->findChild<QPlainTextEdit*>(QStringLiteral("commandLineText"))->setPlainText(arguments);
}

// Names sit in column 1 as QLabel cell widgets, so they are read from the widget and not from a
// table item. The list follows the shown row order, which lets callers check sorting as well as
// content.
QStringList tableNames(QTableWidget* table)
{
    QStringList names;
    for (int row = 0; row < table->rowCount(); ++row)
        names << qobject_cast<QLabel*>(table->cellWidget(row, 1))->text();
    return names;
}

// Looks the box up by row at the time of the call. Fetch it again after an add, edit or removal,
// because the row may then belong to another viewer and hold another widget.
QCheckBox* enabledBox(QTableWidget* table, int row)
{
    return qobject_cast<QCheckBox*>(table->cellWidget(row, 0));
}

// Goes through the selection model because the Select flag adds to what is already selected, so
// several rows can be marked whatever the view's click behaviour. Clearing first keeps an earlier
// selection out of the result.
void selectRows(QTableWidget* table, const QList<int>& rows)
{
    table->clearSelection();
    for (int row : rows)
        table->selectionModel()->select(table->model()->index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

} // namespace

class TestExternalViewers : public QObject
{
    Q_OBJECT

    QTemporaryDir m_folder;

private slots:
    // Points the configuration at a file in the temporary folder, passed the way a command line
    // would pass it. It has to happen before the first preference is fetched, so that the tests
    // read and write this file and not the user's own settings.
    void initTestCase()
    {
        config::InternalConfigManager::processArguments(
            {QStringLiteral("test"), QStringLiteral("--config"),
             m_folder.filePath(QStringLiteral("settings.json"))});
        config::InternalConfigManager::setUseCentralizedPreferences(false);
    }

    // Runs before each test function and before each data row, so viewers stored by one case never
    // show up in the next.
    void init() { viewersPreference()->setValue(QVariantMap()); }

    void storedTextForm()
    {
        // The constructor gets no enabled argument here, and the expected text starts with true: a
        // new viewer is enabled unless told otherwise.
        ExternalViewer::write(
            *viewersPreference(),
            {{"Viewer", ExternalViewer("Viewer", "C:/Viewer/viewer.exe", "\"{FRAME_FILEPATH}\"")}});
        // The name is just the map key; the value joins enabled state, executable and arguments
        // with two separators. Double quotes in the arguments are stored as a marker word. The
        // extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(
            viewersPreference()->value().toMap(),
            (QVariantMap{{"Viewer", "true%SEPARATOR%C:/Viewer/viewer.exe%SEPARATOR%"
                                    "||INVERTED_COMMAS||{FRAME_FILEPATH}||INVERTED_COMMAS||"}}));
        // What the settings file holds reads back the same.
        viewersPreference()->load();
        const ExternalViewers read = ExternalViewer::read(*viewersPreference());
        QCOMPARE(read.value("Viewer"),
                 ExternalViewer("Viewer", "C:/Viewer/viewer.exe", "\"{FRAME_FILEPATH}\"", true));
    }

    // The field counts as enabled when it contains "true" in any case, which is why "untrue"
    // enables a viewer. Other text, even an empty field, means disabled but does not make the
    // entry damaged.
    void enabledField_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<bool>("enabled");
        QTest::newRow("TRUE") << "TRUE" << true;
        QTest::newRow("True") << "True" << true;
        QTest::newRow("untrue") << "untrue" << true;
        QTest::newRow("false") << "false" << false;
        QTest::newRow("0") << "0" << false;
        QTest::newRow("empty") << "" << false;
    }

    void enabledField()
    {
        QFETCH(QString, field);
        QFETCH(bool, enabled);
        // Reads straight from a map, without the preference. In the empty row the text begins with
        // the separator, so it still splits into three fields and the size check expects one
        // viewer.
        const ExternalViewers read = ExternalViewer::read(
            QVariantMap{{"v", field + "%SEPARATOR%/bin/view%SEPARATOR%{FRAME_PATH}"}});
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().isEnabled(), enabled);
    }

    // Entries of one or three separators are no viewers: skipped, and gone with the next write.
    void damagedEntriesAreSkippedAndDropped()
    {
        // Splitting gives two fields for "one", four for "three" and three for "good"; exactly
        // three are accepted.
        viewersPreference()->setValue(
            QVariantMap{{"one", "true%SEPARATOR%/bin/view"},
                        {"three", "true%SEPARATOR%a%SEPARATOR%b%SEPARATOR%c"},
                        {"good", "false%SEPARATOR%/bin/view%SEPARATOR%-x"}});
        ExternalViewers read = ExternalViewer::read(*viewersPreference());
        QCOMPARE(read.keys(), QStringList{"good"});
        // Writing replaces the whole stored map and does not merge into it. That is what removes
        // the two damaged entries, which were absent from the viewers read.
        ExternalViewer::write(*viewersPreference(), read);
        QCOMPARE(viewersPreference()->value().toMap().keys(), QStringList{"good"});
    }

    void resolvedArguments_data()
    {
        QTest::addColumn<QString>("argumentTemplate");
        QTest::addColumn<QString>("expected");
        // With start 10 and end 20 both uses of the start token are filled, giving "10-20 10". The
        // key must match in case, and a token without a value stays in the text with its braces.
        QTest::newRow("repeated tokens") << "{FRAME_START}-{FRAME_END} {FRAME_START}"
                                         << "10-20 10";
        QTest::newRow("wrong case stays") << "{frame_start}"
                                          << "{frame_start}";
        QTest::newRow("unknown key stays") << "{NO_SUCH_KEY} {FRAME_END}"
                                           << "{NO_SUCH_KEY} 20";
    }

    void resolvedArguments()
    {
        QFETCH(QString, argumentTemplate);
        QFETCH(QString, expected);
        const ExternalViewer viewer("v", "/bin/view", argumentTemplate);
        QCOMPARE(viewer.resolvedArguments({{"FRAME_START", "10"}, {"FRAME_END", "20"}}), expected);
        // With no values at all the template comes back unchanged, so missing frame data never
        // blanks out part of a command line.
        QCOMPARE(viewer.resolvedArguments({}), argumentTemplate);
    }

    void variableMenuInsertsTokensAndSlashesAreTurned()
    {
        AddExternalViewerDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("External Viewer"));
        QStringList offered;
        for (QAction* action : dialog.variableMenu()->actions())
            offered << action->text();
        // The order counts as well as the names, since the menu entries are triggered by position
        // below.
        const QStringList expected{"FRAME_PATH",     "FRAME_FILEPATH",
                                   "FRAME_HASHED_FILEPATH", "FRAME_PADDED_HASH_FILEPATH",
                                   "FRAME_FILENAME", "FRAME_BASENAME",
                                   "FRAME_EXTENSION", "FRAME_START",
                                   "FRAME_END"};
        QCOMPARE(offered, expected);
        // Positions 7 and 8 are FRAME_START and FRAME_END. The second token lands behind the
        // first, so inserting leaves the cursor after the new text.
        dialog.variableMenu()->actions().at(7)->trigger();
        dialog.variableMenu()->actions().at(8)->trigger();
        QCOMPARE(dialog.arguments(), QStringLiteral("{FRAME_START}{FRAME_END}"));

        auto* executable = dialog.findChild<QLineEdit*>(QStringLiteral("executableEdit"));
        executable->setText(QStringLiteral("C:\\Viewer\\viewer.exe"));
        QCOMPARE(dialog.executable(), QStringLiteral("C:\\Viewer\\viewer.exe"));
        // setText does not emit editingFinished, so the backslashes are still there in the check
        // above. The signal is sent by hand to stand for the user leaving the field, and that is
        // when they are turned.
        emit executable->editingFinished();
        QCOMPARE(dialog.executable(), QStringLiteral("C:/Viewer/viewer.exe"));

        // Set by the constructor: taken as it is.
        AddExternalViewerDialog filled("n", "D:\\view.exe", "-a");
        QCOMPARE(filled.executable(), QStringLiteral("D:\\view.exe"));
    }

    // Browse starts where the current program lives, else in /usr/bin, and takes only a file
    // the user may run.
    void browseTakesOnlyRunnableFiles()
    {
        // Two real files are needed because the check looks at permissions on disk. Both are
        // created empty, and one then gets the owner's execute bit.
        QTemporaryDir folder;
        const QString runnable = folder.filePath(QStringLiteral("viewer"));
        const QString plain = folder.filePath(QStringLiteral("notes.txt"));
        for (const QString& path : {runnable, plain}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        QVERIFY(QFile::setPermissions(runnable, QFile::ReadOwner | QFile::ExeOwner));

        AddExternalViewerDialog dialog;
        QList<ui::util::FileRequest> asked;
        QString answer = plain;
        // While this object lives, file and message requests go to the lambdas instead of opening
        // real dialogs. The answer variable is captured by reference, so changing it between
        // browses changes the next reply.
        ui::util::ScopedModalAnswers answers(
            [](const ui::util::MessageRequest&) { return QMessageBox::NoButton; },
            [&](const ui::util::FileRequest& request) {
                asked << request;
                return answer;
            });
        dialog.browseForExecutable();
        QCOMPARE(asked.last().caption, QStringLiteral("Choose executable"));
        QCOMPARE(asked.last().filter, QStringLiteral("Executables (*)"));
        // The executable field is still empty, so there is no folder to start from and the
        // fallback is used. The plain file is then refused and the field stays empty.
        QCOMPARE(asked.last().directory, QStringLiteral("/usr/bin"));
        QCOMPARE(dialog.executable(), QString());
        answer = runnable;
        dialog.browseForExecutable();
        QCOMPARE(dialog.executable(), runnable);
        // An empty answer stands for a cancelled file dialog. The request still starts in the
        // folder of the runnable file taken before, and the field keeps that file.
        answer.clear();
        dialog.browseForExecutable();
        QCOMPARE(asked.last().directory, folder.path());
        QCOMPARE(dialog.executable(), runnable);
    }

    void configureAddsEditsRenamesAndRemovesByName()
    {
        // The viewers are held in a map keyed by name, so the table rows come out in name order;
        // an added A therefore becomes row 0.
        ConfigureExternalViewersDialog dialog({{"B", ExternalViewer("B", "/bin/b", "-b", true)},
                                               {"C", ExternalViewer("C", "/bin/c", "-c", true)}});
        QCOMPARE(dialog.windowTitle(), QStringLiteral("External Viewers"));
        QTableWidget* table = dialog.table();
        QCOMPARE(tableNames(table), (QStringList{"B", "C"}));

        answerNextViewerDialog(
            [](AddExternalViewerDialog* add) { typeInto(add, "A", "/bin/a", "{FRAME_PATH}"); },
            true);
        dialog.addViewer();
        QCOMPARE(tableNames(table), (QStringList{"A", "B", "C"}));
        // A rejected dialog must leave no trace, even though its fields were filled in.
        answerNextViewerDialog(
            [](AddExternalViewerDialog* add) { typeInto(add, "X", "/bin/x", ""); }, false);
        dialog.addViewer();
        QCOMPARE(tableNames(table), (QStringList{"A", "B", "C"}));
        // Adding under an existing name replaces that viewer.
        answerNextViewerDialog(
            [](AddExternalViewerDialog* add) { typeInto(add, "C", "/bin/c2", "-2"); }, true);
        dialog.addViewer();
        // The table still shows three names, so the executable is what proves that the old C was
        // replaced.
        QCOMPARE(dialog.viewers().value("C").executable(), QStringLiteral("/bin/c2"));

        // Rename B onto C: one viewer of that name, the edited one.
        answerNextViewerDialog(
            [](AddExternalViewerDialog* edit) {
                QCOMPARE(edit->name(), QStringLiteral("B"));
                QCOMPARE(edit->executable(), QStringLiteral("/bin/b"));
                // Only the name changes, so the path tells which viewer survives the clash: /bin/b
                // means the renamed B won and the former C is gone.
                edit->findChild<QLineEdit*>(QStringLiteral("nameEdit"))->setText("C");
            },
            true);
        // Row 1 is B in the list A, B, C. Emitting the signal also tests that a double click is
        // wired to the edit dialog.
        emit table->cellDoubleClicked(1, 1);
        QCOMPARE(tableNames(table), (QStringList{"A", "C"}));
        QCOMPARE(dialog.viewers().value("C").executable(), QStringLiteral("/bin/b"));
        // A row past the end does nothing.
        dialog.editViewer(5);

        // Both rows go in one call. Removing the first shifts the second up, so a removal that
        // trusted row numbers taken beforehand would miss it.
        selectRows(table, {0, 1});
        dialog.removeSelectedViewers();
        QVERIFY(dialog.viewers().isEmpty());
        QCOMPARE(table->rowCount(), 0);
    }

    // The boxes' states survive a later add, edit or removal; an edited disabled viewer stays
    // disabled.
    void enabledStatesSurviveLaterChanges()
    {
        ConfigureExternalViewersDialog dialog({{"A", ExternalViewer("A", "/a", "", true)},
                                               {"B", ExternalViewer("B", "/b", "", true)},
                                               {"C", ExternalViewer("C", "/c", "", false)}});
        QTableWidget* table = dialog.table();
        QVERIFY(!enabledBox(table, 2)->isChecked());
        // The change is made in the box alone, with no call to the dialog. The add that follows
        // has to carry it over.
        enabledBox(table, 0)->setChecked(false);
        answerNextViewerDialog([](AddExternalViewerDialog* add) { typeInto(add, "D", "/d", ""); },
                               true);
        dialog.addViewer();
        QVERIFY(!enabledBox(table, 0)->isChecked());
        // D sorts last and gets row 3; a viewer added through the dialog starts enabled.
        QVERIFY(enabledBox(table, 3)->isChecked());

        answerNextViewerDialog(
            [](AddExternalViewerDialog* edit) { typeInto(edit, "C", "/c2", "-x"); }, true);
        // The edit dialog has no part in the enabled state here: C was disabled, gets a new path
        // and arguments, and must still be disabled afterwards.
        dialog.editViewer(2);
        QVERIFY(!dialog.viewers().value("C").isEnabled());
        QVERIFY(!enabledBox(table, 0)->isChecked());

        // B is unchecked right before D, in row 3, is removed, so the removal must pick up the
        // latest box states too.
        enabledBox(table, 1)->setChecked(false);
        selectRows(table, {3});
        dialog.removeSelectedViewers();
        const ExternalViewers result = dialog.viewers();
        QCOMPARE(result.keys(), (QStringList{"A", "B", "C"}));
        QVERIFY(!result.value("A").isEnabled());
        QVERIFY(!result.value("B").isEnabled());
        QVERIFY(!result.value("C").isEnabled());
    }

    // Stored, read back and started: the path stays one argument, quotes and blanks included.
    void storedViewerStartsWithThePathAsOneArgument()
    {
        ExternalViewer::write(
            *viewersPreference(),
            {{"View", ExternalViewer("View", "/opt/view", "-t \"a b\" \"{FRAME_FILEPATH}\"")}});
        const ExternalViewer viewer = ExternalViewer::read(*viewersPreference()).value("View");
        QStringList started;
        QString program;
        // The last argument replaces the real process start: it records program and arguments and
        // returns true, which counts as one started viewer. Nothing is launched.
        const int starts = ui::openFramesInViewer(
            viewer.executable(), viewer.arguments(), {QStringLiteral("/r/a b \"c\".0001.exr")},
            [&](const QString& executable, const QStringList& arguments) {
                program = executable;
                started = arguments;
                return true;
            });
        QCOMPARE(starts, 1);
        QCOMPARE(program, QStringLiteral("/opt/view"));
        // The template's quotes group "a b" and the path into single arguments and are dropped.
        // The quotes inside the path are data: they neither end the argument nor disappear.
        QCOMPARE(started, (QStringList{"-t", "a b", "/r/a b \"c\".0001.exr"}));
    }

    void dialogScreenshots()
    {
        // The target folder can be set by the environment variable and is otherwise created under
        // the working directory. It must exist before saving, since QPixmap::save creates no
        // folders and would return false.
        const QString folder =
            qEnvironmentVariable("VORNUI_SCREENSHOTS", QDir::currentPath() + "/screenshots");
        QDir().mkpath(folder);
        // One viewer is enabled and one disabled, so the picture shows both states of the box.
        ConfigureExternalViewersDialog list(
            {{"djv", ExternalViewer("djv", "/usr/bin/djv", "{FRAME_FILEPATH}", true)},
             {"mplay",
              ExternalViewer("mplay", "/opt/hfs/bin/mplay", "{FRAME_HASHED_FILEPATH}", false)}});
        list.show();
        QVERIFY(QTest::qWaitForWindowExposed(&list));
        QVERIFY(list.grab().save(folder + "/externalviewers.png"));
        AddExternalViewerDialog add("djv", "/usr/bin/djv", "-s {FRAME_START} \"{FRAME_FILEPATH}\"");
        add.show();
        QVERIFY(QTest::qWaitForWindowExposed(&add));
        QVERIFY(add.grab().save(folder + "/addexternalviewer.png"));
    }
};

// Supplies main() with the QApplication that the widgets need. The moc include after it is
// required because the Q_OBJECT class is declared in this source file.
QTEST_MAIN(TestExternalViewers)
#include "tst_externalviewers.moc"
