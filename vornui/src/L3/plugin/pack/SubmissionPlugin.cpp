/*
 * Turns a Python plugin file into a submission form, and the form's values into a job for the
 * farm. Construction runs the file in a module of its own and records the chosen submission type;
 * buildPages makes the argument pages on first need. To submit, buildJobScript checks the values,
 * has jobScript write Python text from them and runs it in that module, which leaves the module
 * variable `job` for submitJob to clean and send. Changing existing jobs takes another path:
 * recordModifyBaseline remembers the values, and modifyJobs sends just the fields that differ.
 */
#include "plugin/pack/SubmissionPlugin.h"

#include "plugin/Argument.h"
#include "plugin/PluginManager.h"
#include "plugin/integration/SubmissionWrappers.h"
#include "plugin/pack/FrameRange.h"
#include "plugin/pack/JobFieldTable.h"
#include "plugin/pack/JobScript.h"
#include "plugin/pack/PluginFile.h"
#include "ui/SubmissionView.h"
#include "ui/util/LongOperation.h"
#include "ui/util/ModalDialogs.h"
#include "ui/widget/ScalarWidgetFactories.h"

#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "python/PythonEnvironment.h"
#include "util/Assert.h"
#include "util/Constants.h"
#include "util/PythonModules.h"
#include "util/StringHelpers.h"

#include "VnModifyCommand.h"
#include "VnRequests.h"

#include <QDateTime>
#include <QFileInfo>
#include <QRegularExpression>

namespace plugin::pack {

namespace {

const QString SOURCE = QStringLiteral("vornui/src/L3/plugin/pack/submissionPlugin");
const QString BASE_PAGES = QStringLiteral("Vorn Basics");
const QString SUBMISSION_CONTEXT = QStringLiteral("submission");
const QString MENU_TYPE = QStringLiteral("menu");
const QString SCRIPT_ERROR_TITLE = QStringLiteral("Submission Plugin Error");

// File names of the hooks → the names they are kept under.
const QList<QPair<QString, QString>>& callbackNames()
{
    // The first name is looked up in the type's `callbacks`, the second is the key in m_callbacks.
    // This file itself calls for `install` and `postPreferences`; the view is handed the whole
    // map.
    static const QList<QPair<QString, QString>> names{
        {QStringLiteral("pre_show_validate"), QStringLiteral("preShowValidate")},
        {QStringLiteral("pre_dialog"), QStringLiteral("preDialog")},
        {QStringLiteral("post_dialog"), QStringLiteral("postDialog")},
        {QStringLiteral("pre_submit"), QStringLiteral("preSubmit")},
        {QStringLiteral("pre_submit_validate"), QStringLiteral("preSubmitValidate")},
        {QStringLiteral("post_submit"), QStringLiteral("postSubmit")},
        {QStringLiteral("post_preferences"), QStringLiteral("postPreferences")},
        {QStringLiteral("install"), QStringLiteral("install")}};
    return names;
}

// Keys a resubmitted job loses: the farm sets them itself.
const QStringList& farmSetKeys()
{
    // jobScript removes these with pop(key, None), so a key the job lacks is no error. The removal
    // comes first in the script, which lets a delayed start set `status` again further down.
    static const QStringList keys{QStringLiteral("agendastatus"),
                                  QStringLiteral("auto_migrate_count"),
                                  QStringLiteral("cpustally"),
                                  QStringLiteral("globalorder"),
                                  QStringLiteral("id"),
                                  QStringLiteral("pgrp"),
                                  QStringLiteral("localorder"),
                                  QStringLiteral("p_agenda_cpus"),
                                  QStringLiteral("p_agenda_priority"),
                                  QStringLiteral("pid"),
                                  QStringLiteral("reason"),
                                  QStringLiteral("serverid"),
                                  QStringLiteral("sourcehost"),
                                  QStringLiteral("status"),
                                  QStringLiteral("subjobstatus"),
                                  QStringLiteral("timecomplete"),
                                  QStringLiteral("timeout"),
                                  QStringLiteral("timestart"),
                                  QStringLiteral("timesubmit"),
                                  QStringLiteral("todo"),
                                  QStringLiteral("todotally"),
                                  QStringLiteral("label"),
                                  QStringLiteral("lastupdate")};
    return keys;
}

// Submit type to plugin name, shared by all plugins. As a static inside a function the map exists
// from its first use, whichever plugin is constructed first.
QMap<QString, QString>& byType()
{
    static QMap<QString, QString> map;
    return map;
}

// The same kind of table as byType, from a job's prototype to the plugin name.
QMap<QString, QString>& byPrototype()
{
    static QMap<QString, QString> map;
    return map;
}

// Gives an invalid variant when the holder is null or lacks the name. Its toString is empty and
// its toBool false, so the callers get those values for whatever a plugin file leaves out.
QVariant readName(const python::Object& holder, const QString& name)
{
    if (holder.isNull())
        return QVariant();
    const python::Object found = python::lookup(holder, name);
    return found.isNull() ? QVariant() : found.toVariant();
}

// A text the plan writes between single quotes, kept as the Part writes it when it reads back.
QString quoted(const QString& text)
{
    // Plain quotes are kept only if Python would read the same text back. A range 1-100 becomes
    // '1-100', while a text with a single quote inside would end early and goes through
    // python::literal instead.
    const QString plain = QLatin1Char('\'') + text + QLatin1Char('\'');
    return readsBackAs(plain, text) ? plain : python::literal(text);
}

QString padded(const QString& line)
{
    // Pads to 39 columns and adds a line break: job['cpus'] = '1' has 17 characters and gets 22
    // blanks. A longer line is not cut.
    return line.leftJustified(39, QLatin1Char(' ')) + QLatin1Char('\n');
}

QString tabs(int count)
{
    return QString(count, QLatin1Char('\t'));
}

// Returns a template in which %1 is still open; one `arg` call by the caller fills every place.
// With subjob the trigger becomes timeout-subjob-self-* and the code fail-subjob-self.
QString timeoutBlock(const QString& kind)
{
    return QStringLiteral("%1_timeout_cb = {") + tabs(11) + QLatin1Char('\n') +
           QStringLiteral("    'triggers': 'timeout-%1-self-*',") + QLatin1Char(' ') + tabs(6) +
           QLatin1Char('\n') + QStringLiteral("    'language': 'vorn',") + tabs(10) +
           QLatin1Char('\n') + QStringLiteral("    'code':     'fail-%1-self'") + tabs(8) +
           QLatin1Char('\n') + QStringLiteral("}") + tabs(16) + QLatin1Char('\n') +
           QStringLiteral("job['callbacks'].append(%1_timeout_cb)") + tabs(5) +
           QStringLiteral("    \n");
}

// Runs the script in the module; the last line of a Python error, or empty.
QString runScript(const python::Module& module, const QString& script)
{
    // The script is passed as a variable and compiled inside the wrapper, so it needs no quoting
    // and its errors are caught there. It runs in the module's globals, which is how it finds and
    // leaves `job`. BaseException is caught so that a SystemExit raised by the script also comes
    // back as an error text.
    module.setVariable(QStringLiteral("_vn_job_error"), QString());
    const bool ran = module.exec(
        QStringLiteral("import traceback as _vn_traceback\n"
                       "try:\n"
                       "    exec(compile(_vn_job_script, '<job script>', 'exec'), globals())\n"
                       "except BaseException as _vn_failure:\n"
                       "    _vn_traceback.print_exc()\n"
                       "    globals()['_vn_job_error'] = (_vn_traceback.format_exception_only(\n"
                       "        type(_vn_failure), _vn_failure)[-1].strip()\n"
                       "        or type(_vn_failure).__name__)\n"),
        QStringLiteral("<job script>"), {{QStringLiteral("_vn_job_script"), script}});
    // Reached when the wrapper itself did not run; a failure of the job script is reported through
    // `_vn_job_error` instead.
    if (!ran)
        return QStringLiteral("The job script could not be run");
    return module.text(QStringLiteral("_vn_job_error"));
}

} // namespace

// A path without a file counts as having its values loaded, since no plugin file will supply any.
// Whether a submission type was found decides if the plugin is valid.
SubmissionPlugin::SubmissionPlugin(const QString& filePath, const QString& nameFilter,
                                   QObject* parent)
    : IPlugin(filePath, parent)
    , m_filePath(filePath)
    , m_valuesLoaded(!QFileInfo::exists(filePath))
{
    setType(MENU_TYPE);
    setContext(SUBMISSION_CONTEXT);
    // The Python references must be dropped while the interpreter still runs, and a plugin may
    // outlive it.
    QObject::connect(python::PythonEnvironment::instance(),
                     &python::PythonEnvironment::aboutToFinalize, this,
                     &SubmissionPlugin::releasePythonObjects);
    setValid(loadSubmissionPlugin(filePath, nameFilter));
    // The name is set while loading, so the menu text can only be taken from it afterwards.
    setText(name());
}

SubmissionPlugin::~SubmissionPlugin()
{
    // Deleted in the destructor's body, where this object is still whole: the view's `destroyed`
    // signal calls back into onViewDestroyed. Without a view the pointer is null and nothing
    // happens.
    delete m_submissionView.data();
}

// Runs the plugin file and reads the flags of one submission type. Returns false, before anything
// is registered, when the file defines no type besides the base pages or `nameFilter` matches
// none.
bool SubmissionPlugin::loadSubmissionPlugin(const QString& filePath, const QString& nameFilter)
{
    m_module = util::createPythonModule();
    // The shared Python plugins run before the file, so the file can use and override the names
    // they define.
    util::runPythonPlugins(m_module, QStringLiteral("python"));
    if (QFileInfo::exists(filePath))
        m_module.exec(PluginFile::read(filePath), filePath);
    m_commandTemplate = m_module.text(QStringLiteral("command_template"));

    const python::Object types = m_module.object(QStringLiteral("submission_types"));
    // The base pages share the dictionary with the types but are no type themselves. The keys are
    // sorted, so without a filter the alphabetically first type is chosen; value(0) of an empty
    // list gives an empty name.
    QStringList names = m_module.map(QStringLiteral("submission_types")).keys();
    names.removeAll(BASE_PAGES);
    QString chosen;
    if (nameFilter.isEmpty())
        chosen = names.value(0);
    else if (names.contains(nameFilter))
        chosen = nameFilter;
    if (chosen.isEmpty())
        return false;

    m_typeObject = python::lookup(types, chosen);
    m_typeName = chosen;
    setName(chosen);
    m_prototype = readName(m_typeObject, QStringLiteral("prototype")).toString();
    m_hasRange = readName(m_typeObject, QStringLiteral("has_range")).toBool();
    m_threadControl = readName(m_typeObject, QStringLiteral("thread_control")).toString();
    m_canPadFrames = readName(m_typeObject, QStringLiteral("can_pad_frames")).toBool();
    // Either flag allows splitting the range; buildPages may still withdraw this when the type has
    // no range.
    m_canBatch = readName(m_typeObject, QStringLiteral("can_batch")).toBool() ||
                 readName(m_typeObject, QStringLiteral("can_chunk")).toBool();
    m_submitType = readName(m_typeObject, QStringLiteral("type")).toString();
    const QString group = readName(m_typeObject, QStringLiteral("group")).toString();
    if (!group.isEmpty())
        setGroup(group);
    // Comes after setName because evaluateEnabled asks the manager by this plugin's name.
    updateEnabled();

    const python::Object callbacks = python::lookup(m_typeObject, QStringLiteral("callbacks"));
    // Each hook gets an entry, a null object if the file does not define it, so a hook must be
    // tested with isNull and not by the presence of its key.
    for (const auto& [fileName, storedName] : callbackNames()) {
        m_callbacks.insert(storedName, callbacks.isNull() ? python::Object()
                                                          : python::lookup(callbacks, fileName));
    }
    const python::Object install = m_callbacks.value(QStringLiteral("install"));
    if (!install.isNull())
        PluginManager::addInstallCallback(SUBMISSION_CONTEXT, m_typeName, install);

    // The first plugin to claim a type or a prototype keeps it; a later one with the same key does
    // not replace it.
    if (!byType().contains(m_submitType))
        byType().insert(m_submitType, m_typeName);
    if (!byPrototype().contains(m_prototype))
        byPrototype().insert(m_prototype, m_typeName);
    return true;
}

// Builds the pages once, on first use, and returns at once on later calls. The order matters: read
// the base pages, remove what the type does not support, read the type pages, apply overrides,
// load saved defaults, merge, and only then let the plugin's hook see the result.
void SubmissionPlugin::buildPages()
{
    if (m_pagesBuilt)
        return;
    const QVariantMap overrides = m_module.map(QStringLiteral("overrides"));
    const python::Object types = m_module.object(QStringLiteral("submission_types"));
    const python::Object baseObject =
        types.isNull() ? python::Object() : python::lookup(types, BASE_PAGES);
    QStringList typeNames = m_module.map(QStringLiteral("submission_types")).keys();
    typeNames.removeAll(BASE_PAGES);

    readPagedArguments(baseObject, m_basePages, m_filePath);
    if (m_basePages.hasPage(BASE_PAGES)) {
        ArgumentPage& basics = m_basePages.pageRef(BASE_PAGES);
        QStringList removed;
        // Without a range the four range fields go, and m_canBatch is cleared so that jobScript
        // does not ask for a size or mode. With a range but no batching, the range and its order
        // stay and only the size and mode go.
        if (!m_hasRange) {
            removed << QStringLiteral("Range") << QStringLiteral("Range Execution Mode")
                    << QStringLiteral("Range Execution Size")
                    << QStringLiteral("Range Execution Order");
            m_canBatch = false;
        } else if (!m_canBatch) {
            removed << QStringLiteral("Range Execution Size")
                    << QStringLiteral("Range Execution Mode");
        }
        if (!m_canPadFrames)
            removed << QStringLiteral("Frame Padding");
        // An empty thread_control or "false" removes both thread fields, "all" keeps both, and
        // another value keeps just the number of threads.
        if (m_threadControl.isEmpty() || m_threadControl == QLatin1String("false"))
            removed << QStringLiteral("Threads per instance")
                    << QStringLiteral("Instances use all cores");
        else if (m_threadControl != QLatin1String("all"))
            removed << QStringLiteral("Instances use all cores");
        for (const QString& name : removed)
            basics.removeArgument(name);
    } else if (!m_hasRange) {
        m_canBatch = false;
    }

    if (!typeNames.isEmpty()) {
        readPagedArguments(m_typeObject, m_typePages, m_filePath);
        // `overrides` maps a page name to a map of argument names and values. Pages or arguments
        // that do not exist, such as those removed above, are skipped without an error.
        for (auto page = overrides.cbegin(); page != overrides.cend(); ++page) {
            if (!m_basePages.hasPage(page.key()))
                continue;
            const QVariantMap values = page.value().toMap();
            for (auto value = values.cbegin(); value != values.cend(); ++value) {
                const std::shared_ptr<Argument> argument =
                    m_basePages.argument(page.key(), value.key());
                if (!argument)
                    continue;
                // Changing the default alone would leave the current value as it was; the reset
                // makes the override show in the form.
                argument->setDefaultValue(value.value());
                argument->resetToDefault();
            }
        }
        linkWatchLists(m_basePages, m_typePages);
    }
    // Runs after the overrides, so that defaults the user saved are applied on top of those from
    // the plugin file.
    m_basePages.loadSavedDefaults();
    m_typePages.loadSavedDefaults();
    m_allPages = PagedArgumentMap::merge({m_basePages, m_typePages});

    // The wrapper is owned by this plugin, while the module gets a plain pointer to it as `view`.
    // It has to be set before the hook below, whose code may use it.
    m_moduleView = std::make_unique<integration::SubmissionViewWrapper>(m_allPages, m_module, true);
    m_moduleView->setPlugin(this);
    m_module.setVariable(
        QStringLiteral("view"),
        QVariant::fromValue<integration::SubmissionViewWrapper*>(m_moduleView.get()));
    const python::Object postPreferences = m_callbacks.value(QStringLiteral("postPreferences"));
    if (!postPreferences.isNull())
        python::call(postPreferences);
    m_pagesBuilt = true;
}

// Creates the view on the first call and shows the same one again later, until it is destroyed. In
// modify mode the view gets no type pages, because modifyJobs handles the base pages only, and it
// runs as a modal dialog; otherwise the window opens and this call returns.
void SubmissionPlugin::run(const QVariant&)
{
    buildPages();
    if (!m_submissionView) {
        m_submissionView = new ui::SubmissionView(this, m_typeName, m_basePages,
                                                  m_modifyMode ? PagedArgumentMap() : m_typePages,
                                                  m_module, m_callbacks);
        QObject::connect(m_submissionView, &QObject::destroyed, this,
                         &SubmissionPlugin::onViewDestroyed);
    }
    m_submissionView->setWindowTitle(m_typeName);
    if (m_modifyMode) {
        m_submissionView->setModifyMode();
        m_submissionView->exec();
    } else {
        m_submissionView->show();
        m_submissionView->raise();
        m_submissionView->activateWindow();
    }
}

// Without centralized preferences a plugin is enabled regardless; with them the manager's entry
// for its name decides.
void SubmissionPlugin::evaluateEnabled()
{
    setEnabled(!config::InternalConfigManager::useCentralizedPreferences() ||
               PluginManager::isEnabled(MENU_TYPE, SUBMISSION_CONTEXT, name()));
}

// Builds a second plugin from the same file and carries over the values of the base pages as text,
// along with the loaded job. The values of the type pages are not carried over: the copy has them
// as buildPages left them.
std::shared_ptr<SubmissionPlugin> SubmissionPlugin::copy() const
{
    auto copied = std::make_shared<SubmissionPlugin>(m_filePath, QString());
    copied->buildPages();
    for (const QString& pageName : m_basePages.order) {
        const ArgumentPage page = m_basePages.page(pageName);
        for (const QString& name : page.order) {
            const std::shared_ptr<Argument> source = page.arguments.value(name);
            const std::shared_ptr<Argument> target =
                copied->m_basePages.pageRef(pageName).arguments.value(name);
            // Both plugins built their pages from the same file, so each argument should exist on
            // both sides; a gap is a programming error, not something to skip.
            exception::assertCondition(source && target, QStringLiteral(__FILE__), __LINE__,
                                       QStringLiteral("Attempting to copy an invalid argument"));
            target->setValueFromText(source->valueText(), true);
        }
    }
    copied->m_valuesLoaded = m_valuesLoaded;
    copied->m_loadedJob = m_loadedJob;
    return copied;
}

void SubmissionPlugin::setCommandTemplate(const QString& text)
{
    m_commandTemplate = text;
    emit commandLineChanged();
}

ui::SubmissionView* SubmissionPlugin::submissionView() const
{
    return m_submissionView;
}

// Clears the pointer when the view goes away, so the next `run` makes a new one.
void SubmissionPlugin::onViewDestroyed(QObject*)
{
    m_submissionView = nullptr;
}

// Returned by value: changing the result does not change the shared table.
QMap<QString, QString> SubmissionPlugin::pluginByType()
{
    return byType();
}

QMap<QString, QString> SubmissionPlugin::pluginByPrototype()
{
    return byPrototype();
}

// Writes the Python text that fills `job`; nothing runs here. Later lines win over earlier ones:
// fixed defaults first, then the arguments, then delayed start, timeouts and the agenda. On a
// problem it sets `error` and returns an empty text, so callers must test `error`.
QString SubmissionPlugin::jobScript(const QString& commandLine, QString* error)
{
    error->clear();
    QStringList lines;
    // Resubmitting edits the loaded job, which buildJobScript puts into the module before the
    // script runs. Otherwise the script makes an empty job.
    const bool resubmit = m_valuesLoaded && m_resubmitLoadedJob;
    if (resubmit) {
        for (const QString& key : farmSetKeys())
            lines << QStringLiteral("job.pop(%1, None)").arg(quoted(key));
    } else {
        lines << QStringLiteral("job = dict()") << QStringLiteral("job['package'] = dict()");
    }
    // Defaults for fields the form leaves empty. They are also written over a resubmitted job,
    // whose own values for these keys return only through the arguments.
    lines << padded(QStringLiteral("job['callbacks'] = []")) +
                 padded(QStringLiteral("job['cpus'] = '1'")) +
                 padded(QStringLiteral("job['max_cpus'] = '-1'")) +
                 padded(QStringLiteral("job['name'] = ''")) +
                 padded(QStringLiteral("job['priority'] = '9999'")) +
                 padded(QStringLiteral("job['prototype'] = ") + quoted(m_prototype)) +
                 padded(QStringLiteral("job['retrywork'] = '3'")) +
                 padded(QStringLiteral("job['retrywork_delay'] = '5'")) +
                 padded(QStringLiteral("job['package']['submitType'] = ") + quoted(m_submitType));
    // Both texts are filled in by one `arg` call, so a %2 inside the command line is not taken for
    // a marker. In the template, backslashes are escaped before double quotes; the other way
    // round, the backslashes added for the quotes would be escaped again.
    if (!commandLine.isEmpty()) {
        lines << QStringLiteral("job['package']['cmdline'] = %1     \n"
                                "job['package']['cmd_template'] = %2\n")
                     .arg(encodeCommandText(commandLine),
                          encodeCommandText(::util::escapeDoubleQuotes(
                              ::util::escapeBackslashes(m_commandTemplate))));
    }

    bool rangeExecution = false;
    for (const PagedArgumentMap* map : {&m_basePages, &m_typePages}) {
        for (const std::shared_ptr<Argument>& argument : map->arguments()) {
            if (!argument->hasDestination())
                continue;
            const QString value = argument->valueText();
            const QString destination = argument->destination();
            // The dictionary is created once, before the first destination below it. This precedes
            // the test for an empty value, so it is there even if all its fields are empty.
            if (destination.startsWith(QLatin1String("package.range_execution")) &&
                !rangeExecution) {
                rangeExecution = true;
                lines << QStringLiteral("job['package']['range_execution'] = dict()");
            }
            // An empty field writes nothing, so the default from above stays: with no value for
            // cpus the job keeps '1'.
            if (destination.isEmpty() || value.isEmpty())
                continue;
            const QString path = jobPythonPath(destination);
            if (path.isEmpty()) {
                *error = QStringLiteral("Argument '%1' has the destination '%2', which names "
                                        "more than three levels of the job.")
                             .arg(argument->name(), destination);
                return QString();
            }
            const QStringList parts = destination.split(QLatin1Char('.'), Qt::KeepEmptyParts);
            // A nested destination outside the package needs its first level to exist: env.PATH
            // first writes a line that creates job['env'] if it is missing. `package` is left out
            // because it is handled at the top of the script.
            if (parts.size() >= 2 && parts.first() != QLatin1String("package")) {
                const QString first = quoted(parts.first());
                lines << QStringLiteral("if %1 not in job:   \n    job[%1] = dict() \n").arg(first);
            }
            const JobValue encoded = encodeJobValue(argument->type(), value, argument->value(),
                                                    argument->convertPaths());
            // The encoder's error is the second half of a sentence that begins with the argument's
            // name.
            if (!encoded.error.isEmpty()) {
                *error = QStringLiteral("Argument '%1' %2").arg(argument->name(), encoded.error);
                return QString();
            }
            lines << path + QStringLiteral(" = ") + encoded.text;
        }
    }

    const std::shared_ptr<Argument> delay =
        m_basePages.argument(QStringLiteral("Delayed Start"), QStringLiteral("Delay"));
    const std::shared_ptr<Argument> startTime =
        m_basePages.argument(QStringLiteral("Delayed Start"), QStringLiteral("Start Time"));
    // Both fields must exist, since a plugin's base pages may lack them, and the delay must be
    // switched on.
    if (delay && startTime && delay->value().toBool()) {
        const QVariant value = startTime->value();
        QDateTime start = value.toDateTime();
        // The value may be held as text in the widget's own format, which the general conversion
        // to a date might not read.
        if (value.userType() == QMetaType::QString)
            start =
                QDateTime::fromString(value.toString(), ui::widget::DateTimeWidgetFactory::FORMAT);
        // Whole seconds: 1500 ms becomes 1. The script then subtracts the farm's epoch offset, and
        // the job starts as `blocked` until the time trigger runs unblock-self.
        const qint64 seconds = start.toMSecsSinceEpoch() / 1000;
        lines << QStringLiteral("start_time = %1").arg(seconds) + tabs(12) + QLatin1Char('\n') +
                     QStringLiteral("vorn_start_time = int(start_time) - vn.VN_TIME_EPOCH_OFFSET") +
                     tabs(1) + QLatin1Char('\n') + QStringLiteral("delay_cb = {") + tabs(13) +
                     QLatin1Char('\n') +
                     QStringLiteral("    'triggers': 'dummy-time-self-%d' % vorn_start_time,") +
                     tabs(2) + QLatin1Char('\n') + QStringLiteral("    'language': 'vorn',") +
                     tabs(10) + QLatin1Char('\n') +
                     QStringLiteral("    'code':     'unblock-self'") + tabs(9) +
                     QLatin1Char('\n') + QStringLiteral("}") + tabs(16) + QLatin1Char('\n') +
                     QStringLiteral("job['callbacks'].append(delay_cb)") + tabs(8) +
                     QLatin1Char('\n') + QStringLiteral("job['status'] = 'blocked'") + tabs(10) +
                     QLatin1Char('\n');
    }
    const PagedArgumentMap& base = m_basePages;
    const QString control = QStringLiteral("Advanced Job Control");
    // A timeout that is empty, not a number, zero or negative adds no callback. The block names no
    // duration; it only makes the timeout event fail the instance.
    if (const auto timeout = base.argument(control, QStringLiteral("Instance Timeout"));
        timeout && timeout->value().toInt() > 0)
        lines << timeoutBlock(QStringLiteral("subjob")).arg(QStringLiteral("subjob"));
    // The same for a single agenda item: the trigger is timeout-work-self-* and the code
    // fail-work-self.
    if (const auto timeout = base.argument(control, QStringLiteral("Agenda (Frame) Timeout"));
        timeout && timeout->value().toInt() > 0)
        lines << timeoutBlock(QStringLiteral("work")).arg(QStringLiteral("work"));

    if (m_hasRange) {
        const QString range = base.valueText(BASE_PAGES, QStringLiteral("Range"));
        const QString order = base.valueText(BASE_PAGES, QStringLiteral("Range Execution Order"));
        const QString binarySort = order == QLatin1String("Binary Sort") ? QStringLiteral("True")
                                                                         : QStringLiteral("False");
        QString mode;
        QString size;
        // Without batching both texts stay empty, which leads to genframes below, one agenda item
        // per frame.
        if (m_canBatch) {
            size = base.valueText(BASE_PAGES, QStringLiteral("Range Execution Size"));
            mode = base.valueText(BASE_PAGES, QStringLiteral("Range Execution Mode"));
        }
        // The job's own range, which the farm keeps and the panes show.
        lines << QStringLiteral("job['range'] = %1").arg(quoted(range));
        // A whole number goes into the script bare, so 5 stays 5; other text becomes a Python
        // string literal, so that it cannot break the syntax of the line.
        static const QRegularExpression integer(QStringLiteral("^-?[0-9]+$"));
        const QString sizeText = integer.match(size).hasMatch() ? size : python::literal(size);
        // Batch with size 5 and range 1-100 gives vn.genchunks(5, '1-100', binarySort=False): the
        // size is the length of a chunk. With Partitions it is passed to genpartitions instead.
        if (mode == QLatin1String("Batch") || mode == QLatin1String("Partitions")) {
            lines << QStringLiteral("job['agenda'] = vn.%1(%2, %3, binarySort=%4)")
                         .arg(mode == QLatin1String("Batch") ? QStringLiteral("genchunks")
                                                             : QStringLiteral("genpartitions"),
                              sizeText, quoted(range), binarySort);
        } else {
            lines << QStringLiteral("job['agenda'] = vn.genframes(%1, binarySort=%2)")
                         .arg(quoted(range), binarySort);
        }
        // Descending order is made by reversing the finished list, so this line has to follow the
        // one that creates the agenda.
        if (order.compare(QLatin1String("descending"), Qt::CaseInsensitive) == 0)
            lines << QStringLiteral("job['agenda'].reverse()");
    }
    return lines.join(QLatin1Char('\n'));
}

// Checks the form from cheap to costly: required fields, the form of the range, its size, then the
// script itself. True means that the module's `job` is ready for submitJob. On false the user has
// been told why, and m_lastScriptError holds the reason, except for missing required fields, which
// leave it empty.
bool SubmissionPlugin::buildJobScript(const QString& commandLine)
{
    m_lastScriptError.clear();
    if (!checkRequiredArguments(m_submissionView, {m_basePages, m_typePages}))
        return false;
    if (m_hasRange) {
        // The farm's own parser would fail inside the script, naming neither field nor page.
        const QString range = m_basePages.valueText(BASE_PAGES, QStringLiteral("Range"));
        // The form of the range is tested before its size, so the bound is only worked out for a
        // text that is a range.
        if (!isFrameRange(range)) {
            m_lastScriptError =
                QStringLiteral("Argument 'Range' in page '%1' is not a frame range: '%2'")
                    .arg(BASE_PAGES, range);
            ui::util::information(
                m_submissionView, QStringLiteral("Invalid frame range"),
                m_lastScriptError +
                    QStringLiteral("\n\nA range lists frames (N), runs (A-B) and stepped runs "
                                   "(A-BxS) separated by commas, such as 1-100 or "
                                   "1-10,20,30-40x2."));
            return false;
        }
        // The script lists every frame in this process: a mistyped range would take it down.
        const QString tooLarge = frameBoundProblem(BASE_PAGES, range);
        if (!tooLarge.isEmpty()) {
            m_lastScriptError = tooLarge;
            ui::util::information(
                m_submissionView, QStringLiteral("Frame range too large"),
                m_lastScriptError +
                    QStringLiteral("\n\nA job holds at most %1 frames; submit a larger range "
                                   "as several jobs.")
                        .arg(kMaxJobFrames));
            return false;
        }
    }
    QString error;
    const QString script = jobScript(commandLine, &error);
    if (!error.isEmpty()) {
        m_lastScriptError = error;
        logging::LogManager::log(LOG_LEVEL_WARNING, error, SOURCE, __LINE__);
        ui::util::warning(m_submissionView, SCRIPT_ERROR_TITLE,
                          QStringLiteral("The job cannot be built:\n\n%1").arg(error));
        return false;
    }
    // A script that fails half-way must not leave an older job behind.
    m_module.setVariable(QStringLiteral("job"), QVariant());
    // The loaded job is put back after the clearing above, because the script for a resubmission
    // edits an existing `job`.
    if (m_valuesLoaded && m_resubmitLoadedJob)
        m_module.setVariable(QStringLiteral("job"), m_loadedJob);
    m_lastScriptError = runScript(m_module, script);
    if (m_lastScriptError.isEmpty())
        return true;
    // Nothing half-built stays behind for a caller to submit.
    m_module.setVariable(QStringLiteral("job"), QVariant());
    logging::LogManager::log(
        LOG_LEVEL_WARNING,
        QStringLiteral("Job script of %1 failed: %2").arg(m_typeName, m_lastScriptError), SOURCE,
        __LINE__);
    ui::util::warning(m_submissionView, SCRIPT_ERROR_TITLE,
                      QStringLiteral("The job script failed:\n\n%1").arg(m_lastScriptError));
    return false;
}

// Expects buildJobScript to have left `job` in the module. The script resets its result variables
// first, so an earlier submission cannot show through. The ids are collected in a second `try`,
// after success is settled: a reply that cannot be walked leaves the list empty but does not turn
// a sent job into a failure.
bool SubmissionPlugin::submitJob()
{
    exception::assertCondition(!m_modifyMode, SOURCE, __LINE__,
                               QStringLiteral("Modify via submit() no longer supported"));
    // A job that fails to clean is never sent: the farm gets only what cleanJob returned.
    const bool ran = m_module.exec(
        QStringLiteral("response = ''\n"
                       "result = []\n"
                       "success = False\n"
                       "unconfirmed = False\n"
                       "_vn_ids = []\n"
                       "try:\n"
                       "    if not isinstance(job, dict):\n"
                       "        raise ValueError('there is no job to submit')\n"
                       "    job = cleanJob(job)\n"
                       "    result = vn.submit(job)\n"
                       "    success = True\n"
                       "except Exception as e:\n"
                       "    response = str(e) or type(e).__name__\n"
                       "    unconfirmed = type(e).__name__ == 'VnNoAnswer'\n"
                       "if success:\n"
                       "    try:\n"
                       "        for _vn_item in result:\n"
                       "            if isinstance(_vn_item, dict) and 'id' in _vn_item:\n"
                       "                _vn_ids.append(str(_vn_item['id']))\n"
                       "            elif isinstance(_vn_item, list) and _vn_item:\n"
                       "                _vn_ids.append(str(_vn_item[0]))\n"
                       "    except TypeError:\n"
                       "        pass\n"),
        QStringLiteral("<submit>"));
    // If the script did not run at all, its variables are not consulted and a general text stands
    // in for the response.
    if (!ran || !m_module.boolean(QStringLiteral("success"))) {
        const QString response =
            ran ? m_module.text(QStringLiteral("response")) : QStringLiteral("Python error");
        // Sent but not answered: the farm may hold the job, so this is not called a failure.
        if (ran && m_module.boolean(QStringLiteral("unconfirmed"))) {
            logging::LogManager::log(
                LOG_LEVEL_WARNING,
                QStringLiteral("Submission of %1 not confirmed: %2").arg(m_typeName, response),
                SOURCE, __LINE__);
            ui::util::warning(m_submissionView, QStringLiteral("Job submission not confirmed"),
                              QStringLiteral("The job was sent, but the supervisor did not "
                                             "answer, so it may be on the farm: look for it in "
                                             "the job list before submitting again."));
            return false;
        }
        logging::LogManager::log(
            LOG_LEVEL_WARNING,
            QStringLiteral("Submission of %1 failed: %2").arg(m_typeName, response), SOURCE,
            __LINE__);
        ui::util::warning(m_submissionView, QStringLiteral("Job submission failed"),
                          QStringLiteral("Submission failed with error '%1'.").arg(response));
        return false;
    }
    // Ids come as text from dictionaries with an `id` or from the first item of lists. With 12 and
    // 13 the message reads "Submitted jobs: 12, 13"; with none it still confirms the submission.
    const QStringList ids = m_module.stringList(QStringLiteral("_vn_ids"));
    const QString word = QStringLiteral("Submitted");
    QString text;
    if (ids.isEmpty())
        text = QStringLiteral("%1 job:").arg(word);
    else if (ids.size() == 1)
        text = QStringLiteral("%1 job: %2").arg(word, ids.first());
    else
        text = QStringLiteral("%1 jobs: %2").arg(word, ids.join(QStringLiteral(", ")));
    ui::util::information(m_submissionView, QStringLiteral("Job(s) %1").arg(word.toLower()), text);
    return true;
}

// Remembers the base pages' values by argument name. It has to be called once the form holds the
// jobs' values and before the user edits them, since modifyJobs takes each difference from this
// record for a change.
void SubmissionPlugin::recordModifyBaseline()
{
    m_modifyBaseline.clear();
    for (const std::shared_ptr<Argument>& argument : m_basePages.arguments())
        m_modifyBaseline.insert(argument->name(), argument->valueText());
}

// Sends one request that covers all the chosen jobs and the changed fields, then compares the ids
// the farm returns with those asked for.
void SubmissionPlugin::modifyJobs()
{
    VnModifyCommand command;
    QList<int> requested;
    for (const QString& text : qAsConst(m_modifyJobIds)) {
        bool ok = false;
        const int id = text.toInt(&ok, 10);
        // Text that is no number, zero, a negative number and a repeated id are dropped, so each
        // job is asked for once.
        if (ok && id > 0 && !requested.contains(id)) {
            requested << id;
            command.jobIdList().append(new VnJobId(id));
        }
    }
    if (requested.isEmpty())
        return;
    const QMap<QString, JobField>& table = jobFieldTable();
    VnJob job;
    for (const std::shared_ptr<Argument>& argument : m_basePages.arguments()) {
        const auto row = table.constFind(argument->name());
        // Each argument of the base pages needs a row in the table, changed or not. One added to
        // those pages without a row stops here, even if the user did not touch it.
        exception::assertCondition(
            row != table.constEnd(), SOURCE, __LINE__,
            QStringLiteral("Attempting to modify an invalid argument (%1)").arg(argument->name()));
        // Only what the user changed: the other fields keep each job's own values.
        const auto loaded = m_modifyBaseline.constFind(argument->name());
        // An argument missing from the baseline counts as changed and is sent.
        if (loaded != m_modifyBaseline.constEnd() && *loaded == argument->valueText())
            continue;
        // A change takes two steps: the field list says which fields count, and the setter puts
        // the new value into the job sent along. One without the other would lose the change or
        // send a value nobody entered.
        command.fieldList().append(new VnField(row->fieldName));
        row->setter(job, argument->value());
    }
    if (command.fieldList().isEmpty())
        return;
    command.setJob(job);
    VnJobIdList modified;
    bool sent = false;
    {
        // The farm may take seconds over a long job: the window answers meanwhile.
        ui::util::LongOperation operation(m_submissionView, QStringLiteral("Modifying the job..."));
        // The inner block ends the operation before a message box opens. `sent` and `modified` are
        // filled through references and are read only after runTask has returned.
        operation.runTask([&] { sent = vn_modify_jobs(command, modified); });
    }
    if (!sent) {
        logging::LogManager::log(LOG_LEVEL_WARNING,
                                 QStringLiteral("Modify request for %1 failed")
                                     .arg(m_modifyJobIds.join(QLatin1Char(' '))),
                                 SOURCE, __LINE__);
        ui::util::warning(m_submissionView, QStringLiteral("Job modification failed"),
                          QStringLiteral("Could not modify the selected jobs"));
        return;
    }
    // What remains are the jobs the farm did not confirm: asked for 5, 6 and 7 with 5 and 7
    // returned, the message names 6.
    for (int i = 0; i < modified.count(); ++i)
        requested.removeAll(modified.at(i)->id());
    if (requested.isEmpty())
        return;
    QStringList missing;
    for (const int id : qAsConst(requested))
        missing << QString::number(id);
    const QString list = missing.join(QStringLiteral(", "));
    logging::LogManager::log(LOG_LEVEL_WARNING,
                             QStringLiteral("The farm did not modify jobs %1").arg(list), SOURCE,
                             __LINE__);
    ui::util::warning(
        m_submissionView, QStringLiteral("Job modification failed"),
        QStringLiteral("Could not modify the selected jobs\n\nNot modified: %1").arg(list));
}

// Collects the missing required fields of all pages before it speaks, so the user sees them in one
// message. A field counts as missing when its text is empty.
bool SubmissionPlugin::checkRequiredArguments(QWidget* parent, const QList<PagedArgumentMap>& maps)
{
    QStringList missing;
    for (const PagedArgumentMap& map : maps) {
        for (const std::shared_ptr<Argument>& argument : map.arguments()) {
            if (argument->isRequired() && argument->valueText().isEmpty())
                missing << QStringLiteral("'%1'").arg(argument->name());
        }
    }
    if (missing.isEmpty())
        return true;
    QString first;
    QString second;
    if (missing.size() == 1) {
        first = QStringLiteral("Argument %1 is required for submission but is not currently set.")
                    .arg(missing.first());
        second = QStringLiteral("\n\nYou must provide a value for this field in order to submit.");
    } else {
        // The last name is taken off to be joined differently: three fields read 'A', 'B' & 'C'.
        const QString last = missing.takeLast();
        first =
            QStringLiteral("Arguments %1 are required for submission but are not currently set.\n")
                .arg(missing.join(QStringLiteral(", ")) + QStringLiteral(" & ") + last);
        second = QStringLiteral("\n\nYou must provide values for these fields in order to submit.");
    }
    ui::util::information(parent, first, first + second);
    return false;
}

// Called when the interpreter is about to end, and drops the Python references held here. `view`
// is cleared while the module is still at hand, so that Python keeps no pointer to the wrapper
// this plugin owns. Afterwards m_module is null, and nothing that needs it may be called.
void SubmissionPlugin::releasePythonObjects()
{
    m_callbacks.clear();
    m_typeObject.reset();
    if (!m_module.isNull())
        m_module.setVariable(QStringLiteral("view"), QVariant());
    m_module = python::Module();
}

} // namespace plugin::pack
