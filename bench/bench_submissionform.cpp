// The submission form's live command line, beside bare Python formatting of the same template.
//   bench_submissionform [ARGUMENTS] [KEYSTROKES]      (defaults 200 and 200)
// A generated plugin with ARGUMENTS fields on its type pages (strings, ints, booleans, combos,
// paths, lists, tables) and a template using argv and ten named placeholders. Printed: opening
// the form (pages, widgets, saved defaults, first line), a keystroke in a text field until the
// shown command line is updated (median and p95 over KEYSTROKES), a form Reset until the line
// is rebuilt, the bare `template % dict` of the same template and dictionary (median), and last
// the ratio of the keystroke median to the bare formatting.
#include "plugin/Argument.h"
#include "plugin/integration/ScriptingBindings.h"
#include "plugin/pack/SubmissionPlugin.h"
#include "ui/SubmissionView.h"
#include "ui/widget/StringWidget.h"

#include "config/InternalConfigManager.h"
#include "python/PythonEnvironment.h"
#include "util/PythonModules.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTextEdit>

#include <algorithm>
#include <cstdio>

namespace {

// Builds the Python source of the plugin as text: two helper functions, then the pages in runs of
// 20 fields, then the names and command template that refer to them. The field number alone
// decides a field's name, flag and kind, so the same count gives the same script each time.
QString generatedPlugin(int count)
{
    // Every generated page has a single field group, f, holding its whole list. A field's key is
    // its name behind a prefix, as in bench.field000, and all other keyword arguments land in
    // args.
    QString text =
        QStringLiteral("def page(fields):\n"
                       "    return {'fields': {'f': fields}, 'field_names': lambda: ['f']}\n"
                       "def arg(name, **args):\n"
                       "    return {'name': name, 'key': 'bench.' + name, 'args': args}\n"
                       "pages = {}\n");
    const int perPage = 20;
    // The last page takes what is left: 45 arguments give pages of 20, 20 and 5.
    for (int first = 0; first < count; first += perPage) {
        QStringList fields;
        for (int i = first; i < qMin(count, first + perPage); ++i) {
            const QString name = QStringLiteral("field%1").arg(i, 3, 10, QLatin1Char('0'));
            const QString flag = QStringLiteral("arg='-%1'").arg(name);
            // The kind follows the running number across pages, not the position on the page: Page
            // 0 starts with a string (0 % 7 = 0), Page 1 with a table (20 % 7 = 6).
            switch (i % 7) {
            case 0:
                fields
                    << QStringLiteral("arg('%1', %2, default='value %3')").arg(name, flag).arg(i);
                break;
            case 1:
                fields << QStringLiteral("arg('%1', %2, type='int', default=%3, min=0, max=100000)")
                              .arg(name, flag)
                              .arg(i);
                break;
            case 2:
                fields << QStringLiteral("arg('%1', %2, default=True)").arg(name, flag);
                break;
            case 3:
                fields << QStringLiteral("arg('%1', %2, type='combo', items=['a', 'b', 'c'], "
                                         "default='b')")
                              .arg(name, flag);
                break;
            case 4:
                fields << QStringLiteral("arg('%1', %2, type='path', default='/show/seq/%3')")
                              .arg(name, flag)
                              .arg(i);
                break;
            case 5:
                fields << QStringLiteral("arg('%1', %2, type='list', items=['x', 'y', 'z'], "
                                         "multi_select=True)")
                              .arg(name, flag);
                break;
            default:
                fields << QStringLiteral("arg('%1', %2, type='table', default={'k': 'v'})")
                              .arg(name, flag);
                break;
            }
        }
        // The page number goes in before the fields, so the joined field text is never searched
        // for place markers.
        text += QStringLiteral("pages['Page %1'] = page([%2])\n")
                    .arg(first / perPage)
                    .arg(fields.join(QStringLiteral(", ")));
    }
    // Each placeholder is a field's flag, such as -field007, so it must keep the same three-digit
    // padding as the names above. With 200 arguments the steps of 7 pick fields 0, 7, up to 63,
    // all of them strings; with 20 they wrap round, and the fourth is field 21 % 20 = 1.
    QStringList named;
    for (int i = 0; i < 10; ++i)
        named << QStringLiteral("%(-field%1)s").arg(i * 7 % count, 3, 10, QLatin1Char('0'));
    // The names sort as text, so with more than 200 arguments Page 10 comes before Page 2.
    text += QStringLiteral(
                "names = sorted(pages)\n"
                "submission_types = {'Vorn Basics': {'pages': {}, 'page_names': lambda: []},\n"
                "    'Bench': {'type': 'bench', 'pages': pages, 'page_names': lambda: names}}\n"
                "command_template = 'render %(argv)s %1'\n")
                .arg(named.join(QLatin1Char(' ')));
    return text;
}

double milliseconds(const QElapsedTimer& timer)
{
    return double(timer.nsecsElapsed()) / 1e6;
}

// Takes the values by copy, so sorting leaves the caller's order alone. The index is rounded down
// without interpolation: for 200 values, 0.5 reads index 100 and 0.95 index 190. The bound keeps a
// fraction of 1 on the last value.
double percentile(QVector<double> values, double fraction)
{
    std::sort(values.begin(), values.end());
    return values[qMin(values.size() - 1, int(fraction * values.size()))];
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const int count = argc > 1 ? QByteArray(argv[1]).toInt() : 200;
    const int keystrokes = argc > 2 ? QByteArray(argv[2]).toInt() : 200;
    QTemporaryDir folder;
    util::setApplicationDirectory(folder.path());
    plugin::integration::registerSubmissionBindings();
    python::PythonEnvironment::start();
    config::InternalConfigManager::processArguments(
        {QStringLiteral("bench"), QStringLiteral("--config"),
         folder.filePath(QStringLiteral("settings.json"))});
    config::InternalConfigManager::setUseCentralizedPreferences(false);

    const QString path = folder.filePath(QStringLiteral("bench.py"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return 1;
    file.write(generatedPlugin(count).toUtf8());
    // The script has to be on disk before the plugin is given its path.
    file.close();

    // Exit code: 2 when a keystroke left the line unchanged, 3 when Reset did not build it exactly
    // once, with 3 replacing 2. The figures are printed in either case.
    int result = 0;
    {
        QElapsedTimer timer;
        // Started ahead of the constructor, so loading the script counts towards opening the form.
        timer.start();
        plugin::pack::SubmissionPlugin plugin(path);
        plugin.run(QVariant());
        ui::SubmissionView* form = plugin.submissionView();
        QCoreApplication::processEvents();
        const double opening = milliseconds(timer);
        QTextEdit* shown = form->findChild<QTextEdit*>(QStringLiteral("commandLineText"));
        if (!form || shown->toPlainText().isEmpty()) {
            std::fprintf(stderr, "the form shows no command line\n");
            return 1;
        }

        // Field 0 is a string by the generator's cycle, which the cast relies on, and the first
        // named placeholder also uses it, so typing there has to alter the command line.
        auto* field = qobject_cast<ui::widget::StringWidget*>(
            plugin.typePages()
                .argument(QStringLiteral("Page 0"), QStringLiteral("field000"))
                ->widget());
        QVector<double> keys;
        for (int i = 0; i < keystrokes; ++i) {
            // Read before the clock restarts, so fetching the old text is not part of the
            // keystroke's time.
            const QString before = shown->toPlainText();
            timer.restart();
            field->lineEdit()->insert(QString(QLatin1Char('a' + i % 26)));
            // Runs pending events inside the timed span, so an update left to the event loop is
            // counted too.
            QCoreApplication::processEvents();
            keys << milliseconds(timer);
            if (shown->toPlainText() == before)
                result = 2;
        }

        // Reset touches all the fields but may cost only one rebuild of the line; the count taken
        // here is the base for that check.
        const int builds = form->commandLineBuilds();
        timer.restart();
        form->reset();
        QCoreApplication::processEvents();
        const double reset = milliseconds(timer);
        if (form->commandLineBuilds() != builds + 1)
            result = 3;

        QVector<double> bare;
        const python::Module module = plugin.module();
        for (int i = 0; i < keystrokes; ++i) {
            timer.restart();
            // The generated script defines command_template but not commandDict, so this relies on
            // the program having put the dictionary into the module by now.
            module.exec(QStringLiteral("command = command_template%commandDict"));
            bare << milliseconds(timer);
        }
        const double keyMedian = percentile(keys, 0.5);
        std::printf("arguments %d\n", count);
        std::printf("open form ms %.2f\n", opening);
        std::printf("keystroke median ms %.3f\n", keyMedian);
        std::printf("keystroke p95 ms %.3f\n", percentile(keys, 0.95));
        std::printf("reset ms %.2f\n", reset);
        std::printf("bare formatting median ms %.4f\n", percentile(bare, 0.5));
        std::printf("keystroke / bare formatting %.1f\n", keyMedian / percentile(bare, 0.5));
        form->close();
    }
    // The plugin and the module handle lived in the block above, so they are destroyed before
    // Python shuts down. Keep them inside it.
    python::PythonEnvironment::shutdown();
    return result;
}
