/*
 * Keeps the settings that must exist before and beside the preferences: the parsed command line, a
 * few named values, the fonts, the supervisor address, and the decision between central and local
 * preferences. Public access is mostly static and goes through the one object behind instance().
 * The supervisor is asked on the first query for the preference source; later changes of that
 * source, such as a lost central connection, make ConfigManager reload. The local store is opened
 * by settings(), whose choice of file depends on the command line, so processArguments() has to
 * run before it.
 */
#include "config/InternalConfigManager.h"

#include "config/ConfigDefinitions.h"
#include "config/ConfigManager.h"
#include "config/ICentralStore.h"
#include "config/IConfig.h"
#include "config/JsonSettingsFormat.h"
#include "config/SupervisorQuestion.h"
#include "logging/LogManager.h"
#include "logging/TimedTasks.h"
#include "util/Assert.h"
#include "util/Constants.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QList>
#include <QMessageBox>
#include <QStandardPaths>

#include <optional>

namespace config {

namespace {

// These names are also the keys for looking options up in the parser. They must stay above
// kPathOptions, which copies three of them while the file's constants are initialised in order of
// definition.
const QString kSubmitJobtypeOption = QStringLiteral("submitJobtype");
const QString kSubmitDictOption = QStringLiteral("submitDict");
const QString kSubmitPklOption = QStringLiteral("submitPkl");
const QString kSubmitJSONOption = QStringLiteral("submitJSON");
const QString kNoStateOption = QStringLiteral("nostate");
const QString kConfigOption = QStringLiteral("config");

// Options whose values name files; they are made absolute when parsed.
const QStringList kPathOptions = {kConfigOption, kSubmitPklOption, kSubmitJSONOption};

// One row of the option table. The constructor turns each row into a parser option, so a new
// option needs a row here.
struct CommandLineOptionText
{
    QString longName;
    QString shortName;
    QString helpText;
    QString valueName; // empty: a switch
};

const QList<CommandLineOptionText>& commandLineOptions()
{
    static const QString dictionaryHelp =
        QStringLiteral("Open the submit dialog pre-filled with data from a Python dictionary.");
    static const QList<CommandLineOptionText> options = {
        {kSubmitJobtypeOption, QStringLiteral("j"), dictionaryHelp,
         QStringLiteral("submitJobtype")},
        {kSubmitDictOption, QStringLiteral("d"), dictionaryHelp,
         QStringLiteral("submitDictionary")},
        {kSubmitPklOption, QStringLiteral("p"),
         QStringLiteral(
             "Open the submit dialog pre-filled with data from a pickled Python dictionary."),
         QStringLiteral("submitPickle")},
        {kSubmitJSONOption, QStringLiteral("f"),
         QStringLiteral("Open the submit dialog pre-filled with data from a JSON file."),
         QStringLiteral("submitJSONFile")},
        {kNoStateOption, QStringLiteral("n"),
         QStringLiteral("Run the Vorn UI without loading or saving preferences"), QString()},
        {kConfigOption, QStringLiteral("c"),
         QStringLiteral("Run the Vorn UI with specific preferences"), QStringLiteral("config")},
    };
    return options;
}

// The box appears only when the supervisor takes longer than this to answer.
constexpr quint64 kSupervisorWaitBoxDelayMs = 1000;

void logInternalWarning(const QString& message)
{
    logging::LogManager::log(LOG_LEVEL_WARNING, message, QStringLiteral(__FILE__), __LINE__);
}

constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The settings file holds the database password: it is created readable by its owner only, and
// an existing looser one is tightened. The settings class keeps the mode when it rewrites it.
void protectSettingsFile(const QString& path)
{
    if (path.isEmpty())
        return;
    QFile file(path);
    if (!file.exists()) {
        // Opening a file does not create missing directories. The empty file is made first so that
        // its mode can be narrowed before the settings class writes to it.
        QDir().mkpath(QFileInfo(path).absolutePath());
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            return;
        file.close();
    }
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::WriteGroup |
                                            QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                            QFileDevice::WriteOther | QFileDevice::ExeOther;
    // A file with mode 0644 has the group and other read bits and becomes 0600; one that is
    // already 0600 is not touched.
    if (file.permissions() & others)
        file.setPermissions(kOwnerOnly);
}

// The open settings batch (GUI thread only): its depth and one store per force flag.
struct SettingsBatchState
{
    int depth = 0;
    // Index 0 is the store for unforced calls, 1 for forced ones. They are kept apart because with
    // "nostate" the two can be different storage.
    std::shared_ptr<QSettings> stores[2];
};

SettingsBatchState& settingsBatch()
{
    static SettingsBatchState state;
    return state;
}

} // namespace

InternalConfigManager::SettingsBatch::SettingsBatch()
{
    ++settingsBatch().depth;
}

InternalConfigManager::SettingsBatch::~SettingsBatch()
{
    SettingsBatchState& state = settingsBatch();
    // Only the outermost batch closes the stores: two nested ones take the depth through 1, 2, 1,
    // 0.
    if (--state.depth > 0)
        return;
    for (std::shared_ptr<QSettings>& store : state.stores) {
        // Written now, once, if anything changed.
        if (store)
            store->sync();
        // Gives up the batch's share only; a caller still holding the pointer keeps a working
        // store. The next batch opens its own.
        store.reset();
    }
}

InternalConfigManager::InternalConfigManager()
    : m_fixedFont(QFontDatabase::systemFont(QFontDatabase::FixedFont))
{
    // Gives the log path a value from the start, since internalValue() fails its assertion for
    // unknown names. setInternalValue() can replace it.
    m_internalValues.insert(LOG_PATH_INTERNAL_NAME,
                            QStandardPaths::writableLocation(QStandardPaths::HomeLocation) +
                                QLatin1Char('/') + LOG_FILE_NAME);

    m_parser.setApplicationDescription(APPLICATION_DESCRIPTION);
    m_parser.addHelpOption();
    m_parser.addVersionOption();
    for (const CommandLineOptionText& option : commandLineOptions()) {
        m_parser.addOption(QCommandLineOption({option.shortName, option.longName}, option.helpText,
                                              option.valueName, QString()));
    }
}

InternalConfigManager::~InternalConfigManager() = default;

std::shared_ptr<InternalConfigManager> InternalConfigManager::instance()
{
    // Created on the first call and kept until the process ends. The constructor must not call
    // instance() itself, as that would re-enter the initialisation of this static.
    static const std::shared_ptr<InternalConfigManager> manager(new InternalConfigManager());
    return manager;
}

void InternalConfigManager::processArguments(const QStringList& arguments)
{
    const auto self = instance();
    // process() ends the program itself after help, version or a parse error, so the lines below
    // run only for accepted arguments.
    self->m_parser.process(arguments);
    self->m_argumentsProcessed = true;
    // Emptied first so that a second call leaves no paths from the earlier arguments.
    self->m_absolutePaths.clear();
    for (const QString& name : kPathOptions) {
        const QString value = self->m_parser.value(name);
        // Resolved now, against the current working directory: "data.json" given in /work stays
        // /work/data.json even if the directory changes later.
        if (self->m_parser.isSet(name) && !value.isEmpty())
            self->m_absolutePaths.insert(name, QFileInfo(value).absoluteFilePath());
    }
}

bool InternalConfigManager::isOptionSet(const QString& name) const
{
    // Before processArguments() every option counts as not set, and the parser is not asked, since
    // it expects to have parsed first.
    return m_argumentsProcessed && m_parser.isSet(name);
}

QString InternalConfigManager::optionValue(const QString& name) const
{
    if (!m_argumentsProcessed)
        return QString();
    // Path options come from the absolute paths; for others, or a path option without a value, the
    // parser's own text is the fallback.
    return m_absolutePaths.value(name, m_parser.value(name));
}

bool InternalConfigManager::isNoStateSet()
{
    return instance()->isOptionSet(kNoStateOption);
}

bool InternalConfigManager::isSubmitJobtypeSet()
{
    return instance()->isOptionSet(kSubmitJobtypeOption);
}

bool InternalConfigManager::isSubmitDictSet()
{
    return instance()->isOptionSet(kSubmitDictOption);
}

bool InternalConfigManager::isSubmitPklSet()
{
    return instance()->isOptionSet(kSubmitPklOption);
}

bool InternalConfigManager::isSubmitJSONSet()
{
    return instance()->isOptionSet(kSubmitJSONOption);
}

QString InternalConfigManager::submitJobtype()
{
    return instance()->optionValue(kSubmitJobtypeOption);
}

QString InternalConfigManager::submitDict()
{
    return instance()->optionValue(kSubmitDictOption);
}

QString InternalConfigManager::submitPkl()
{
    return instance()->optionValue(kSubmitPklOption);
}

QString InternalConfigManager::submitJSON()
{
    return instance()->optionValue(kSubmitJSONOption);
}

bool InternalConfigManager::isAnySubmitOptionSet()
{
    // Worked out once and kept: a first call before processArguments() would fix the answer at
    // false for the whole process.
    static const bool anySet =
        isSubmitJobtypeSet() || isSubmitPklSet() || isSubmitDictSet() || isSubmitJSONSet();
    return anySet;
}

QString InternalConfigManager::internalValue(const QString& name)
{
    const auto self = instance();
    exception::assertCondition(self->m_internalValues.contains(name), QStringLiteral(__FILE__),
                               __LINE__, QStringLiteral("Invalid config requested '%1'").arg(name));
    return self->m_internalValues.value(name);
}

void InternalConfigManager::setInternalValue(const QString& name, const QString& value)
{
    // Also adds names that were unknown, after which internalValue() accepts them.
    instance()->m_internalValues.insert(name, value);
}

QFont InternalConfigManager::defaultFont()
{
    return instance()->m_defaultFont;
}

QFont InternalConfigManager::fixedFont()
{
    return instance()->m_fixedFont;
}

void InternalConfigManager::setDefaultFont(const QFont& font)
{
    instance()->m_defaultFont = font;
}

void InternalConfigManager::setFixedFont(const QFont& font)
{
    instance()->m_fixedFont = font;
}

void InternalConfigManager::applyFontSize()
{
    // Changes the fixed font only; the default font keeps its size.
    const int size = ConfigManager::get(UI_FONT_SIZE)->value().toInt();
    // A size that is no size (0 or less, or no number) keeps the font as it is.
    if (size > 0)
        instance()->m_fixedFont.setPointSize(size);
}

QString InternalConfigManager::supervisorAddress()
{
    return instance()->m_supervisorAddress;
}

void InternalConfigManager::setSupervisorAddress(const QString& address)
{
    const auto self = instance();
    self->m_supervisorAddress = address;
    // Emitted even when the address is the same as before.
    emit self->supervisorAddressUpdated(address);
}

bool InternalConfigManager::useCentralizedPreferences()
{
    const auto self = instance();
    self->initialiseOnFirstUse();
    return self->m_useCentralizedPreferences;
}

bool InternalConfigManager::centralizedDisabledBySupervisor()
{
    const auto self = instance();
    self->initialiseOnFirstUse();
    // Separate from the current source: a lost connection also turns central preferences off but
    // leaves this false.
    return self->m_centralizedDisabledBySupervisor;
}

void InternalConfigManager::setUseCentralizedPreferences(bool on)
{
    const auto self = instance();
    // The supervisor's answer has to be in first. Otherwise the comparison below would use an
    // undecided value, and a later first query would overwrite the one set here.
    self->initialiseOnFirstUse();
    if (on == self->m_useCentralizedPreferences)
        return;
    logInternalWarning(on ? QStringLiteral("Forcing centralized preferences.")
                          : QStringLiteral("Not using centralized preferences due to previous "
                                           "error."));
    // Must be set before the reload, which picks the storage kind by it.
    self->m_useCentralizedPreferences = on;
    // Values already made are read again from the new source; a load still to come picks the
    // source by itself.
    if (ConfigManager::hasLoaded())
        ConfigManager::reload();
}

void InternalConfigManager::followCentralStore(ICentralStore* store)
{
    // A raw pointer is enough in the lambdas, because instance() holds the manager until the
    // process ends.
    InternalConfigManager* self = instance().get();
    connect(
        store, &ICentralStore::connectionLost, self,
        [self] {
            // A loss while local preferences are already in use is not recorded, so the
            // connection's return will not turn central ones on.
            if (!useCentralizedPreferences())
                return;
            self->m_centralConnectionLost = true;
            setUseCentralizedPreferences(false);
        },
        Qt::QueuedConnection);
    connect(
        store, &ICentralStore::connectionRestored, self,
        [self] {
            // Only a switch made by the lost connection is undone; the supervisor's stands.
            if (!self->m_centralConnectionLost || self->m_centralizedDisabledBySupervisor)
                return;
            // Cleared so that a further connectionRestored() without a new loss does nothing.
            self->m_centralConnectionLost = false;
            setUseCentralizedPreferences(true);
        },
        Qt::QueuedConnection);
}

bool InternalConfigManager::isSecurityEnabled()
{
    return instance()->m_securityEnabled;
}

void InternalConfigManager::setSecurityEnabled(bool on)
{
    instance()->m_securityEnabled = on;
}

void InternalConfigManager::initialiseOnFirstUse()
{
    if (!m_initialised)
        initialise();
}

void InternalConfigManager::initialise()
{
    // Marked first: a call made while the wait below processes events takes the provisional
    // answer instead of asking the supervisor a second time.
    m_initialised = true;
    m_useCentralizedPreferences = true;

    std::unique_ptr<QMessageBox> waitBox;
    // A message box needs a QApplication; without one the wait simply goes on with no box, and the
    // callbacks test for null.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        waitBox = std::make_unique<QMessageBox>(
            QMessageBox::NoIcon, QStringLiteral("Trying to connect to supervisor..."),
            QStringLiteral("It appears to be taking a long time to connect to the supervisor. "
                           "Please wait..."),
            QMessageBox::NoButton);
    }

    // Stays empty unless an answer is delivered, and then central preferences remain on. The
    // callbacks refer to this and to waitBox by reference, so they must be finished before the
    // function returns.
    std::optional<QString> flags;
    logging::runWithTimeout(
        kSupervisorWaitBoxDelayMs,
        [&flags] { flags = requestSupervisorFlags(SUPERVISOR_QUESTION_TIMEOUT_MS); },
        [&waitBox] {
            if (waitBox)
                waitBox->show();
        },
        [&waitBox] {
            if (waitBox)
                waitBox->close();
        });

    // Both members change together: the first is the current source, the second keeps
    // connectionRestored() from switching back.
    if (flags && centralPreferencesDisabledByFlags(*flags)) {
        m_useCentralizedPreferences = false;
        m_centralizedDisabledBySupervisor = true;
    }
}

std::shared_ptr<QSettings> InternalConfigManager::settings(bool force)
{
    SettingsBatchState& batch = settingsBatch();
    // Null outside a batch, where every call opens a new store. Inside one, calls with the same
    // force flag share a store, so their changes are written together.
    std::shared_ptr<QSettings>* shared = batch.depth > 0 ? &batch.stores[force ? 1 : 0] : nullptr;
    if (shared && *shared)
        return *shared;
    // A format may be registered only once per process, hence the static; each registration would
    // hand out a new format number.
    static const QSettings::Format jsonFormat = QSettings::registerFormat(
        QStringLiteral("json"), readJsonSettings, writeJsonSettings, Qt::CaseSensitive);
    // Both answers are fixed at the first call, so later arguments no longer change which store is
    // opened.
    static const bool noStateGiven = isNoStateSet();
    static const bool configGiven = instance()->isOptionSet(kConfigOption);

    std::shared_ptr<QSettings> store;
    // A given "config" file wins over everything else, so it is used even together with "nostate"
    // and whatever force says.
    if (configGiven) {
        store = std::make_shared<QSettings>(instance()->optionValue(kConfigOption), jsonFormat);
    } else if (!noStateGiven || force) {
        // The user's normal preference file. With "nostate" it is reached only by callers that
        // pass force.
        store = std::make_shared<QSettings>(jsonFormat, QSettings::UserScope, ORGANIZATION_NAME,
                                            APPLICATION_SETTINGS_NAME);
    } else {
        // Takes names and format from the application's defaults instead of opening the JSON
        // preference file.
        store = std::make_shared<QSettings>();
    }
    exception::assertCondition(store != nullptr, QStringLiteral(__FILE__), __LINE__,
                               QStringLiteral("Invalid settings loaded"));
    // The mode is checked on each opening, before the caller gets the store and can write to it.
    if (store->format() == jsonFormat)
        protectSettingsFile(store->fileName());
    // Remembered only now, after the checks, so the next call in the batch returns this store at
    // once.
    if (shared)
        *shared = store;
    return store;
}

} // namespace config
