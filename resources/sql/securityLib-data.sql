-- Content the program ships with: levels, roles, the global team, the trackable and the grants.

INSERT INTO privilege_levels (id, name, power) VALUES
    (1, 'Basic', 1),
    (2, 'Advanced', 10),
    (3, 'Admin', 100);

INSERT INTO roles (id, name) VALUES
    (1, 'admin'),
    (2, 'artist'),
    (3, 'wrangler'),
    (4, 'user'),
    (5, 'no_user');

INSERT INTO teams (id, name, power) VALUES (0, 'global', 9999);

INSERT INTO trackables (id, name) VALUES (1, 'VornUI');

INSERT INTO privileges (id, "key", name, description) VALUES
    (1, 'VORN_ADMIN', 'Vorn Admin', ''),
    (2, 'VORN_SUDO_ADMIN', 'Vorn sudo Admin', ''),
    (3, 'VORN_IMPERSONATE_USER', 'Impersonate User', ''),
    (4, 'VORN_LOCK_HOST', 'Lock Host', ''),
    (5, 'VORN_SUBMIT_JOB', 'Submit Job', ''),
    (6, 'VORN_SUBMIT_CALLBACK', 'Submit Callback', ''),
    (7, 'VORN_SUBMIT_GLOBAL_CALLBACK', 'Submit Global Callback', ''),
    (8, 'VORN_KILL_JOB', 'Kill Job', ''),
    (9, 'VORN_REMOVE_JOB', 'Remove Job', ''),
    (10, 'VORN_MODIFY_JOB', 'Modify Job', ''),
    (11, 'VORN_PREEMPT_JOB', 'Preempt Job', ''),
    (13, 'VORN_BLOCK_JOB', 'Block Job', ''),
    (14, 'VORN_UNBLOCK_JOB', 'Unblock Job', ''),
    (15, 'VORN_INTERRUPT_JOB', 'Interrupt Job', ''),
    (16, 'VORN_COMPLETE_JOB', 'Complete Job', 'Internal supervisor use only'),
    (17, 'VORN_SUSPEND_JOB', 'Suspend Job', ''),
    (18, 'VORN_RESUME_JOB', 'Resume Job', ''),
    (19, 'VORN_RETRY_JOB', 'Retry Job', ''),
    (20, 'VORN_REQUEUE_JOB', 'Requeue Job', ''),
    (21, 'VORN_MIGRATE_JOB', 'Migrate Job', ''),
    (22, 'VORN_SHOVE_JOB', 'Shove Job', ''),
    (23, 'VORN_FAIL_JOB', 'Fail Job', ''),
    (24, 'VORN_RETIRE_JOB', 'Retire Job', ''),
    (25, 'VORN_BLOCK_WORKER', 'Block Worker', ''),
    (27, 'VORNUI_VIEW_JOB_LIST', 'VornUI View Job List', ''),
    (28, 'VORNUI_VIEW_WORKER_LIST', 'VornUI View Worker List', '');

-- Every grant is at "Admin" for "VornUI".
INSERT INTO role_privileges (role, trackable, privilege, privilege_level) VALUES
    (1, 1, 1, 3),
    (2, 1, 5, 3),
    (2, 1, 27, 3),
    (3, 1, 28, 3);
