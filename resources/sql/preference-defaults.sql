-- Every key of the program with its factory default, for the set-up script of the
-- preference database (scripts/setup-preference-db.sh). Generated from the program's
-- definitions: cmake --build build --target preference-defaults-sql. Do not edit.
-- Adds what is missing; existing keys and values stay as they are.

SET client_min_messages = warning;
BEGIN;
SET LOCAL search_path TO prefs, public;

CREATE TEMPORARY TABLE program_defaults (key text, description text, type text, value text)
    ON COMMIT DROP;
INSERT INTO program_defaults (key, description, type) VALUES
    ('ADDITIONAL_PLUGIN_PATHS', 'Additional plugin hierarchies (requires restart)', 'stringlist'),
    ('SEC_AUTOMATICALLY_ADD_UNKNOWN_USERS', 'Add new users to the security lib automatically', 'boolean'),
    ('SUBMISSION_ADDITIONAL_PLUGIN_PATHS', 'Additional submission plugin paths (requires restart)', 'stringlist'),
    ('UI_ENABLED_FRAME_PLUGINS', 'Enabled frame plugins', 'stringmap'),
    ('UI_ENABLED_HOST_PLUGINS', 'Enabled worker plugins', 'stringmap'),
    ('UI_ENABLED_INSTANCE_PLUGINS', 'Enabled instance plugins', 'stringmap'),
    ('UI_ENABLED_JOB_PLUGINS', 'Enabled job plugins', 'stringmap'),
    ('UI_ENABLED_PANEL_PLUGINS', 'Enabled panel plugins', 'stringmap'),
    ('UI_ENABLED_SUBMISSION_PLUGINS', 'Enabled submission plugins', 'stringmap'),
    ('UI_EXCLUDE_JOB_COLUMNS', 'Exclude database (job) columns', 'stringlist'),
    ('UI_EXTERNAL_VIEWERS', 'External viewers', 'stringmap'),
    ('UI_FILTER_COLUMN_EQUAL_TO', 'Column contains', 'text'),
    ('UI_FILTER_COLUMN_EXACT_EQUAL_TO', 'Column is', 'text'),
    ('UI_FILTER_COLUMN_GREATER_OR_EQUAL_TO', 'Column greater or equal to', 'text'),
    ('UI_FILTER_COLUMN_GREATER_THAN', 'Column greater than', 'text'),
    ('UI_FILTER_COLUMN_LESS_OR_EQUAL_TO', 'Column less or equal to', 'text'),
    ('UI_FILTER_COLUMN_LESS_THAN', 'Column less than', 'text'),
    ('UI_FILTER_TERM_SEPARATOR', 'Term separator', 'text'),
    ('UI_FONT_SIZE', 'Font size', 'integer'),
    ('UI_JOB_COLUMN_FILTERS', 'Filter database (job) columns', 'table'),
    ('UI_JOB_LIMIT_LAST_UPDATE', 'Limit jobs by last updated', 'boolean'),
    ('UI_JOB_LIMIT_N_DAYS', 'Job limit (n days)', 'real'),
    ('UI_JOB_LIMIT_N_JOBS', 'Job limit (n jobs)', 'integer'),
    ('UI_JOB_LIST_AS_TREE', 'View job list as a subjob tree', 'boolean'),
    ('UI_LOGFILE_COUNT_SYNC', 'Log files to keep (requires restart)', 'integer'),
    ('UI_MAX_LOGFILE_SIZE_SYNC', 'Max log file size (requires restart)', 'integer'),
    ('UI_MINIUI_SHORTCUT', 'Mini Joblist shortcut', 'text'),
    ('UI_OUTPUT_REGEXES', 'Output log regexes', 'stringlist'),
    ('UI_OUTPUT_REGEXES_IGNORE', 'Ignore output log regexes', 'stringlist'),
    ('UI_PANEL_TAB_POSITION', 'Panel tab position', 'choice'),
    ('UI_STATUS_BUTTONS_USE_THEME_HUE', 'Buttons use theme hue', 'boolean'),
    ('UI_STATUS_BUTTON_ICON_SIZE', 'Status button icon size', 'integer'),
    ('UI_STATUS_BUTTON_SHOW_ICONS', 'Show status icons', 'boolean'),
    ('UI_STATUS_BUTTON_SHOW_LABELS', 'Show status labels', 'boolean'),
    ('UI_SUBMISSION_REMEMBER_LAST_JOB', 'Remember the values from the last submission', 'boolean'),
    ('UI_VIEWER_PATH_REMAPPING', 'Viewer path remapping', 'stringmap'),
    ('VORN_AUTO_REFRESH_LOGS', 'Automatically refresh logs', 'boolean'),
    ('VORN_AUTO_REFRESH_LOG_INTERVAL', 'Logs refresh interval', 'real'),
    ('VORN_PIPELINE_DEVELOPERS', 'Users who have pipeline level access', 'boolean'),
    ('VORN_SUPERVISOR_TIMEOUT', 'Supervisor timeout', 'real');
UPDATE program_defaults d SET value = v.value FROM (VALUES
    ('ADDITIONAL_PLUGIN_PATHS', '{||INVERTED_COMMAS||||INVERTED_COMMAS||}'),
    ('SEC_AUTOMATICALLY_ADD_UNKNOWN_USERS', 'true'),
    ('SUBMISSION_ADDITIONAL_PLUGIN_PATHS', '{||INVERTED_COMMAS||||INVERTED_COMMAS||}'),
    ('UI_ENABLED_FRAME_PLUGINS', '{}'),
    ('UI_ENABLED_HOST_PLUGINS', '{}'),
    ('UI_ENABLED_INSTANCE_PLUGINS', '{}'),
    ('UI_ENABLED_JOB_PLUGINS', '{}'),
    ('UI_ENABLED_PANEL_PLUGINS', '{}'),
    ('UI_ENABLED_SUBMISSION_PLUGINS', '{}'),
    ('UI_EXCLUDE_JOB_COLUMNS', '{||INVERTED_COMMAS||||INVERTED_COMMAS||}'),
    ('UI_EXTERNAL_VIEWERS', '{}'),
    ('UI_FILTER_COLUMN_EQUAL_TO', ':='),
    ('UI_FILTER_COLUMN_EXACT_EQUAL_TO', ':=='),
    ('UI_FILTER_COLUMN_GREATER_OR_EQUAL_TO', ':>='),
    ('UI_FILTER_COLUMN_GREATER_THAN', ':>'),
    ('UI_FILTER_COLUMN_LESS_OR_EQUAL_TO', ':<='),
    ('UI_FILTER_COLUMN_LESS_THAN', ':<'),
    ('UI_FILTER_TERM_SEPARATOR', ','),
    ('UI_FONT_SIZE', '9'),
    ('UI_JOB_COLUMN_FILTERS', '[]'),
    ('UI_JOB_LIMIT_LAST_UPDATE', 'false'),
    ('UI_JOB_LIMIT_N_DAYS', '0'),
    ('UI_JOB_LIMIT_N_JOBS', '0'),
    ('UI_JOB_LIST_AS_TREE', 'false'),
    ('UI_LOGFILE_COUNT_SYNC', '3'),
    ('UI_MAX_LOGFILE_SIZE_SYNC', '3'),
    ('UI_MINIUI_SHORTCUT', 'CTRL+SHIFT+J'),
    ('UI_OUTPUT_REGEXES', '{||INVERTED_COMMAS||Error||INVERTED_COMMAS||, ||INVERTED_COMMAS||Warning||INVERTED_COMMAS||, ||INVERTED_COMMAS||COMMAND:||INVERTED_COMMAS||, ||INVERTED_COMMAS||retry/requeue||INVERTED_COMMAS||}'),
    ('UI_OUTPUT_REGEXES_IGNORE', '{||INVERTED_COMMAS||SUMMARY of ERRORS||INVERTED_COMMAS||, ||INVERTED_COMMAS||No errors||INVERTED_COMMAS||}'),
    ('UI_PANEL_TAB_POSITION', '{||INVERTED_COMMAS||Top||INVERTED_COMMAS||, ||INVERTED_COMMAS||Bottom||INVERTED_COMMAS||, ||INVERTED_COMMAS||Left||INVERTED_COMMAS||, ||INVERTED_COMMAS||Right||INVERTED_COMMAS||, ||INVERTED_COMMAS||Outer Sides||INVERTED_COMMAS||}, ||INVERTED_COMMAS||Top||INVERTED_COMMAS||'),
    ('UI_STATUS_BUTTONS_USE_THEME_HUE', 'false'),
    ('UI_STATUS_BUTTON_ICON_SIZE', '26'),
    ('UI_STATUS_BUTTON_SHOW_ICONS', 'true'),
    ('UI_STATUS_BUTTON_SHOW_LABELS', 'false'),
    ('UI_SUBMISSION_REMEMBER_LAST_JOB', 'false'),
    ('UI_VIEWER_PATH_REMAPPING', '{}'),
    ('VORN_AUTO_REFRESH_LOGS', 'false'),
    ('VORN_AUTO_REFRESH_LOG_INTERVAL', '1'),
    ('VORN_PIPELINE_DEVELOPERS', 'false'),
    ('VORN_SUPERVISOR_TIMEOUT', '60')
) AS v (key, value) WHERE v.key = d.key;

INSERT INTO preferences (key, description, type, "availableInPreferences", pipeline)
    SELECT d.key, d.description, COALESCE(t.id, 0), 1, 0
    FROM program_defaults d LEFT JOIN types t ON t.name = d.type
    ON CONFLICT (key) DO NOTHING;

INSERT INTO preference_values (preference, level, "user", version, value, mandate)
    SELECT p.id, 0, '!all', 0, d.value, 0
    FROM program_defaults d JOIN preferences p ON p.key = d.key
    WHERE NOT EXISTS (SELECT 1 FROM preference_values v WHERE v.preference = p.id
                      AND v.level = 0 AND v."user" = '!all');

COMMIT;
