#!/usr/bin/env bash
# Creates the central preference database on a PostgreSQL server, or completes an existing one:
# the database (default "tsm") and its schema "prefs" with tables, view and the rows of the value
# types and levels, and the roles the program logs in with.
#
#   PREFS_PASSWORD=... scripts/setup-preference-db.sh [-h HOST] [-p PORT] [-U ADMIN] [-d DATABASE]
#   scripts/setup-preference-db.sh --per-user [-h ...] [-d ...] [-u ACCOUNT]... [-a ACCOUNT]...
#                                  [-P PASSWORD_FILE]
#
# Shared mode (the default): every client logs in as the one role "prefs", which may write every
# row. PREFS_PASSWORD is its password (the program's setting TSM_VORN_PREFERENCES_PASSWORD);
# without it the script asks. An existing role gets this password.
#
# Per-user mode (--per-user): each account (-u, or -a for an administrator) gets a login role of
# its own name, lower-cased, in the group prefs_users (administrators also in prefs_admins).
# Row-level security lets a user write only rows of their own name at the user level (and their
# own layouts, presets and level functions); only administrators write the other levels. The
# program logs in this way when its setting TSM_VORN_PREFERENCES_LOGIN is "account". Without a
# password a role logs in by peer authentication on the server's socket (or however pg_hba.conf
# says); -P names a file of "account password" lines, one per account. The shared role gets no
# access to a per-user database. Run it again to add accounts.
#
# In per-user mode no user may list a key or write a factory default, so the script lists every
# key of the program with its factory default. When a release adds keys, the administrator runs
# the script of that release once more (accounts are optional then):
#     scripts/setup-preference-db.sh --per-user [-h HOST] [-p PORT] [-U ADMIN] [-d DATABASE]
# Keys and values that exist stay as they are.
#
# ADMIN must be allowed to create roles and databases; its own password comes the usual psql
# ways (PGPASSWORD, ~/.pgpass, a prompt). Nothing that exists is dropped.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
schema_file="$here/../resources/sql/preferences.sql"
per_user_file="$here/../resources/sql/preferences-per-user.sql"
defaults_file="$here/../resources/sql/preference-defaults.sql"
app_role=prefs
database=tsm
per_user=0
accounts=()
administrators=()
password_file=

usage() {
    echo "usage: $0 [--per-user] [-h HOST] [-p PORT] [-U ADMIN] [-d DATABASE]" \
        "[-u ACCOUNT]... [-a ACCOUNT]... [-P PASSWORD_FILE]" >&2
    exit 2
}

arguments=()
for argument in "$@"; do
    if [ "$argument" = "--per-user" ]; then per_user=1; else arguments+=("$argument"); fi
done
set -- ${arguments[@]+"${arguments[@]}"}

psql_args=(-X -q -v ON_ERROR_STOP=1)
while getopts "h:p:U:d:u:a:P:" opt; do
    case "$opt" in
    h) psql_args+=(-h "$OPTARG") ;;
    p) psql_args+=(-p "$OPTARG") ;;
    U) psql_args+=(-U "$OPTARG") ;;
    d) database=$OPTARG ;;
    u) accounts+=("${OPTARG,,}") ;;
    a) administrators+=("${OPTARG,,}") ;;
    P) password_file=$OPTARG ;;
    *) usage ;;
    esac
done
if [ "$per_user" -eq 0 ] && { [ ${#accounts[@]} -gt 0 ] || [ ${#administrators[@]} -gt 0 ]; }; then
    echo "-u and -a belong to --per-user" >&2
    usage
fi

create_database() {
    psql "${psql_args[@]}" -d postgres -v database="$database" <<'SQL'
SELECT format('CREATE DATABASE %I TEMPLATE template0 ENCODING %L', :'database', 'UTF8')
    WHERE NOT EXISTS (SELECT 1 FROM pg_database WHERE datname = :'database') \gexec
SQL
}

# One login role; its password (if any) travels in the environment and is quoted by the
# server's format(), so it never shows in a process list and any character is allowed.
create_login() { # role group password
    ROLE_PASSWORD=$3 psql "${psql_args[@]}" -d postgres -v role="$1" -v group="$2" \
        -v database="$database" <<'SQL'
SET log_statement = 'none';
\getenv role_password ROLE_PASSWORD
SELECT format('CREATE ROLE %I LOGIN', :'role')
    WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = :'role') \gexec
SELECT format('ALTER ROLE %I LOGIN PASSWORD %L', :'role', :'role_password')
    WHERE :'role_password' <> '' \gexec
SELECT format('GRANT %I TO %I', :'group', :'role') WHERE :'group' <> '' \gexec
SELECT format('GRANT CONNECT ON DATABASE %I TO %I', :'database', :'role') \gexec
SQL
}

password_of() { # account
    [ -n "$password_file" ] || return 0
    awk -v account="$1" 'tolower($1) == account { sub(/^[^ ]+ /, ""); print; exit }' \
        "$password_file"
}

if [ "$per_user" -eq 0 ]; then
    if [ -z "${PREFS_PASSWORD:-}" ]; then
        if [ ! -t 0 ]; then
            echo "PREFS_PASSWORD is not set" >&2
            exit 2
        fi
        read -r -s -p "Password for role $app_role: " PREFS_PASSWORD
        echo
    fi
    create_database
    create_login "$app_role" "" "$PREFS_PASSWORD"
    psql "${psql_args[@]}" -d "$database" -v app_role="$app_role" -f "$schema_file"
    echo "Preference database '$database' ready for role '$app_role'."
    exit 0
fi

app_role=prefs_users
psql "${psql_args[@]}" -d postgres <<'SQL'
SELECT 'CREATE ROLE prefs_users NOLOGIN'
    WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'prefs_users') \gexec
SELECT 'CREATE ROLE prefs_admins NOLOGIN IN ROLE prefs_users'
    WHERE NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'prefs_admins') \gexec
SQL
create_database
psql "${psql_args[@]}" -d "$database" -v app_role="$app_role" -f "$schema_file"
psql "${psql_args[@]}" -d "$database" -f "$per_user_file"
psql "${psql_args[@]}" -d "$database" -f "$defaults_file"
for account in ${accounts[@]+"${accounts[@]}"}; do
    create_login "$account" prefs_users "$(password_of "$account")"
done
for account in ${administrators[@]+"${administrators[@]}"}; do
    create_login "$account" prefs_admins "$(password_of "$account")"
done
echo "Preference database '$database' ready for per-user logins."
