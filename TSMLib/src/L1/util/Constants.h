/*
 * Defines the texts that the program compares, stores and looks up, as QString constants plus two
 * lists and one map. The lists copy constants defined further up, so those must stay above them.
 * Several names share one text, such as "job" and "User", and several near-equal texts differ only
 * in case or ending, so pick a constant by its purpose and not by its value. They are objects
 * built at run time and cannot serve as case labels.
 */
#pragma once

// The program's shared vocabulary: code compares with these constants, never with a retyped
// literal. They are inline variables so that any static of another file that copies one of them
// (having included this header first) is initialised after it.

#include <QMap>
#include <QString>
#include <QStringList>

// Configuration areas and kinds of value.
inline const QString CONFIG_AREA_UI = QStringLiteral("UI");
inline const QString CONFIG_AREA_VORN = QStringLiteral("Vorn");
inline const QString CONFIG_AREA_CUSTOMIZATION = QStringLiteral("Customization");
inline const QString CONFIG_AREA_PLUGINS = QStringLiteral("Plugins");
inline const QString CONFIG_AREA_SECURITY = QStringLiteral("Security");
inline const QString CONFIG_AREA_FILTERING = QStringLiteral("Filtering");
inline const QString CONFIG_AREA_INTERNAL = QStringLiteral("Internal");
inline const QString CONFIG_TYPE_LOCAL = QStringLiteral("LocalConfig");
inline const QString CONFIG_TYPE_CENTRALIZED = QStringLiteral("CentralizedConfig");
inline const QString CONFIG_TYPE_SYNCHED = QStringLiteral("SynchedConfig");
inline const QString CONFIG_TYPE_MEMORY = QStringLiteral("MemoryConfig");
inline const QString CONFIG_TYPE_FUNCTION = QStringLiteral("FunctionConfig");
// All lower case, unlike the log file's name below; the two are not interchangeable where case
// counts.
inline const QString APPLICATION_SETTINGS_NAME = QStringLiteral("vornui");
inline const QString LOG_FILE_NAME = QStringLiteral("vornUI.log");
// The key under which the fatal error dialog asks InternalConfigManager for the log path. Whoever
// stores the path must use the same key, or the dialog has no file to offer.
inline const QString LOG_PATH_INTERNAL_NAME = QStringLiteral("TSM_VORNUI_LOG_PATH");

// Log levels.
inline const QString LOG_LEVEL_VERBOSE = QStringLiteral("VERBOSE");
// Levels are plain texts without a rank: comparing them with < sorts by letter, which puts "ERROR"
// before "INFO" and "WARNING" after both. Test for equality only.
inline const QString LOG_LEVEL_INFO = QStringLiteral("INFO");
inline const QString LOG_LEVEL_WARNING = QStringLiteral("WARNING");
inline const QString LOG_LEVEL_ERROR = QStringLiteral("ERROR");
inline const QString LOG_LEVEL_CRITICAL = QStringLiteral("CRITICAL");
// The level of both lines that a failed assertion logs.
inline const QString LOG_LEVEL_FATAL = QStringLiteral("FATAL");
inline const QString LOG_LEVEL_CE_PERF_TESTS = QStringLiteral("CE_PERF_TESTS");

// Models, item and plugin types. "job" exists twice on purpose: list name and plugin type.
inline const QString MODEL_NAME_JOB = QStringLiteral("JobModel");
inline const QString MODEL_NAME_WORKER = QStringLiteral("WorkerModel");
inline const QString ITEM_TYPE_JOB = QStringLiteral("job");
// Unlike "job", this text has no plugin type of the same spelling: the plugin types have "host"
// instead, so an item type cannot simply be passed on as a plugin type.
inline const QString ITEM_TYPE_WORKER = QStringLiteral("worker");
inline const QString PLUGIN_TYPE_JOB = QStringLiteral("job");
inline const QString PLUGIN_TYPE_HOST = QStringLiteral("host");
inline const QString PLUGIN_TYPE_FRAME = QStringLiteral("frame");
inline const QString PLUGIN_TYPE_INSTANCE = QStringLiteral("instance");
inline const QString PLUGIN_TYPE_PANEL = QStringLiteral("panel");
inline const QString PLUGIN_TYPE_SUBMISSION = QStringLiteral("submission");
// Leaves out PLUGIN_TYPE_PANEL, so a membership test here fails for panels. A new plugin type has
// to be added by hand.
inline const QStringList PLUGIN_TYPES = {PLUGIN_TYPE_SUBMISSION, PLUGIN_TYPE_JOB, PLUGIN_TYPE_HOST,
                                         PLUGIN_TYPE_FRAME, PLUGIN_TYPE_INSTANCE};
inline const QString PRE_DIALOG_HOOK = QStringLiteral("PreDialog");
// Maps the internal job type to the text for display. For another type value() returns an empty
// text, so a caller needs its own fallback, for example the type itself.
inline const QMap<QString, QString> JOB_TYPE_DISPLAY_NAMES = {
    {QStringLiteral("cmdline"), QStringLiteral("Command-line (single)")},
    {QStringLiteral("cmdrange"), QStringLiteral("Command-line (batch)")}};
inline const QString EMPTY_TEXT;

// Preference levels and the quote tokens of the central preference store.
inline const QString LEVEL_FACTORY_DEFAULTS = QStringLiteral("Factory Defaults");
inline const QString LEVEL_STUDIO_DEFAULTS = QStringLiteral("Studio Defaults");
// Differs from LEVEL_USER below: a test against "User Defaults" does not match a row that carries
// "User".
inline const QString LEVEL_USER_DEFAULTS = QStringLiteral("User Defaults");
// The name of the user level's own row, which values read from the database carry.
inline const QString LEVEL_USER = QStringLiteral("User");
inline const QString ALL_USERS = QStringLiteral("!all");
inline const QString INVERTED_COMMA_TOKEN = QStringLiteral("||INVERTED_COMMA||");
// Neither token contains the other, because the plural has its S before the closing bars.
// Replacing one therefore leaves the other whole, in whichever order the two are handled.
inline const QString INVERTED_COMMAS_TOKEN = QStringLiteral("||INVERTED_COMMAS||");

// Type names; comparisons are case-sensitive ("StringMap" is not "stringmap").
inline const QString TYPE_NAME_BOOL = QStringLiteral("bool");
// "bool" and "boolean" are separate texts, as are "int" and "integer"; code that accepts both
// spellings has to test for both.
inline const QString TYPE_NAME_BOOLEAN = QStringLiteral("boolean");
inline const QString TYPE_NAME_CHECKLIST = QStringLiteral("checklist");
inline const QString TYPE_NAME_CHOICE = QStringLiteral("choice");
// Spelled like the class that ChoiceValue.h declares to Qt's meta-type system, whereas "choice"
// above is a different text. Renaming the class would part the two.
inline const QString TYPE_NAME_CHOICE_VALUE = QStringLiteral("ChoiceValue");
inline const QString TYPE_NAME_DOUBLE = QStringLiteral("double");
inline const QString TYPE_NAME_FLOAT = QStringLiteral("float");
inline const QString TYPE_NAME_INT = QStringLiteral("int");
inline const QString TYPE_NAME_INTEGER = QStringLiteral("integer");
inline const QString TYPE_NAME_LONGLONG = QStringLiteral("longlong");
inline const QString TYPE_NAME_PATH = QStringLiteral("type::Path");
inline const QString TYPE_NAME_BYTE_ARRAY = QStringLiteral("QByteArray");
inline const QString TYPE_NAME_TEXT = QStringLiteral("text");
// The blank between the closing brackets is part of the text; without it a comparison fails.
inline const QString TYPE_NAME_STRING_TABLE = QStringLiteral("QVector<QVector<QString> >");
inline const QString TYPE_NAME_QSTRING = QStringLiteral("QString");
inline const QString TYPE_NAME_QSTRINGLIST = QStringLiteral("QStringList");
inline const QString TYPE_NAME_QVARIANTLIST = QStringLiteral("QVariantList");
inline const QString TYPE_NAME_QVARIANTMAP = QStringLiteral("QVariantMap");
inline const QString TYPE_NAME_QVARIANTMAPMAP = QStringLiteral("QVariantMapMap");
inline const QString TYPE_NAME_REAL = QStringLiteral("real");
inline const QString TYPE_NAME_STRING = QStringLiteral("string");
inline const QString TYPE_NAME_STRINGLIST = QStringLiteral("stringlist");
inline const QString TYPE_NAME_STRINGMAP = QStringLiteral("stringmap");
// One of three close texts: "stringmap", "StringMap" and "stringmapmap". Only an exact comparison
// tells them apart; a case-insensitive one merges the first two, and a prefix test for "stringmap"
// also takes the third.
inline const QString TYPE_NAME_STRING_MAP = QStringLiteral("StringMap");
inline const QString TYPE_NAME_STRINGMAPMAP = QStringLiteral("stringmapmap");
inline const QString TYPE_NAME_TABLE = QStringLiteral("table");
inline const QString TYPE_NAME_TYPE_TABLE = QStringLiteral("type::Table");

// Texts of values: local values know only the lower-case pair, Python literals the other.
inline const QString TEXT_TRUE = QStringLiteral("true");
inline const QString TEXT_FALSE = QStringLiteral("false");
inline const QString PYTHON_TRUE = QStringLiteral("True");
inline const QString PYTHON_FALSE = QStringLiteral("False");
// Takes the long spellings "boolean" and "integer" and has "real" for fractions, so "bool", "int"
// and "double" are not found in this list.
inline const QStringList PREFERENCE_FIELD_TYPES = {TYPE_NAME_BOOLEAN,    TYPE_NAME_TEXT,
                                                   TYPE_NAME_STRINGLIST, TYPE_NAME_STRINGMAP,
                                                   TYPE_NAME_INTEGER,    TYPE_NAME_REAL};

// Platforms.
inline const QString OS_WINDOWS = QStringLiteral("Windows");
inline const QString OS_LINUX = QStringLiteral("Linux");
inline const QString OS_MACOS = QStringLiteral("macOS");

// Supervisor configuration and information keys.
inline const QString SUPERVISOR_FLAGS_KEY = QStringLiteral("supervisor_flags");
inline const QString DISABLE_CENTRAL_PREFS_FLAG = QStringLiteral("disable_central_prefs");
inline const QString SUPERVISOR_INFO_ADDRESS = QStringLiteral("address");
inline const QString SUPERVISOR_INFO_BUILD = QStringLiteral("build");
inline const QString SUPERVISOR_INFO_MAC_ADDRESS = QStringLiteral("macaddress");
inline const QString SUPERVISOR_INFO_OS = QStringLiteral("os");
inline const QString SUPERVISOR_INFO_VERSION = QStringLiteral("version");
inline const QString SUPERVISOR_INFO_HOST_NAME = QStringLiteral("hostname");
// The only supervisor information key with a capital letter; the others are all lower case, and
// "macaddress" and "hostname" have no underscore.
inline const QString SUPERVISOR_INFO_RELEASE = QStringLiteral("releaseString");

// Default of the proxy-feed key setting (four characters, the proxy's --scramble-key). Read the
// setting, not this default, and never log either.
inline const QString PROXY_FEED_KEY_DEFAULT = QStringLiteral("Vx7q");

// Other names.
inline const QString UI_VERSION = QStringLiteral("7.5-1");
inline const QString LAYOUT_CONTEXT_BUILT_IN = QStringLiteral("Built-in");
// Has the same text as LEVEL_USER but is a constant of its own, so either can change without the
// other.
inline const QString LAYOUT_CONTEXT_USER = QStringLiteral("User");
inline const QString IMAGE_CATEGORY_DEFAULT = QStringLiteral("Default");
inline const QString IMAGE_CATEGORY_PREVIEWER = QStringLiteral("Previewer");
inline const QString IMAGE_CATEGORY_THUMBNAILER = QStringLiteral("Thumbnailer");
