// What a submission plugin does with jobs from outside the form: finding the plugin of a farm
// job and loading its values, and the command line's submit options.

#include "plugin/pack/SubmissionPlugin.h"

#include "plugin/Argument.h"
#include "plugin/pack/FrameRange.h"
#include "plugin/PluginManager.h"
#include "plugin/PluginHost.h"
#include "ui/util/LongOperation.h"
#include "ui/util/ModalDialogs.h"

#include "config/InternalConfigManager.h"
#include "logging/LogManager.h"
#include "python/Module.h"
#include "util/Assert.h"
#include "util/Constants.h"
#include "util/PythonModules.h"
#include "util/RegularFile.h"
#include "util/StringConversion.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMainWindow>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <unistd.h>

namespace plugin::pack {

namespace {

const QString SOURCE = QStringLiteral("vornui/src/L3/plugin/pack/submissionJobs");
const QString SUBMISSION_CONTEXT = QStringLiteral("submission");
const QString MENU_TYPE = QStringLiteral("menu");
const QString PACKAGE_PREFIX = QStringLiteral("package.");
const QString BASE_PAGES = QStringLiteral("Vorn Basics");

// One wording serves both counts: that of a converted job and that of a JSON array not yet
// converted.
QString agendaProblem(qint64 items)
{
    return QStringLiteral("The job's agenda has %1 items, more than %2")
        .arg(QString::number(items), QString::number(kMaxJobFrames));
}

// A job from outside may name more frames than a job may hold: refused as it is read, before
// the form or the farm's module lists them.
QString jobBoundProblem(const QVariantMap& job)
{
    // A range may stand in the job itself or in its package, so both places are checked. A missing
    // key gives an empty text, and a package that is not a map gives an empty map, so no presence
    // test is needed here.
    const QVariant ranges[] = {job.value(QStringLiteral("range")),
                               job.value(QStringLiteral("package")).toMap().value(
                                   QStringLiteral("range"))};
    for (const QVariant& range : ranges) {
        const QString problem = frameBoundProblem(BASE_PAGES, range.toString());
        if (!problem.isEmpty())
            return problem;
    }
    // An agenda that is absent or not a list counts as 0 items. The limit is inclusive: exactly
    // kMaxJobFrames items pass, one more is refused.
    const qint64 items = job.value(QStringLiteral("agenda")).toList().size();
    return items > kMaxJobFrames ? agendaProblem(items) : QString();
}

// Runs `script` in a scratch module with `values`; the script leaves `job` or `_vn_error`.
QVariantMap readJob(const QString& script, const QVariantMap& values, QString* error)
{
    // Each call gets its own module, which keeps the script's names, `job` among them, out of the
    // main module and the plugins' modules.
    const python::Module scratch = python::Module::create();
    // Set to empty first, so that a script which ends without an error reads as a success.
    scratch.setVariable(QStringLiteral("_vn_error"), QString());
    const bool ran = scratch.exec(script, QStringLiteral("<submitted job>"), values);
    *error = ran ? scratch.text(QStringLiteral("_vn_error")) : QStringLiteral("Python error");
    if (!error->isEmpty())
        return {};
    // A small file can still describe a huge job: the conversion's limits end it with a reason.
    const QVariant job = scratch.object(QStringLiteral("job")).toVariant(error);
    // The bounds are checked only when the conversion succeeded, so its reason is not overwritten.
    // On a problem the caller gets an empty map and the text in `error`, never a partial job.
    if (error->isEmpty())
        *error = jobBoundProblem(job.toMap());
    return error->isEmpty() ? job.toMap() : QVariantMap();
}

// Job files come from anyone: only a regular file, never waiting on it (a FIFO would block the
// window for good), and never more than a job can need.
constexpr qint64 MAX_JOB_FILE_BYTES = qint64(64) << 20;

// Returns true only when the end of the file was reached within the limit. On false, `contents`
// may hold the first part of the file, which the callers drop.
bool readJobFile(const QString& path, QByteArray* contents, QString* error)
{
    qint64 size = 0;
    const int fd = util::openRegularFile(path, &size, error);
    if (fd < 0)
        return false;
    // Stays false in each failing branch, so that they can all fall through to the one close
    // below.
    bool ok = false;
    if (size > MAX_JOB_FILE_BYTES) {
        *error = QStringLiteral("%1 is larger than 64 MiB").arg(path);
    } else {
        // The sizes that get here are at most 64 << 20 = 67108864 bytes, which fits the int that
        // reserve takes.
        contents->reserve(int(size));
        char block[65536];
        for (;;) {
            const ssize_t got = ::read(fd, block, sizeof block);
            // A signal that interrupts the read is no failure: the same block is asked for again.
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0) {
                *error = QStringLiteral("%1 cannot be read: %2")
                             .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
                break;
            }
            // Zero bytes mean the end of the file, the one way out of the loop that counts as
            // success.
            if (got == 0) {
                ok = true;
                break;
            }
            // It may have grown since fstat.
            if (contents->size() + got > MAX_JOB_FILE_BYTES) {
                *error = QStringLiteral("%1 is larger than 64 MiB").arg(path);
                break;
            }
            // The limit is tested before the append, so the buffer never grows past it, not even
            // by part of a block.
            contents->append(block, int(got));
        }
    }
    ::close(fd);
    return ok;
}

// An agenda is counted before it is converted: converting a long one is what costs.
const QString CHECK_DICT =
    QStringLiteral("    if not isinstance(_vn_value, dict):\n"
                   "        raise ValueError('the job is not a dictionary')\n"
                   "    _vn_agenda = _vn_value.get('agenda')\n"
                   "    if isinstance(_vn_agenda, (list, tuple)) and len(_vn_agenda) > %1:\n"
                   "        raise ValueError(\"The job's agenda has %d items, more than %1\"\n"
                   "                         % len(_vn_agenda))\n"
                   "    globals()['job'] = _vn_value\n"
                   "except Exception as e:\n"
                   "    globals()['_vn_error'] = str(e) or type(e).__name__\n")
        .arg(kMaxJobFrames);

// Gives null for an empty name, a name missing from the submission menu and a plugin of another
// class, so callers need a single test. The pointer is the registered plugin itself, not a copy:
// values loaded into it stay there.
std::shared_ptr<SubmissionPlugin> registeredPlugin(const QString& name)
{
    if (name.isEmpty())
        return nullptr;
    // The table is keyed by the plugins' names.
    return std::dynamic_pointer_cast<SubmissionPlugin>(
        PluginManager::getPlugins(MENU_TYPE, SUBMISSION_CONTEXT).value(name));
}

} // namespace

// The script opens the `try:` that CHECK_DICT continues, which is why that text starts indented
// and brings the `except`. The job text goes in as the variable `_vn_text` and is not pasted into
// the script, so its quotes and line breaks need no escaping. The text [1, 2] parses but ends with
// 'the job is not a dictionary'.
QVariantMap SubmissionPlugin::literalJob(const QString& text, QString* error)
{
    // The text is data: literal_eval reads literals only and never calls anything.
    return readJob(QStringLiteral("import ast as _vn_ast\n"
                                  "try:\n"
                                  "    _vn_value = _vn_ast.literal_eval(_vn_text)\n") +
                       CHECK_DICT,
                   {{QStringLiteral("_vn_text"), text}}, error);
}

// The file is read whole before Python sees it, so the size limit and the regular-file rule hold
// here too. Dictionaries, lists, texts and numbers need no global and load; a pickled class
// instance reaches find_class, and the error names its module and class.
QVariantMap SubmissionPlugin::pickledJob(const QString& path, QString* error)
{
    QByteArray contents;
    if (!readJobFile(path, &contents, error))
        return {};
    // A pickle can name any callable; refusing every global leaves plain data only.
    return readJob(
        QStringLiteral("import io as _vn_io, pickle as _vn_pickle\n"
                       "class _VnPlainUnpickler(_vn_pickle.Unpickler):\n"
                       "    def find_class(self, module, name):\n"
                       "        raise _vn_pickle.UnpicklingError(\n"
                       "            'refused %s.%s: only plain data is read' % (module, name))\n"
                       "try:\n"
                       "    _vn_value = _VnPlainUnpickler(_vn_io.BytesIO(_vn_data)).load()\n") +
            CHECK_DICT,
        {{QStringLiteral("_vn_data"), contents}}, error);
}

// Reads the job without Python, so readJob's limits are applied here by hand in two steps: the
// agenda before the conversion, the ranges after it.
QVariantMap SubmissionPlugin::jsonJob(const QString& path, QString* error)
{
    QByteArray contents;
    if (!readJobFile(path, &contents, error))
        return {};
    const QJsonObject object = QJsonDocument::fromJson(contents).object();
    // Counted on the JSON array, before toVariantMap turns each item into a variant.
    const qint64 items = object.value(QStringLiteral("agenda")).toArray().size();
    if (items > kMaxJobFrames) {
        *error = agendaProblem(items);
        return {};
    }
    const QVariantMap job = object.toVariantMap();
    *error = jobBoundProblem(job);
    return error->isEmpty() ? job : QVariantMap();
}

// Returns the name of the plugin a job belongs to, or an empty text. The first key present
// decides: simpleCmdType already is a plugin name, submitType is looked up in the table by type,
// and the prototype comes last. A package with an unknown submitType therefore gives an empty name
// even if the job's prototype would match.
QString SubmissionPlugin::submissionTypeOfJob(const QVariantMap& job)
{
    const QVariantMap package = job.value(QStringLiteral("package")).toMap();
    if (job.contains(QStringLiteral("package"))) {
        if (package.contains(QStringLiteral("simpleCmdType")))
            return package.value(QStringLiteral("simpleCmdType")).toString();
        if (package.contains(QStringLiteral("submitType")))
            return pluginByType().value(package.value(QStringLiteral("submitType")).toString());
    }
    if (job.contains(QStringLiteral("prototype")))
        return pluginByPrototype().value(job.value(QStringLiteral("prototype")).toString());
    return QString();
}

// Fetches the job through the main Python module, chooses the plugin by the job's own keys and
// loads the values into it. Null means that no job came back, or that no plugin matches and
// `withFallback` is false.
std::shared_ptr<SubmissionPlugin> SubmissionPlugin::findPluginForJob(unsigned int jobId,
                                                                     bool withFallback)
{
    const python::Module main = ::util::mainPythonModule();
    PluginHost* host = PluginManager::mainWindow();
    // A long job takes the farm a while to describe: the window answers meanwhile.
    const ui::util::LongOperation operation(
        host ? host->pluginWindow() : nullptr,
        QStringLiteral("Asking the supervisor about job %1...").arg(jobId));
    // Emptied first: if the request fails, `job` reads as an empty list and not as the answer to
    // an earlier call.
    main.setVariable(QStringLiteral("job"), QVariantList());
    main.exec(QStringLiteral("job = vn.jobinfo(id=%1)").arg(jobId), QStringLiteral("<resubmit>"));
    const QVariantList jobs = main.variable(QStringLiteral("job")).toList();
    if (jobs.isEmpty())
        return nullptr;
    const QVariantMap job = jobs.first().toMap();
    std::shared_ptr<SubmissionPlugin> plugin = registeredPlugin(submissionTypeOfJob(job));
    // The fallback is a fresh object outside the manager's table, so the returned pointer is what
    // keeps it alive.
    if (!plugin && withFallback)
        plugin = std::make_shared<SubmissionPlugin>(QStringLiteral("None"), QString());
    if (plugin)
        plugin->loadJob(job);
    return plugin;
}

// Matches the destinations of the arguments to the job's keys. It also sets m_valuesLoaded and
// m_loadedJob, from which buildJobScript starts when the loaded job is to be resubmitted.
void SubmissionPlugin::loadJob(const QVariantMap& job)
{
    // Pages are built on first need; without this call there might be no arguments to fill.
    buildPages();
    m_valuesLoaded = true;
    m_loadedJob = job;
    QMap<QString, std::shared_ptr<Argument>> jobArguments;
    QMap<QString, std::shared_ptr<Argument>> packageArguments;
    // The type pages come second: when two arguments share a destination, the later insert
    // replaces the earlier one, and it alone receives the value.
    for (const PagedArgumentMap* pages : {&m_basePages, &m_typePages}) {
        for (const std::shared_ptr<Argument>& argument : pages->arguments()) {
            exception::assertCondition(argument != nullptr, SOURCE, __LINE__,
                                       QStringLiteral("Attempting to load invalid argument"));
            if (!argument->setOnResubmit())
                continue;
            const QString destination = argument->destination();
            // The destination package.cmdline is filed as cmdline among the package arguments, and
            // cpus as cpus among the job's, so the keys match those of the dictionary each map is
            // applied to.
            if (destination.startsWith(PACKAGE_PREFIX))
                packageArguments.insert(QString(destination).remove(PACKAGE_PREFIX), argument);
            else if (!destination.isEmpty())
                jobArguments.insert(destination, argument);
        }
    }
    applyJobParameters(job, jobArguments);
    if (job.contains(QStringLiteral("package")))
        applyJobParameters(job.value(QStringLiteral("package")).toMap(), packageArguments);
}

// Walks the job's keys, not the arguments: a key without an argument is passed over, and an
// argument whose key is missing keeps the value it had.
void SubmissionPlugin::applyJobParameters(const QVariantMap& parameters,
                                          const QMap<QString, std::shared_ptr<Argument>>& arguments)
{
    // Unwraps a path written as a conversion call: VN_CONVERT_PATH("/a/b") becomes /a/b. The dot
    // also matches line breaks, so a value of several lines is unwrapped whole.
    static const QRegularExpression convertedPath(
        QStringLiteral("^\\s*VN_CONVERT_PATH\\(\"(.*)\"\\)\\s*$"),
        QRegularExpression::DotMatchesEverythingOption);
    for (auto it = parameters.cbegin(); it != parameters.cend(); ++it) {
        const std::shared_ptr<Argument> argument = arguments.value(it.key());
        if (!argument)
            continue;
        if (!it.value().isValid()) {
            logging::LogManager::log(LOG_LEVEL_WARNING,
                                     QStringLiteral("Job parameter %1 is invalid").arg(it.key()),
                                     SOURCE, __LINE__);
            continue;
        }
        // A job read from JSON holds its whole numbers as 64-bit integers.
        const int type = it.value().userType();
        QString text = type == QMetaType::LongLong || type == QMetaType::ULongLong
                           ? it.value().toString()
                           : ::util::variantToString(it.value());
        const QRegularExpressionMatch match = convertedPath.match(text);
        if (match.hasMatch())
            text = match.captured(1);
        argument->setValueFromText(text, true);
    }
}

bool SubmissionPlugin::openSubmissionForJob(const QVariantMap& job)
{
    return openSubmissionForJob(job, submissionTypeOfJob(job));
}

// Returns false only when no registered plugin has this name. The values are loaded before `run`,
// so the form has them when it opens.
bool SubmissionPlugin::openSubmissionForJob(const QVariantMap& job, const QString& name)
{
    const std::shared_ptr<SubmissionPlugin> plugin = registeredPlugin(name);
    if (!plugin)
        return false;
    plugin->loadJob(job);
    // With resubmission off, jobScript starts from an empty dictionary, so keys of the outside job
    // that match no argument do not reach the new job.
    plugin->setResubmitLoadedJob(false);
    plugin->run(QVariant());
    return true;
}

// Opens the form the submit options ask for and returns true once that is done. Otherwise it logs
// the reason, if there is one, then logs and shows the list of plugins.
bool SubmissionPlugin::submitFromCommandLine()
{
    using config::InternalConfigManager;
    const QStringList names = PluginManager::getPluginNames(MENU_TYPE, SUBMISSION_CONTEXT);
    // One job is read: the first of these given. A further one is named as left unread.
    struct JobOption
    {
        QString option;
        QString value;
        // The readers share this signature, so the code below need not know whether the option's
        // value is the job's text or a path.
        QVariantMap (*read)(const QString&, QString*);
    };
    const JobOption jobOptions[] = {
        {QStringLiteral("--submitDict"), InternalConfigManager::submitDict(), &literalJob},
        {QStringLiteral("--submitPkl"), InternalConfigManager::submitPkl(), &pickledJob},
        {QStringLiteral("--submitJSON"), InternalConfigManager::submitJSON(), &jsonJob}};
    const JobOption* given = nullptr;
    for (const JobOption& option : jobOptions) {
        if (option.value.isEmpty())
            continue;
        if (!given)
            given = &option;
        else
            logging::LogManager::log(LOG_LEVEL_WARNING,
                                     QStringLiteral("%1 is not read: the job comes from %2")
                                         .arg(option.option, given->option),
                                     SOURCE, __LINE__);
    }
    const QString jobtype = InternalConfigManager::submitJobtype();
    bool opened = false;
    QString error;
    QString problem;
    // A name the plugins do not know fails: the list below says what there is.
    if (jobtype.isEmpty() || names.contains(jobtype)) {
        // Without a job the type alone decides which form opens; with neither, nothing opens and
        // the list below is shown.
        if (!given) {
            opened = !jobtype.isEmpty();
            if (opened)
                PluginManager::runPlugin(MENU_TYPE, SUBMISSION_CONTEXT, jobtype);
        } else if (const QVariantMap job = given->read(given->value, &error); error.isEmpty()) {
            // A named plugin takes the job, unless the job names another one.
            const QString jobsType = submissionTypeOfJob(job);
            // A job of plugin A given with job type B opens nothing. If the job names no plugin, B
            // takes it; if no type is given, A does.
            if (!jobtype.isEmpty() && !jobsType.isEmpty() && jobsType != jobtype)
                problem =
                    QStringLiteral("The submitted job is one of the plugin \"%1\", not \"%2\"")
                        .arg(jobsType, jobtype);
            else
                opened = openSubmissionForJob(job, jobtype.isEmpty() ? jobsType : jobtype);
        }
    }
    if (opened)
        return true;
    if (!error.isEmpty())
        problem = QStringLiteral("The submitted job was not read: %1").arg(error);
    if (!problem.isEmpty())
        logging::LogManager::log(LOG_LEVEL_ERROR, problem, SOURCE, __LINE__);
    // Lists each plugin in quotes on its own line. The particular reason was logged just above;
    // the dialog carries this list.
    const QString message = QStringLiteral("Unable to load submission plugin.\n"
                                           "       Available submission plugins:\n\t\"%1\"")
                                .arg(names.join(QStringLiteral("\"\n\t\"")));
    logging::LogManager::log(LOG_LEVEL_ERROR, message, SOURCE, __LINE__);
    ui::util::MessageRequest request;
    request.icon = QMessageBox::Critical;
    request.title = QStringLiteral("Unable to submit");
    request.text = message;
    ui::util::showMessage(request);
    return false;
}

} // namespace plugin::pack
