-- Change notifications: every workstation's open lists follow the database.
--
-- A maintainer runs this once on the plant's database, as the owner of the
-- tables named below:
--   psql -v ON_ERROR_STOP=1 -d <database> -f db/notify.sql
-- schema.sql includes it, so new databases have it from the start. Running it
-- again changes nothing. Without it the program works as before: its lists
-- show what they read at their last reload.
--
-- Each statement that changes one of these tables sends, when its transaction
-- commits, a notification on the channel tabel_changes whose payload names the
-- table and what of it changed:
--   accounts_dep.smena 2026-03-05 2     journal entries of a date and shift
--   accounts_dep.fatigue 2026-03-05     auxiliary works of a date
--   accounts_dep.h_tabel 2026-03        the hours sheet of a month
--   accounts_dep.oper                   a table without dates: any row
-- A statement sends one notification per distinct date and shift (or date, or
-- month) it touched, not one per row, and the server folds identical ones of
-- one transaction into one. A statement touching more than 100 of them (an
-- import of years of entries) sends the table's name alone. A statement that
-- touches no row sends nothing.
--
-- The triggers are statement-level: what a writer pays is one small query
-- over the rows its statement changed (the statement's transition tables) and
-- the payloads queued at commit, whether or not anybody listens.

SET client_min_messages = warning;

-- Sends one notification per key, or the table alone beyond 100 keys.
CREATE OR REPLACE FUNCTION accounts_dep.tabel_notify_keys(tbl text, keys text[])
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    k text;
BEGIN
    IF keys IS NULL OR cardinality(keys) = 0 THEN
        RETURN;
    END IF;
    IF cardinality(keys) > 100 THEN
        PERFORM pg_notify('tabel_changes', tbl);
        RETURN;
    END IF;
    FOREACH k IN ARRAY keys LOOP
        PERFORM pg_notify('tabel_changes', tbl || ' ' || k);
    END LOOP;
END $$;

-- The journal: the date and shift of each row before and after.
CREATE OR REPLACE FUNCTION accounts_dep.tabel_notify_smena()
RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    keys text[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(DISTINCT to_char(data, 'YYYY-MM-DD') || ' ' || coalesce(smena, 0)) INTO keys
          FROM tabel_new WHERE data IS NOT NULL;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(DISTINCT to_char(data, 'YYYY-MM-DD') || ' ' || coalesce(smena, 0)) INTO keys
          FROM tabel_old WHERE data IS NOT NULL;
    ELSE
        SELECT array_agg(DISTINCT to_char(data, 'YYYY-MM-DD') || ' ' || coalesce(smena, 0)) INTO keys
          FROM (SELECT data, smena FROM tabel_old UNION ALL SELECT data, smena FROM tabel_new) r
         WHERE data IS NOT NULL;
    END IF;
    PERFORM accounts_dep.tabel_notify_keys(TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME, keys);
    RETURN NULL;
END $$;

-- Auxiliary works: the date of each row before and after.
CREATE OR REPLACE FUNCTION accounts_dep.tabel_notify_fatigue()
RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    keys text[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(DISTINCT to_char(d_date, 'YYYY-MM-DD')) INTO keys
          FROM tabel_new WHERE d_date IS NOT NULL;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(DISTINCT to_char(d_date, 'YYYY-MM-DD')) INTO keys
          FROM tabel_old WHERE d_date IS NOT NULL;
    ELSE
        SELECT array_agg(DISTINCT to_char(d_date, 'YYYY-MM-DD')) INTO keys
          FROM (SELECT d_date FROM tabel_old UNION ALL SELECT d_date FROM tabel_new) r
         WHERE d_date IS NOT NULL;
    END IF;
    PERFORM accounts_dep.tabel_notify_keys(TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME, keys);
    RETURN NULL;
END $$;

-- The hours sheet: the month of each row before and after.
CREATE OR REPLACE FUNCTION accounts_dep.tabel_notify_h_tabel()
RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    keys text[];
BEGIN
    IF TG_OP = 'INSERT' THEN
        SELECT array_agg(DISTINCT year || '-' || lpad(month::text, 2, '0')) INTO keys
          FROM tabel_new WHERE year IS NOT NULL AND month IS NOT NULL;
    ELSIF TG_OP = 'DELETE' THEN
        SELECT array_agg(DISTINCT year || '-' || lpad(month::text, 2, '0')) INTO keys
          FROM tabel_old WHERE year IS NOT NULL AND month IS NOT NULL;
    ELSE
        SELECT array_agg(DISTINCT year || '-' || lpad(month::text, 2, '0')) INTO keys
          FROM (SELECT year, month FROM tabel_old UNION ALL SELECT year, month FROM tabel_new) r
         WHERE year IS NOT NULL AND month IS NOT NULL;
    END IF;
    PERFORM accounts_dep.tabel_notify_keys(TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME, keys);
    RETURN NULL;
END $$;

-- Tables without dates: the table's name, when the statement changed a row.
CREATE OR REPLACE FUNCTION accounts_dep.tabel_notify_table()
RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    touched boolean;
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        touched := true;
    ELSIF TG_OP = 'DELETE' THEN
        touched := EXISTS (SELECT 1 FROM tabel_old);
    ELSE
        touched := EXISTS (SELECT 1 FROM tabel_new);
    END IF;
    IF touched THEN
        PERFORM pg_notify('tabel_changes', TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME);
    END IF;
    RETURN NULL;
END $$;

-- The triggers of one table: transition tables allow one event per trigger,
-- so insert, update and delete each have one; a truncate names the table.
CREATE OR REPLACE FUNCTION accounts_dep.tabel_notify_install(tbl regclass, fn text)
RETURNS void LANGUAGE plpgsql AS $$
BEGIN
    EXECUTE format('DROP TRIGGER IF EXISTS tabel_notify_ins ON %s', tbl);
    EXECUTE format('DROP TRIGGER IF EXISTS tabel_notify_upd ON %s', tbl);
    EXECUTE format('DROP TRIGGER IF EXISTS tabel_notify_del ON %s', tbl);
    EXECUTE format('DROP TRIGGER IF EXISTS tabel_notify_trunc ON %s', tbl);
    EXECUTE format('CREATE TRIGGER tabel_notify_ins AFTER INSERT ON %s REFERENCING NEW TABLE AS tabel_new '
                   'FOR EACH STATEMENT EXECUTE FUNCTION %s()', tbl, fn);
    EXECUTE format('CREATE TRIGGER tabel_notify_upd AFTER UPDATE ON %s REFERENCING OLD TABLE AS tabel_old '
                   'NEW TABLE AS tabel_new FOR EACH STATEMENT EXECUTE FUNCTION %s()', tbl, fn);
    EXECUTE format('CREATE TRIGGER tabel_notify_del AFTER DELETE ON %s REFERENCING OLD TABLE AS tabel_old '
                   'FOR EACH STATEMENT EXECUTE FUNCTION %s()', tbl, fn);
    EXECUTE format('CREATE TRIGGER tabel_notify_trunc AFTER TRUNCATE ON %s '
                   'FOR EACH STATEMENT EXECUTE FUNCTION accounts_dep.tabel_notify_table()', tbl);
END $$;

DO $$
DECLARE
    t text;
BEGIN
    PERFORM accounts_dep.tabel_notify_install('accounts_dep.smena', 'accounts_dep.tabel_notify_smena');
    PERFORM accounts_dep.tabel_notify_install('accounts_dep.fatigue', 'accounts_dep.tabel_notify_fatigue');
    PERFORM accounts_dep.tabel_notify_install('accounts_dep.h_tabel', 'accounts_dep.tabel_notify_h_tabel');
    FOREACH t IN ARRAY ARRAY[
        'accounts_dep.person', 'accounts_dep.oper', 'accounts_dep.norm', 'accounts_dep.vid_oper',
        -- The plant's tables whose rows the lists show: products (written by
        -- the products list), product groups and nomenclature, names.
        'cmn_gds_and_srv.gds_and_srv', 'cmn_classifier.item', 'cmn_contractor.person']
    LOOP
        -- Another system's table gets a trigger only from its owner; anyone
        -- else is told, and the lists showing it then follow it at their own
        -- reloads only.
        IF pg_has_role((SELECT relowner FROM pg_class WHERE oid = t::regclass), 'USAGE') THEN
            PERFORM accounts_dep.tabel_notify_install(t::regclass, 'accounts_dep.tabel_notify_table');
        ELSE
            RAISE WARNING 'no change notifications for %: only its owner may add them', t;
        END IF;
    END LOOP;
END $$;
