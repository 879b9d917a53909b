-- Privilege store: users belong to teams with roles; roles hold privileges at levels of power.
-- Foreign keys are declared for readers of the schema; SQLite leaves them unenforced.

CREATE TABLE users (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    username VARCHAR(100)
);

CREATE TABLE teams (
    id INTEGER PRIMARY KEY,
    name TEXT NOT NULL,
    "type" INTEGER REFERENCES team_types (id),
    power INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE roles (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name VARCHAR(100)
);

CREATE TABLE privileges (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    "key" TEXT(128) NOT NULL,
    name TEXT(64),
    description TEXT(256)
);

CREATE TABLE privilege_levels (
    id INTEGER PRIMARY KEY,
    name TEXT(128) NOT NULL,
    power INTEGER NOT NULL DEFAULT 0
);

CREATE TABLE trackables (
    id INTEGER PRIMARY KEY AUTOINCREMENT,
    name TEXT(128) NOT NULL
);

CREATE TABLE role_privileges (
    role INTEGER NOT NULL REFERENCES roles (id) ON DELETE CASCADE,
    trackable INTEGER NOT NULL REFERENCES trackables (id) ON DELETE CASCADE,
    privilege INTEGER NOT NULL REFERENCES privileges (id) ON DELETE CASCADE,
    privilege_level INTEGER NOT NULL REFERENCES privilege_levels (id) ON DELETE CASCADE,
    UNIQUE (role, trackable, privilege)
);

CREATE TABLE user_to_team_to_role (
    "user" INTEGER NOT NULL REFERENCES users (id) ON DELETE CASCADE,
    team INTEGER NOT NULL DEFAULT 0 REFERENCES teams (id) ON DELETE CASCADE,
    role INTEGER NOT NULL REFERENCES roles (id) ON DELETE CASCADE,
    UNIQUE ("user", role, team)
);

-- One row per trackable, user name and privilege: the grant that reaches the user through the
-- team of greatest power wins.
CREATE VIEW v_all_privileges AS
SELECT username, role, team, trackable, privilege, privilege_level
FROM (
    SELECT u.username AS username,
           r.name AS role,
           t.name AS team,
           tr.name AS trackable,
           p."key" AS privilege,
           pl.name AS privilege_level,
           ROW_NUMBER() OVER (
               PARTITION BY tr.name, u.username, p."key"
               ORDER BY t.power DESC, t.id, r.id
           ) AS rank_in_group
    FROM user_to_team_to_role m
    JOIN users u ON u.id = m."user"
    JOIN teams t ON t.id = m.team
    JOIN roles r ON r.id = m.role
    JOIN role_privileges rp ON rp.role = m.role
    JOIN trackables tr ON tr.id = rp.trackable
    JOIN privileges p ON p.id = rp.privilege
    JOIN privilege_levels pl ON pl.id = rp.privilege_level
)
WHERE rank_in_group = 1;

CREATE VIEW v_role_privileges AS
SELECT tr.name AS trackable,
       p."key" AS privilege,
       r.name AS role,
       pl.name AS privilege_level
FROM role_privileges rp
JOIN trackables tr ON tr.id = rp.trackable
JOIN privileges p ON p.id = rp.privilege
JOIN roles r ON r.id = rp.role
JOIN privilege_levels pl ON pl.id = rp.privilege_level;

CREATE VIEW v_user_roles AS
SELECT u.username AS username,
       r.name AS role,
       t.name AS team
FROM user_to_team_to_role m
JOIN users u ON u.id = m."user"
JOIN roles r ON r.id = m.role
JOIN teams t ON t.id = m.team;

CREATE VIEW v_roles AS
SELECT id, name FROM roles WHERE name IS NOT 'no_user';
