-- Change notices of a store on a PostgreSQL server: every statement that
-- inserts, updates or deletes rows of one of the program's tables sends one
-- notice on the channel "vypusknik_changes" in its own transaction, so the
-- server delivers it when (and only if) the transaction commits, to every
-- desk that listens. The payload is "table|operation|keys": the operation's
-- first letter (I, U or D) and the keys ("Код") of the rows, separated by
-- commas; no keys when a statement changed more than 100 rows (any row of
-- the table may have changed). Running this script again changes nothing.

CREATE OR REPLACE FUNCTION vypusknik_notify_change() RETURNS trigger
LANGUAGE plpgsql AS $body$
DECLARE
  n    bigint;
  keys text;
BEGIN
  IF TG_OP = 'INSERT' THEN
    SELECT count(*), string_agg(k::text, ',' ORDER BY k) INTO n, keys
      FROM (SELECT "Код" AS k FROM vypusknik_new LIMIT 101) s;
  ELSIF TG_OP = 'DELETE' THEN
    SELECT count(*), string_agg(k::text, ',' ORDER BY k) INTO n, keys
      FROM (SELECT "Код" AS k FROM vypusknik_old LIMIT 101) s;
  ELSE
    -- A changed key names the row under both keys.
    SELECT count(*), string_agg(k::text, ',' ORDER BY k) INTO n, keys
      FROM ((SELECT "Код" AS k FROM vypusknik_old LIMIT 101)
            UNION (SELECT "Код" FROM vypusknik_new LIMIT 101)) s;
  END IF;
  IF n = 0 THEN
    RETURN NULL;
  END IF;
  IF n > 100 THEN
    keys := '';
  END IF;
  PERFORM pg_notify('vypusknik_changes', TG_TABLE_NAME || '|' || left(TG_OP, 1) || '|' || coalesce(keys, ''));
  RETURN NULL;
END
$body$;

DO $body$
DECLARE
  t text;
BEGIN
  FOREACH t IN ARRAY ARRAY['Специальность', 'Город', 'Местопрактики', 'Учебноезаведение', 'Олимпиада',
                           'Сертификат', 'технология', 'Язык', 'Рез', 'Предприятие', 'Выпускник',
                           'Владениеязыком', 'Налсертификат', 'Офисныетехнлогии', 'Резульатапрактики',
                           'Участиеволимп'] LOOP
    EXECUTE format('DROP TRIGGER IF EXISTS vypusknik_inserted ON %I', t);
    EXECUTE format('DROP TRIGGER IF EXISTS vypusknik_updated ON %I', t);
    EXECUTE format('DROP TRIGGER IF EXISTS vypusknik_deleted ON %I', t);
    EXECUTE format('CREATE TRIGGER vypusknik_inserted AFTER INSERT ON %I '
                   'REFERENCING NEW TABLE AS vypusknik_new '
                   'FOR EACH STATEMENT EXECUTE FUNCTION vypusknik_notify_change()', t);
    EXECUTE format('CREATE TRIGGER vypusknik_updated AFTER UPDATE ON %I '
                   'REFERENCING OLD TABLE AS vypusknik_old NEW TABLE AS vypusknik_new '
                   'FOR EACH STATEMENT EXECUTE FUNCTION vypusknik_notify_change()', t);
    EXECUTE format('CREATE TRIGGER vypusknik_deleted AFTER DELETE ON %I '
                   'REFERENCING OLD TABLE AS vypusknik_old '
                   'FOR EACH STATEMENT EXECUTE FUNCTION vypusknik_notify_change()', t);
  END LOOP;
END
$body$;
