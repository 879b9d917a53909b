-- Per-user logins for the central preference database: every account logs in as a role of its
-- own (member of prefs_users) and may write only its own rows at the user level; members of
-- prefs_admins write every level. Run after preferences.sql (with app_role = prefs_users), as
-- the database owner, connected to the database:
--     psql -v ON_ERROR_STOP=1 -d tsm -f preferences-per-user.sql
-- scripts/setup-preference-db.sh --per-user does this. Safe to run again.

SET client_min_messages = warning;
BEGIN;
SET LOCAL search_path TO prefs, public;

CREATE OR REPLACE FUNCTION prefs.is_preference_admin() RETURNS boolean
    LANGUAGE sql STABLE
    AS $$ SELECT pg_has_role(current_user, 'prefs_admins', 'MEMBER') $$;

-- Keys: everybody reads them; listing, renaming, retyping and removing them is an
-- administrator's. The set-up script lists every key of the program with its factory default
-- (preference-defaults.sql); a release that adds keys is followed by running it again. A key a
-- user could list, with a factory value of their choosing, would reach every other user.
ALTER TABLE preferences ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS keys_read ON preferences;
CREATE POLICY keys_read ON preferences FOR SELECT TO prefs_users USING (true);
DROP POLICY IF EXISTS keys_add ON preferences;
DROP POLICY IF EXISTS keys_admin ON preferences;
CREATE POLICY keys_admin ON preferences FOR ALL TO prefs_users
    USING (prefs.is_preference_admin()) WITH CHECK (prefs.is_preference_admin());

-- Values: everybody reads them (the merge needs every level); a user writes only rows of their
-- own name at the user level. Every other level, the factory defaults included, is an
-- administrator's.
ALTER TABLE preference_values ENABLE ROW LEVEL SECURITY;
DROP POLICY IF EXISTS values_read ON preference_values;
CREATE POLICY values_read ON preference_values FOR SELECT TO prefs_users USING (true);
DROP POLICY IF EXISTS values_own ON preference_values;
CREATE POLICY values_own ON preference_values FOR ALL TO prefs_users
    USING (level = 3 AND lower("user") = lower(current_user))
    WITH CHECK (level = 3 AND lower("user") = lower(current_user));
DROP POLICY IF EXISTS values_first_default ON preference_values;
DROP POLICY IF EXISTS values_admin ON preference_values;
CREATE POLICY values_admin ON preference_values FOR ALL TO prefs_users
    USING (prefs.is_preference_admin()) WITH CHECK (prefs.is_preference_admin());

-- Layouts, tree presets and level functions: each user's own.
DO $$
DECLARE
    owned text;
BEGIN
    FOREACH owned IN ARRAY ARRAY['layouts', 'tree_model_presets', 'tree_model_level_functions']
    LOOP
        EXECUTE format('ALTER TABLE prefs.%I ENABLE ROW LEVEL SECURITY', owned);
        EXECUTE format('DROP POLICY IF EXISTS own_rows ON prefs.%I', owned);
        EXECUTE format('CREATE POLICY own_rows ON prefs.%I FOR ALL TO prefs_users '
                       'USING (lower(username) = lower(current_user)) '
                       'WITH CHECK (lower(username) = lower(current_user))', owned);
        EXECUTE format('DROP POLICY IF EXISTS admin_rows ON prefs.%I', owned);
        EXECUTE format('CREATE POLICY admin_rows ON prefs.%I FOR ALL TO prefs_users '
                       'USING (prefs.is_preference_admin()) '
                       'WITH CHECK (prefs.is_preference_admin())', owned);
    END LOOP;
END
$$;

GRANT EXECUTE ON FUNCTION prefs.is_preference_admin() TO prefs_users;

COMMIT;
