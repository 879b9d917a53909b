/*
 * Declares the preferences as constants that the configuration code turns into live values.
 * ConfigManager files each value under its area and key, creates most of them from the chosen
 * preference store during load, and falls back to a local value when one is asked for that is not
 * registered. None of the defaults is null, so that fallback works for all of them. The default
 * also fixes the type: 9 makes an integer preference, 60.0 a floating-point one. The two lists at
 * the end depend on the constants before them.
 */
#pragma once

// Every preference of the program, each named after its key. They are inline so that each one
// is built after the area constants it copies and before any static that copies it.

#include "config/ConfigDefinition.h"
#include "util/ChoiceValue.h"
#include "util/Constants.h"
#include "util/StringMap.h"
#include "util/Table.h"

#include <QList>
#include <QStringList>
#include <QVariantMap>

// clang-format off

inline const ConfigDefinition UI_FONT_SIZE{
    CONFIG_AREA_UI, QStringLiteral("Display"), QStringLiteral("UI_FONT_SIZE"),
    QStringLiteral("Font size"),
    QStringLiteral("The size of the font to use in the UI"),
    9, 1, true};

// The last three initialisers of an entry are default, order and visibility. Here false, 2, true
// gives a boolean that starts off, stands after UI_FONT_SIZE (order 1) in the Display section and
// is shown.
inline const ConfigDefinition UI_STATUS_BUTTONS_USE_THEME_HUE{
    CONFIG_AREA_UI, QStringLiteral("Display"), QStringLiteral("UI_STATUS_BUTTONS_USE_THEME_HUE"),
    QStringLiteral("Buttons use theme hue"),
    QStringLiteral("If true the status buttons will be colored to match the status color from the current theme"),
    false, 2, true};

inline const ConfigDefinition UI_STATUS_BUTTON_ICON_SIZE{
    CONFIG_AREA_UI, QStringLiteral("Display"), QStringLiteral("UI_STATUS_BUTTON_ICON_SIZE"),
    QStringLiteral("Status button icon size"),
    QStringLiteral("The size of the status buttons' icons in pixels"),
    26, 3, true};

// With this one false and UI_STATUS_BUTTON_SHOW_ICONS true, the defaults ask for buttons with
// icons alone. The two are independent, so all four combinations can be stored.
inline const ConfigDefinition UI_STATUS_BUTTON_SHOW_LABELS{
    CONFIG_AREA_UI, QStringLiteral("Display"), QStringLiteral("UI_STATUS_BUTTON_SHOW_LABELS"),
    QStringLiteral("Show status labels"),
    QStringLiteral("Show text labels on the status buttons"),
    false, 4, true};

inline const ConfigDefinition UI_STATUS_BUTTON_SHOW_ICONS{
    CONFIG_AREA_UI, QStringLiteral("Display"), QStringLiteral("UI_STATUS_BUTTON_SHOW_ICONS"),
    QStringLiteral("Show status icons"),
    QStringLiteral("Show icons on the status buttons"),
    true, 5, true};

inline const ConfigDefinition UI_JOB_LIST_AS_TREE{
    CONFIG_AREA_UI, QStringLiteral("Display"), QStringLiteral("UI_JOB_LIST_AS_TREE"),
    QStringLiteral("View job list as a subjob tree"),
    QStringLiteral("Organize jobs under their parent jobs"),
    false, 6, true};

// The choices travel with the default inside the ChoiceValue, the second argument being the
// current one. ConfigManager makes this value non-editable, so a new position has to be added to
// this list. The order 8 after 6 is no problem, as order only sorts.
inline const ConfigDefinition UI_PANEL_TAB_POSITION{
    CONFIG_AREA_UI, QStringLiteral("Display"), QStringLiteral("UI_PANEL_TAB_POSITION"),
    QStringLiteral("Panel tab position"),
    QStringLiteral("The location of the tabs when two or more panels are grouped together"),
    QVariant::fromValue(ChoiceValue({QStringLiteral("Top"), QStringLiteral("Bottom"), QStringLiteral("Left"), QStringLiteral("Right"), QStringLiteral("Outer Sides")}, QStringLiteral("Top"))), 8, true};

// Works as a pair with UI_OUTPUT_REGEXES_IGNORE. A log line such as "Error count: No errors"
// contains a default pattern from each list, which is the kind of false match the second list is
// for.
inline const ConfigDefinition UI_OUTPUT_REGEXES{
    CONFIG_AREA_UI, QStringLiteral("Parsing"), QStringLiteral("UI_OUTPUT_REGEXES"),
    QStringLiteral("Output log regexes"),
    QStringLiteral("The regular expressions used to create bookmarks in log text fields"),
    QStringList({QStringLiteral("Error"), QStringLiteral("Warning"), QStringLiteral("COMMAND:"), QStringLiteral("retry/requeue")}), 9, true};

inline const ConfigDefinition UI_OUTPUT_REGEXES_IGNORE{
    CONFIG_AREA_UI, QStringLiteral("Parsing"), QStringLiteral("UI_OUTPUT_REGEXES_IGNORE"),
    QStringLiteral("Ignore output log regexes"),
    QStringLiteral("Regular expressions used to ignore false positive matches of output log regexes"),
    QStringList({QStringLiteral("SUMMARY of ERRORS"), QStringLiteral("No errors")}), 10, true};

// Registered by registerBuiltins() rather than during load, because the file loggers read it
// earlier; UI_MAX_LOGFILE_SIZE is treated alike. The value stays local, and its central mirror is
// attached after load under the key with _SYNC added: UI_LOGFILE_COUNT_SYNC. That name must not be
// given to another preference.
inline const ConfigDefinition UI_LOGFILE_COUNT{
    CONFIG_AREA_UI, QStringLiteral("Logs"), QStringLiteral("UI_LOGFILE_COUNT"),
    QStringLiteral("Log files to keep (requires restart)"),
    QStringLiteral("The number of vornUI.log files to keep in your home directory before deleting the oldest"),
    3, 11, true};

inline const ConfigDefinition UI_MAX_LOGFILE_SIZE{
    CONFIG_AREA_UI, QStringLiteral("Logs"), QStringLiteral("UI_MAX_LOGFILE_SIZE"),
    QStringLiteral("Max log file size (requires restart)"),
    QStringLiteral("The size in MB of the log file to use before starting a new log file"),
    3, 12, true};

// Not visible in the settings view, yet created and stored like its neighbours, so a saved
// shortcut still takes effect when read.
inline const ConfigDefinition UI_MINIUI_SHORTCUT{
    CONFIG_AREA_UI, QStringLiteral("UI"), QStringLiteral("UI_MINIUI_SHORTCUT"),
    QStringLiteral("Mini Joblist shortcut"),
    QStringLiteral("System wide keyboard shortcut to display the mini job list"),
    QStringLiteral("CTRL+SHIFT+J"), 0, false};

// Never read from the preference store once addIsAdminConfig() has run: its value then comes from
// loadAdministratorAnswer(). The default false is what readers see until the supervisor answers.
// Environment override is turned off for it. A read before that registration creates an ordinary
// local value, which the registration then replaces.
inline const ConfigDefinition VORN_IS_ADMIN{
    CONFIG_AREA_VORN, QStringLiteral("Admin"), QStringLiteral("VORN_IS_ADMIN"),
    QStringLiteral("Is the current user a Vorn admin"),
    QString(),
    false, 0, false};

// Holds a yes or no despite the plural name, not a list of users. Like VORN_IS_ADMIN it is hidden
// and has its environment override disabled, but it does come from the preference store.
inline const ConfigDefinition VORN_PIPELINE_DEVELOPERS{
    CONFIG_AREA_VORN, QStringLiteral("Admin"), QStringLiteral("VORN_PIPELINE_DEVELOPERS"),
    QStringLiteral("Users who have pipeline level access"),
    QString(),
    false, 1, false};

// Always a local value, registered before the preference store is chosen. The ChoiceValue type
// matters: switchSupervisor() reads the new value as a string list, which a ChoiceValue does not
// convert to, so a choice made in the settings waits for the restart named in the description.
inline const ConfigDefinition VORN_OVERRIDE_SUPERVISOR{
    CONFIG_AREA_VORN, QStringLiteral("Supervisor"), QStringLiteral("VORN_OVERRIDE_SUPERVISOR"),
    QStringLiteral("Supervisor override"),
    QStringLiteral("Override the supervisor to connect to (requires restart)"),
    QVariant::fromValue(ChoiceValue({QString()}, QString())), 0, true};

inline const ConfigDefinition VORN_SUPERVISOR_TIMEOUT{
    CONFIG_AREA_VORN, QStringLiteral("Supervisor"), QStringLiteral("VORN_SUPERVISOR_TIMEOUT"),
    QStringLiteral("Supervisor timeout"),
    QStringLiteral("Override the supervisor timeout"),
    60.0, 10, true};

// Held in memory only and filled at run time from the supervisor's ping, so the empty map is the
// starting state after each launch.
inline const ConfigDefinition VORN_SUPERVISOR_INFORMATION{
    CONFIG_AREA_VORN, QStringLiteral("Supervisor"), QStringLiteral("VORN_SUPERVISOR_INFORMATION"),
    QStringLiteral("Supervisor information"),
    QString(),
    QVariantMap(), 20, true};

inline const ConfigDefinition VORN_AUTO_REFRESH_LOGS{
    CONFIG_AREA_VORN, QStringLiteral("Log updating"), QStringLiteral("VORN_AUTO_REFRESH_LOGS"),
    QStringLiteral("Automatically refresh logs"),
    QStringLiteral("Refresh stdout and stderr logs automatically."),
    false, 30, true};

// In minutes, and floating point so that parts of a minute are possible: 0.5 stands for 30
// seconds. Code that feeds a timer has to convert it.
inline const ConfigDefinition VORN_AUTO_REFRESH_LOG_INTERVAL{
    CONFIG_AREA_VORN, QStringLiteral("Log updating"), QStringLiteral("VORN_AUTO_REFRESH_LOG_INTERVAL"),
    QStringLiteral("Logs refresh interval"),
    QStringLiteral("Refresh interval in minutes"),
    1.0, 40, true};

inline const ConfigDefinition UI_JOB_LIMIT_N_DAYS{
    CONFIG_AREA_VORN, QStringLiteral("Optimize updates"), QStringLiteral("UI_JOB_LIMIT_N_DAYS"),
    QStringLiteral("Job limit (n days)"),
    QStringLiteral("Limit the number of jobs to those updated in the past N days.  A value of 0 means no limit."),
    0.0, 60, true};

inline const ConfigDefinition UI_JOB_LIMIT_N_JOBS{
    CONFIG_AREA_VORN, QStringLiteral("Optimize updates"), QStringLiteral("UI_JOB_LIMIT_N_JOBS"),
    QStringLiteral("Job limit (n jobs)"),
    QStringLiteral("Limit the number of jobs to the latest N jobs.  A value of 0 means no limit."),
    0, 70, true};

// The order 75 places it right after the two limits it refers to, at 60 and 70; the gaps in this
// area leave room for such insertions without renumbering.
inline const ConfigDefinition UI_JOB_LIMIT_LAST_UPDATE{
    CONFIG_AREA_VORN, QStringLiteral("Optimize updates"), QStringLiteral("UI_JOB_LIMIT_LAST_UPDATE"),
    QStringLiteral("Limit jobs by last updated"),
    QStringLiteral("When using the job limits above choose whether to limit whether base the search on last updated jobs or latest jobs"),
    false, 75, true};

// An empty list is still a typed, non-null default and means that no column is left out.
inline const ConfigDefinition UI_EXCLUDE_JOB_COLUMNS{
    CONFIG_AREA_VORN, QStringLiteral("Advanced"), QStringLiteral("UI_EXCLUDE_JOB_COLUMNS"),
    QStringLiteral("Exclude database (job) columns"),
    QStringLiteral(
        "Exclude job database table columns from being pulled from the supervisor.\n"
        "\n"
        "Do not do this unless you know what you are doing or under guidance from TSM support.\n"
        "\n"
        "Columns that can be excluded include:\n"
        "(cluster, priority, name, label, cpus, max_cpus, data, restrictions, requirements,\n"
        "reservations, hosts, omithosts, groups, omitgroups, env, prototype,\n"
        "path, timesubmit, timestart, timecomplete, prod_show, prod_shot, prod_seq, prod_client, prod_dept,\n"
        "prod_custom1, prod_custom2, prod_custom3, prod_custom4, prod_custom5, dependency)"),
    QStringList(), 80, true};

// Each row is a column, a comparator and a value; ConfigManager sets the column count attribute to
// 3 to match, so a further field has to be added there as well. Table is the program's own type
// and needs QVariant::fromValue() to be stored in a QVariant.
inline const ConfigDefinition UI_JOB_COLUMN_FILTERS{
    CONFIG_AREA_VORN, QStringLiteral("Advanced"), QStringLiteral("UI_JOB_COLUMN_FILTERS"),
    QStringLiteral("Filter database (job) columns"),
    QStringLiteral(
        "Apply server side, global, job database table filters. Provide column,\n"
        "comparator and value fields.\n"
        "\n"
        "Do not do this unless you know what you are doing or under guidance from TSM support."),
    QVariant::fromValue(type::Table()), 90, true};

// Hidden from the settings view, so code other than that view has to fill the map.
inline const ConfigDefinition UI_EXTERNAL_VIEWERS{
    CONFIG_AREA_CUSTOMIZATION, QStringLiteral("Viewing"), QStringLiteral("UI_EXTERNAL_VIEWERS"),
    QStringLiteral("External viewers"),
    QString(),
    QVariantMap(), 0, false};

inline const ConfigDefinition UI_VIEWER_PATH_REMAPPING{
    CONFIG_AREA_CUSTOMIZATION, QStringLiteral("Viewing"), QStringLiteral("UI_VIEWER_PATH_REMAPPING"),
    QStringLiteral("Viewer path remapping"),
    QStringLiteral("Specify mapping between directory paths."),
    QVariant::fromValue(StringMap()), 1, true};

// ConfigManager marks this list and SUBMISSION_ADDITIONAL_PLUGIN_PATHS with the list type
// "directory", which tells them apart from ordinary string lists such as UI_OUTPUT_REGEXES.
inline const ConfigDefinition ADDITIONAL_PLUGIN_PATHS{
    CONFIG_AREA_PLUGINS, QStringLiteral("General"), QStringLiteral("ADDITIONAL_PLUGIN_PATHS"),
    QStringLiteral("Additional plugin hierarchies (requires restart)"),
    QStringLiteral("A list of directories to read additional plugins from"),
    QStringList(), 0, true};

inline const ConfigDefinition SUBMISSION_ADDITIONAL_PLUGIN_PATHS{
    CONFIG_AREA_PLUGINS, QStringLiteral("Submission"), QStringLiteral("SUBMISSION_ADDITIONAL_PLUGIN_PATHS"),
    QStringLiteral("Additional submission plugin paths (requires restart)"),
    QStringLiteral("A list of directories to read additional submission plugins from"),
    QStringList(), 1, true};

inline const ConfigDefinition UI_SUBMISSION_REMEMBER_LAST_JOB{
    CONFIG_AREA_PLUGINS, QStringLiteral("Submission"), QStringLiteral("UI_SUBMISSION_REMEMBER_LAST_JOB"),
    QStringLiteral("Remember the values from the last submission"),
    QStringLiteral("Remember previous values or clear to defaults values in the submission dialog on open"),
    false, 2, true};

// First of the six enable switches, which share one shape: a map that starts empty. Each is
// created during load through PLUGIN_ENABLE_DEFINITIONS at the end of the file. A new plugin type
// needs an entry there too; otherwise its switch would exist only as a local value made on demand.
inline const ConfigDefinition UI_ENABLED_SUBMISSION_PLUGINS{
    CONFIG_AREA_PLUGINS, QStringLiteral("Submission"), QStringLiteral("UI_ENABLED_SUBMISSION_PLUGINS"),
    QStringLiteral("Enabled submission plugins"),
    QStringLiteral("Select the submission plugins to enable"),
    QVariantMap(), 3, true};

inline const ConfigDefinition UI_ENABLED_JOB_PLUGINS{
    CONFIG_AREA_PLUGINS, QStringLiteral("Context Menus"), QStringLiteral("UI_ENABLED_JOB_PLUGINS"),
    QStringLiteral("Enabled job plugins"),
    QStringLiteral("Select the plugins to enable for the job list context menu"),
    QVariantMap(), 4, true};

// The key says host while the texts say worker. Only the texts can be reworded freely: the key
// names the stored value, so renaming it would leave saved choices unread.
inline const ConfigDefinition UI_ENABLED_HOST_PLUGINS{
    CONFIG_AREA_PLUGINS, QStringLiteral("Context Menus"), QStringLiteral("UI_ENABLED_HOST_PLUGINS"),
    QStringLiteral("Enabled worker plugins"),
    QStringLiteral("Select the plugins to enable for the worker list context menu"),
    QVariantMap(), 5, true};

inline const ConfigDefinition UI_ENABLED_FRAME_PLUGINS{
    CONFIG_AREA_PLUGINS, QStringLiteral("Context Menus"), QStringLiteral("UI_ENABLED_FRAME_PLUGINS"),
    QStringLiteral("Enabled frame plugins"),
    QStringLiteral("Select the plugins to enable for the frame list context menu"),
    QVariantMap(), 6, true};

inline const ConfigDefinition UI_ENABLED_INSTANCE_PLUGINS{
    CONFIG_AREA_PLUGINS, QStringLiteral("Context Menus"), QStringLiteral("UI_ENABLED_INSTANCE_PLUGINS"),
    QStringLiteral("Enabled instance plugins"),
    QStringLiteral("Select the plugins to enable for the instance list context menu"),
    QVariantMap(), 7, true};

inline const ConfigDefinition UI_ENABLED_PANEL_PLUGINS{
    CONFIG_AREA_PLUGINS, QStringLiteral("Panels"), QStringLiteral("UI_ENABLED_PANEL_PLUGINS"),
    QStringLiteral("Enabled panel plugins"),
    QStringLiteral("Select the panel plugins to enable"),
    QVariantMap(), 8, true};

// Its area has no page in SETTINGS_AREAS and the entry is hidden as well. Environment override is
// disabled, so the value comes from the store or from this default.
inline const ConfigDefinition SEC_AUTOMATICALLY_ADD_UNKNOWN_USERS{
    CONFIG_AREA_SECURITY, QStringLiteral("Security"), QStringLiteral("SEC_AUTOMATICALLY_ADD_UNKNOWN_USERS"),
    QStringLiteral("Add new users to the security lib automatically"),
    QString(),
    true, 0, false};

// This default is the beginning of ":==", just as ":>" begins ":>=" and ":<" begins ":<=". Code
// that looks for these strings in a filter has to try the longer one first: taking ":>" out of
// "cpus:>=4" would leave "=4" as the value.
inline const ConfigDefinition UI_FILTER_COLUMN_EQUAL_TO{
    CONFIG_AREA_FILTERING, QStringLiteral("Filter"), QStringLiteral("UI_FILTER_COLUMN_EQUAL_TO"),
    QStringLiteral("Column contains"),
    QStringLiteral("Comparison string to use in list filters for when a match contains the given value"),
    QStringLiteral(":="), 0, true};

// Asks for the whole value to match, where UI_FILTER_COLUMN_EQUAL_TO accepts a part of it: by
// these descriptions "name:=comp" fits a job named "comp_v2" and "name:==comp" does not.
inline const ConfigDefinition UI_FILTER_COLUMN_EXACT_EQUAL_TO{
    CONFIG_AREA_FILTERING, QStringLiteral("Filter"), QStringLiteral("UI_FILTER_COLUMN_EXACT_EQUAL_TO"),
    QStringLiteral("Column is"),
    QStringLiteral("Comparison string to use in list filters for when a match is the given value"),
    QStringLiteral(":=="), 1, true};

inline const ConfigDefinition UI_FILTER_COLUMN_GREATER_THAN{
    CONFIG_AREA_FILTERING, QStringLiteral("Filter"), QStringLiteral("UI_FILTER_COLUMN_GREATER_THAN"),
    QStringLiteral("Column greater than"),
    QStringLiteral("Comparison string to use in list filters for when a match is greater than the given value"),
    QStringLiteral(":>"), 2, true};

inline const ConfigDefinition UI_FILTER_COLUMN_GREATER_OR_EQUAL_TO{
    CONFIG_AREA_FILTERING, QStringLiteral("Filter"), QStringLiteral("UI_FILTER_COLUMN_GREATER_OR_EQUAL_TO"),
    QStringLiteral("Column greater or equal to"),
    QStringLiteral("Comparison string to use in list filters for when a match is greater than or equal to the given value"),
    QStringLiteral(":>="), 3, true};

inline const ConfigDefinition UI_FILTER_COLUMN_LESS_THAN{
    CONFIG_AREA_FILTERING, QStringLiteral("Filter"), QStringLiteral("UI_FILTER_COLUMN_LESS_THAN"),
    QStringLiteral("Column less than"),
    QStringLiteral("Comparison string to use in list filters for when a match is less than the given value"),
    QStringLiteral(":<"), 4, true};

inline const ConfigDefinition UI_FILTER_COLUMN_LESS_OR_EQUAL_TO{
    CONFIG_AREA_FILTERING, QStringLiteral("Filter"), QStringLiteral("UI_FILTER_COLUMN_LESS_OR_EQUAL_TO"),
    QStringLiteral("Column less or equal to"),
    QStringLiteral("Comparison string to use in list filters for when a match is less than or equal to the given value"),
    QStringLiteral(":<="), 5, true};

// The comma splits a filter into terms, so with this default "name:=a,cpus:>4" holds two. It
// should differ from the comparison strings above, since they are all preferences and a shared
// text would make a filter ambiguous.
inline const ConfigDefinition UI_FILTER_TERM_SEPARATOR{
    CONFIG_AREA_FILTERING, QStringLiteral("Filter"), QStringLiteral("UI_FILTER_TERM_SEPARATOR"),
    QStringLiteral("Term separator"),
    QStringLiteral("String to use to separate filter terms"),
    QStringLiteral(","), 6, true};

// clang-format on

// Areas of the settings view, one page each, in display order ("Security" has no page).
inline const QStringList SETTINGS_AREAS = {CONFIG_AREA_UI, CONFIG_AREA_VORN,
                                           CONFIG_AREA_CUSTOMIZATION, CONFIG_AREA_PLUGINS,
                                           CONFIG_AREA_FILTERING};

// The enable switches of the plugin types, in the order they are registered.
inline const QList<ConfigDefinition> PLUGIN_ENABLE_DEFINITIONS = {
    UI_ENABLED_SUBMISSION_PLUGINS, UI_ENABLED_JOB_PLUGINS,      UI_ENABLED_HOST_PLUGINS,
    UI_ENABLED_FRAME_PLUGINS,      UI_ENABLED_INSTANCE_PLUGINS, UI_ENABLED_PANEL_PLUGINS};
