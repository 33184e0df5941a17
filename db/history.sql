-- Change history of the department's tables: who changed what, and when.
--
-- Run once by the database owner on the plant's database (running it again
-- changes nothing):
--   psql -v ON_ERROR_STOP=1 -d <database> -f db/history.sql
-- schema.sql includes it, so new databases have it from the start.
--
-- Every insert, change and delete of the shift journal (smena), the
-- auxiliary works (fatigue), the monthly hours sheet (h_tabel), operations
-- (oper), operation kinds (vid_oper), norms (norm) and workers (person) adds
-- one row to accounts_dep.history, whoever makes it: the program, another
-- of the plant's systems, psql. A change records only the columns that
-- changed, each with its value before and after.
--
-- Who: the program says so itself once per session, through settings of its
-- own that the triggers read (tabel.role, tabel.host, tabel.os_user,
-- tabel.build) and application_name; for a session that sets none of them
-- the row keeps what the server knows: the client's address, the
-- application name and the database user. For the hours sheet the program
-- also says what wrote the cell (tabel.cause: posting, rebuild, import).
--
-- The triggers never stand in the way of a write: the history table has no
-- key, no check and no required column that a write could break, every
-- setting is read as optional text and cut to a sane length, nothing is
-- cast that could fail, and the function runs with a fixed search path as
-- the owner of the history, so odd session settings and the privileges of
-- whoever writes do not matter. They are AFTER triggers that return
-- nothing, so no statement's row count or RETURNING changes. Only
-- session_replication_role = replica, which a superuser sets to copy data
-- without side effects, switches them off.

SET client_min_messages = warning;

CREATE SCHEMA IF NOT EXISTS accounts_dep;

-- changes: for an insert the new row, for a delete the old row (columns
--   that were NULL left out), for a change each changed column as
--   [before, after];
-- row_key: for a change, the columns that say which record it is (the
--   worker, date, shift...) as they are after it;
-- worker: the worker the row is about (smena.w_id, fatigue.id_p,
--   h_tabel.w_id, person.id);
-- cause: what wrote a cell of the hours sheet (posting, rebuild, import;
--   NULL for anything else);
-- program_role ... build: what the program's session says about itself;
-- application, db_user, client_addr: what every session says.
CREATE TABLE IF NOT EXISTS accounts_dep.history (
    id           bigserial,
    changed_at   timestamptz DEFAULT clock_timestamp(),
    table_name   text,
    row_id       numeric,
    action       text,
    changes      jsonb,
    row_key      jsonb,
    worker       numeric,
    cause        text,
    program_role text,
    client_addr  inet,
    client_host  text,
    os_user      text,
    build        text,
    application  text,
    db_user      text
);
-- The history of one record, and the changes of a period.
CREATE INDEX IF NOT EXISTS history_row_idx ON accounts_dep.history (table_name, row_id);
CREATE INDEX IF NOT EXISTS history_changed_at_idx ON accounts_dep.history (changed_at);

-- The trigger of every table: a row inserted, changed or deleted, or the
-- table emptied at once (TRUNCATE, one row saying so). Arguments: the
-- column naming the row's worker ('' for none), then the columns that say
-- which record it is.
CREATE OR REPLACE FUNCTION accounts_dep.history_record() RETURNS trigger
LANGUAGE plpgsql SECURITY DEFINER SET search_path = pg_catalog, pg_temp AS $$
DECLARE
    new_row jsonb;
    old_row jsonb;
    row_now jsonb;
    changed jsonb;
    rec_key jsonb;
    v_id jsonb;
    v_worker jsonb;
BEGIN
    IF TG_OP = 'INSERT' THEN
        row_now := to_jsonb(NEW);
        changed := jsonb_strip_nulls(row_now);
    ELSIF TG_OP = 'DELETE' THEN
        row_now := to_jsonb(OLD);
        changed := jsonb_strip_nulls(row_now);
    ELSIF TG_OP = 'UPDATE' THEN
        new_row := to_jsonb(NEW);
        old_row := to_jsonb(OLD);
        -- A write of the values a row has already (a posting of an
        -- unchanged day) is no change.
        IF new_row = old_row THEN
            RETURN NULL;
        END IF;
        row_now := new_row;
        SELECT jsonb_object_agg(n.key, jsonb_build_array(old_row -> n.key, n.value))
          INTO changed
          FROM jsonb_each(new_row) AS n
         WHERE n.value IS DISTINCT FROM old_row -> n.key;
        SELECT jsonb_object_agg(k, new_row -> k)
          INTO rec_key
          FROM unnest(TG_ARGV) AS k
         WHERE new_row ? k;
    END IF;
    v_id := row_now -> 'id';
    IF TG_NARGS > 0 AND TG_ARGV[0] <> '' THEN
        v_worker := row_now -> TG_ARGV[0];
    END IF;
    INSERT INTO accounts_dep.history
        (changed_at, table_name, row_id, action, changes, row_key, worker, cause, program_role,
         client_addr, client_host, os_user, build, application, db_user)
    VALUES (
        clock_timestamp(),
        TG_TABLE_NAME,
        CASE WHEN jsonb_typeof(v_id) = 'number' THEN v_id::numeric END,
        left(TG_OP, 1),
        changed,
        rec_key,
        CASE WHEN jsonb_typeof(v_worker) = 'number' THEN v_worker::numeric END,
        CASE WHEN TG_TABLE_NAME = 'h_tabel'
             THEN left(nullif(current_setting('tabel.cause', true), ''), 32) END,
        left(nullif(current_setting('tabel.role', true), ''), 64),
        inet_client_addr(),
        left(nullif(current_setting('tabel.host', true), ''), 255),
        left(nullif(current_setting('tabel.os_user', true), ''), 255),
        left(nullif(current_setting('tabel.build', true), ''), 64),
        left(nullif(current_setting('application_name', true), ''), 255),
        session_user::text);
    RETURN NULL;
END
$$;

-- The tables, each with its worker column and the columns that say which
-- record a row is. Made again in one statement, so that no table is ever
-- left without its trigger.
DO $$
DECLARE
    tbl text;
    args text;
BEGIN
    FOR tbl, args IN VALUES
        ('smena',    $a$'w_id', 'data', 'smena', 'i_id', 'o_id', 'color'$a$),
        ('fatigue',  $a$'id_p', 'd_date', 'id_o', 'id_nom', 'i_night'$a$),
        ('h_tabel',  $a$'w_id', 'smena', 'month', 'year', 'i_type', 'i_night'$a$),
        ('oper',     $a$'', 'vid', 'naimen', 'i_id'$a$),
        ('vid_oper', $a$'', 'vid'$a$),
        ('norm',     $a$'', 'o_id'$a$),
        ('person',   $a$'id', 'fio'$a$)
    LOOP
        EXECUTE format('DROP TRIGGER IF EXISTS history_record ON accounts_dep.%I', tbl);
        EXECUTE format('CREATE TRIGGER history_record AFTER INSERT OR UPDATE OR DELETE ON accounts_dep.%I '
                       'FOR EACH ROW EXECUTE FUNCTION accounts_dep.history_record(%s)', tbl, args);
        EXECUTE format('DROP TRIGGER IF EXISTS history_truncate ON accounts_dep.%I', tbl);
        EXECUTE format('CREATE TRIGGER history_truncate AFTER TRUNCATE ON accounts_dep.%I '
                       'FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.history_record(%s)', tbl, args);
    END LOOP;
END $$;
