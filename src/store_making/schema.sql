-- Schema of the store BD.sqlite.
-- Names are kept letter for letter as the program uses them
-- (Выпскник, Резульатапрактики, Офисныетехнлогии, технология.Наимеование, ...).
-- Dates are ISO 8601 text, yes/no is 0/1. Keys of rows the program inserts
-- are AUTOINCREMENT so a deleted key never comes back.

PRAGMA journal_mode = WAL;

CREATE TABLE "Специальность" (
  "Код"          INTEGER NOT NULL UNIQUE,
  "Наименование" VARCHAR(255)
);

CREATE TABLE "Город" (
  "Код"          INTEGER PRIMARY KEY AUTOINCREMENT,
  "Наименование" VARCHAR(255)
);

CREATE TABLE "Местопрактики" (
  "Код"            INTEGER PRIMARY KEY AUTOINCREMENT,
  "Наименованиепр" VARCHAR(255),
  "Город"          INTEGER,
  "Адрес"          VARCHAR(255)
);

CREATE TABLE "Учебноезаведение" (
  "Код"          INTEGER PRIMARY KEY AUTOINCREMENT,
  "Наименование" VARCHAR(255)
);

CREATE TABLE "Олимпиада" (
  "Код"              INTEGER PRIMARY KEY AUTOINCREMENT,
  "Наименование"     VARCHAR(255),
  "Город"            INTEGER,
  "Внутриколеджа"    BOOLEAN CHECK ("Внутриколеджа" IN (0, 1)),
  "Учебноезаведение" INTEGER
);

CREATE TABLE "Сертификат" (
  "Код"          INTEGER PRIMARY KEY AUTOINCREMENT,
  "Наименование" VARCHAR(255)
);

CREATE TABLE "технология" (
  "Код"         INTEGER PRIMARY KEY AUTOINCREMENT,
  "Наимеование" VARCHAR(255)
);

CREATE TABLE "Язык" (
  "Код"          INTEGER PRIMARY KEY AUTOINCREMENT,
  "Наименование" VARCHAR(255)
);

CREATE TABLE "Рез" (
  "Код"          INTEGER PRIMARY KEY,
  "Наименование" VARCHAR(255)
);

CREATE TABLE "Предприятие" (
  "Код"          INTEGER PRIMARY KEY AUTOINCREMENT,
  "Наименование" VARCHAR(255)
);

CREATE TABLE "Выпускник" (
  "Код"           INTEGER PRIMARY KEY AUTOINCREMENT,
  "Фамилия"       VARCHAR(50) CHECK (length("Фамилия") <= 50),
  "Имя"           VARCHAR(50) CHECK (length("Имя") <= 50),
  "Отчество"      VARCHAR(50) CHECK (length("Отчество") <= 50),
  "Специальность" INTEGER,
  "Среднийбалл"   DOUBLE,
  "Годвыпуска"    DATETIME
);

CREATE TABLE "Владениеязыком" (
  "Код"      INTEGER PRIMARY KEY AUTOINCREMENT,
  "Выпскник" INTEGER NOT NULL REFERENCES "Выпускник" ("Код") ON DELETE CASCADE,
  "Язык"     INTEGER
);
CREATE INDEX "Владениеязыком_Выпскник" ON "Владениеязыком" ("Выпскник");

CREATE TABLE "Налсертификат" (
  "Код"                INTEGER PRIMARY KEY AUTOINCREMENT,
  "Выпускник"          INTEGER NOT NULL REFERENCES "Выпускник" ("Код") ON DELETE CASCADE,
  "Наличиесертификата" INTEGER
);
CREATE INDEX "Налсертификат_Выпускник" ON "Налсертификат" ("Выпускник");

CREATE TABLE "Офисныетехнлогии" (
  "Код"        INTEGER PRIMARY KEY AUTOINCREMENT,
  "Выпускник"  INTEGER NOT NULL REFERENCES "Выпускник" ("Код") ON DELETE CASCADE,
  "Технология" INTEGER
);
CREATE INDEX "Офисныетехнлогии_Выпускник" ON "Офисныетехнлогии" ("Выпускник");

CREATE TABLE "Резульатапрактики" (
  "Код"       INTEGER PRIMARY KEY AUTOINCREMENT,
  "Выпускник" INTEGER NOT NULL REFERENCES "Выпускник" ("Код") ON DELETE CASCADE,
  "Место"     INTEGER,
  "Прошел"    INTEGER
);
CREATE INDEX "Резульатапрактики_Выпускник" ON "Резульатапрактики" ("Выпускник");

CREATE TABLE "Участиеволимп" (
  "Код"       INTEGER PRIMARY KEY AUTOINCREMENT,
  "Выпускник" INTEGER NOT NULL REFERENCES "Выпускник" ("Код") ON DELETE CASCADE,
  "Олимпиада" INTEGER,
  "Результат" VARCHAR(50) CHECK (length("Результат") <= 50)
);
CREATE INDEX "Участиеволимп_Выпускник" ON "Участиеволимп" ("Выпускник");

INSERT INTO "Рез" ("Код", "Наименование") VALUES
  (2, 'неудовлетворительно'),
  (3, 'удовлетворительно'),
  (4, 'хорошо'),
  (5, 'отлично');
