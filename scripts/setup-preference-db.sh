#!/usr/bin/env bash
# Creates the central preference database on a PostgreSQL server, or completes an existing one:
# the login role "prefs", the database "tsm" and its schema "prefs" with tables, view and the
# rows of the value types and levels.
#
#   PREFS_PASSWORD=... scripts/setup-preference-db.sh [-h HOST] [-p PORT] [-U ADMIN]
#
# ADMIN must be allowed to create roles and databases; its own password comes the usual psql
# ways (PGPASSWORD, ~/.pgpass, a prompt). PREFS_PASSWORD is the password the program logs in with
# (its setting TSM_VORN_PREFERENCES_PASSWORD); without it the script asks for it. An existing
# role gets this password. Nothing that exists is dropped.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
schema_file="$here/../resources/sql/preferences.sql"
app_role=prefs
database=tsm

psql_args=(-X -q -v ON_ERROR_STOP=1)
while getopts "h:p:U:" opt; do
    case "$opt" in
    h) psql_args+=(-h "$OPTARG") ;;
    p) psql_args+=(-p "$OPTARG") ;;
    U) psql_args+=(-U "$OPTARG") ;;
    *) echo "usage: $0 [-h HOST] [-p PORT] [-U ADMIN]" >&2; exit 2 ;;
    esac
done

if [ -z "${PREFS_PASSWORD:-}" ]; then
    if [ ! -t 0 ]; then
        echo "PREFS_PASSWORD is not set" >&2
        exit 2
    fi
    read -r -s -p "Password for role $app_role: " PREFS_PASSWORD
    echo
fi
export PREFS_PASSWORD

# The password travels in the environment and is quoted by the server's format(), so it never
# shows in a process list and any character is allowed.
psql "${psql_args[@]}" -d postgres -v app_role="$app_role" -v database="$database" <<'SQL'
SET log_statement = 'none';
\getenv app_password PREFS_PASSWORD
SELECT format('CREATE ROLE %I LOGIN', :'app_role')
    WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'app_role') \gexec
SELECT format('ALTER ROLE %I LOGIN PASSWORD %L', :'app_role', :'app_password') \gexec
SELECT format('CREATE DATABASE %I TEMPLATE template0 ENCODING %L', :'database', 'UTF8')
    WHERE NOT EXISTS (SELECT 1 FROM pg_database WHERE datname = :'database') \gexec
SELECT format('GRANT CONNECT ON DATABASE %I TO %I', :'database', :'app_role') \gexec
SQL

psql "${psql_args[@]}" -d "$database" -v app_role="$app_role" -f "$schema_file"
echo "Preference database '$database' ready for role '$app_role'."
