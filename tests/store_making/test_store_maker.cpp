// Making stores: the schema letter for letter, its constraints, refusing to
// overwrite, and the demo and generated data sets.

#include "store_making/store_maker.h"
#include "sqlite_rows.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A plain connection to a made store, for looking inside it.
class Peek {
public:
    explicit Peek(const QString &path)
    {
        // Without the flag for creating, a path with no file is an error instead of a new empty
        // database, so a maker that made nothing cannot go unnoticed.
        if (sqlite3_open_v2(path.toUtf8().constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            throw std::runtime_error("cannot open " + path.toStdString());
    }
    ~Peek() { sqlite3_close_v2(m_db); }
    // The destructor closes the handle, so a copy would lead to a second close of the same one.
    Peek(const Peek &) = delete;
    Peek &operator=(const Peek &) = delete;

    // Runs sql with the given text parameters; true when it succeeded.
    bool tryExec(const QString &sql, const QStringList &params = {})
    {
        // SQL that does not compile throws in prepare, so false from tryExec means that the
        // statement failed while running, for instance on a constraint. A mistyped statement
        // cannot pass for an expected refusal.
        sqlite3_stmt *stmt = prepare(sql);
        for (int i = 0; i < params.size(); ++i) {
            const QByteArray text = params[i].toUtf8();
            // SQLite numbers parameters from 1. SQLITE_TRANSIENT makes it take its own copy, which
            // it needs because text is gone after each turn of the loop, before the statement
            // runs.
            sqlite3_bind_text(stmt, i + 1, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
        int rc;
        // Rows are passed over; the loop only runs the statement to its end. rc then tells a
        // finished run from a failed one.
        while ((rc = sqlite3_step(stmt)) == SQLITE_ROW) {
        }
        sqlite3_finalize(stmt);
        return rc == SQLITE_DONE;
    }
    void exec(const QString &sql)
    {
        if (!tryExec(sql))
            throw std::runtime_error(sql.toStdString() + ": " + sqlite3_errmsg(m_db));
    }

    // Every row of a query, each row's values joined by '|' (NULL as "∅").
    QStringList rows(const QString &sql) { return sqliteRows(m_db, sql); }
    // The first row only, with several columns still joined by '|'. A query without rows throws,
    // so that it cannot be taken for an empty text.
    QString text(const QString &sql)
    {
        const QStringList r = rows(sql);
        if (r.isEmpty())
            throw std::runtime_error("no rows: " + sql.toStdString());
        return r.first();
    }
    // Meant for queries that give a number, such as count(*): toLongLong turns any other text, the
    // "∅" of a NULL included, into 0.
    qint64 number(const QString &sql) { return text(sql).toLongLong(); }
    // The key of this connection's latest insert, so it has to be read before the next insert.
    qint64 lastKey() const { return sqlite3_last_insert_rowid(m_db); }

private:
    // The caller owns the statement and must finalize it.
    sqlite3_stmt *prepare(const QString &sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql.toStdString() + ": " + sqlite3_errmsg(m_db));
        return stmt;
    }

    sqlite3 *m_db = nullptr;
};

// An unreadable file gives the same empty result as an empty one, so comparisons are made with
// files known to hold something.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Replaces whatever the file held. A short write counts as an error, so a test never goes on with
// half of its data in place.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        throw std::runtime_error("cannot write " + path.toStdString());
}

// The tables of the store with their columns, as "name:TYPE[:notnull][:pk]".
struct TableShape {
    const char *table;
    // In the order of the table's own columns, with the key first; deletedKeysAreNotReused looks
    // at that first entry.
    QStringList columns;
};

// Names are compared exactly, so spellings such as "Выпскник" and "Наимеование" have to stay.
// "Специальность" is the one table whose key is not a primary key here: its codes are given from
// outside and not counted up.
const QList<TableShape> kSchema = {
    {"Специальность", {"Код:INTEGER:notnull", "Наименование:VARCHAR(255)"}},
    {"Город", {"Код:INTEGER:pk", "Наименование:VARCHAR(255)"}},
    {"Местопрактики", {"Код:INTEGER:pk", "Наименованиепр:VARCHAR(255)", "Город:INTEGER", "Адрес:VARCHAR(255)"}},
    {"Учебноезаведение", {"Код:INTEGER:pk", "Наименование:VARCHAR(255)"}},
    {"Олимпиада",
     {"Код:INTEGER:pk", "Наименование:VARCHAR(255)", "Город:INTEGER", "Внутриколеджа:BOOLEAN",
      "Учебноезаведение:INTEGER"}},
    {"Сертификат", {"Код:INTEGER:pk", "Наименование:VARCHAR(255)"}},
    {"технология", {"Код:INTEGER:pk", "Наимеование:VARCHAR(255)"}},
    {"Язык", {"Код:INTEGER:pk", "Наименование:VARCHAR(255)"}},
    {"Рез", {"Код:INTEGER:pk", "Наименование:VARCHAR(255)"}},
    {"Предприятие", {"Код:INTEGER:pk", "Наименование:VARCHAR(255)"}},
    {"Выпускник",
     {"Код:INTEGER:pk", "Фамилия:VARCHAR(50)", "Имя:VARCHAR(50)", "Отчество:VARCHAR(50)", "Специальность:INTEGER",
      "Среднийбалл:DOUBLE", "Годвыпуска:DATETIME"}},
    {"Владениеязыком", {"Код:INTEGER:pk", "Выпскник:INTEGER:notnull", "Язык:INTEGER"}},
    {"Налсертификат", {"Код:INTEGER:pk", "Выпускник:INTEGER:notnull", "Наличиесертификата:INTEGER"}},
    {"Офисныетехнлогии", {"Код:INTEGER:pk", "Выпускник:INTEGER:notnull", "Технология:INTEGER"}},
    {"Резульатапрактики", {"Код:INTEGER:pk", "Выпускник:INTEGER:notnull", "Место:INTEGER", "Прошел:INTEGER"}},
    {"Участиеволимп", {"Код:INTEGER:pk", "Выпускник:INTEGER:notnull", "Олимпиада:INTEGER", "Результат:VARCHAR(50)"}},
};

// The five tables of a graduate's details and the column naming the graduate.
const QList<QPair<QString, QString>> kDetailTables = {
    {"Владениеязыком", "Выпскник"},    {"Налсертификат", "Выпускник"},
    {"Офисныетехнлогии", "Выпускник"}, {"Резульатапрактики", "Выпускник"},
    {"Участиеволимп", "Выпускник"},
};

// Every reference between tables: child table, column, parent table.
struct Reference {
    const char *table;
    const char *column;
    // The parent's column is not stored, as each reference points at "Код".
    const char *parent;
};
// Written out here and not read from the store, so a reference that the schema forgot to declare
// is still checked.
const Reference kReferences[] = {
    {"Местопрактики", "Город", "Город"},
    {"Олимпиада", "Город", "Город"},
    {"Олимпиада", "Учебноезаведение", "Учебноезаведение"},
    {"Выпускник", "Специальность", "Специальность"},
    {"Владениеязыком", "Выпскник", "Выпускник"},
    {"Владениеязыком", "Язык", "Язык"},
    {"Налсертификат", "Выпускник", "Выпускник"},
    {"Налсертификат", "Наличиесертификата", "Сертификат"},
    {"Офисныетехнлогии", "Выпускник", "Выпускник"},
    {"Офисныетехнлогии", "Технология", "технология"},
    {"Резульатапрактики", "Выпускник", "Выпускник"},
    {"Резульатапрактики", "Место", "Местопрактики"},
    {"Резульатапрактики", "Прошел", "Рез"},
    {"Участиеволимп", "Выпускник", "Выпускник"},
    {"Участиеволимп", "Олимпиада", "Олимпиада"},
};

// Lists every reference that points nowhere, as "table.column=value".
QStringList danglingReferences(Peek &peek)
{
    // Runs one query for each reference, looking for values with no matching "Код" in the parent
    // table. NULL means that nothing is referred to and does not count. A graduate with the
    // unknown specialty 5 would give "Выпускник.Специальность=5".
    QStringList dangling;
    for (const Reference &r : kReferences) {
        const QStringList bad = peek.rows(uR"(SELECT c."%2" FROM "%1" c
                                                           WHERE c."%2" IS NOT NULL
                                                             AND NOT EXISTS (SELECT 1 FROM "%3" p WHERE p."Код" = c."%2"))"_s
                                              .arg(QString::fromUtf8(r.table), QString::fromUtf8(r.column),
                                                   QString::fromUtf8(r.parent)));
        for (const QString &value : bad)
            dangling << u"%1.%2=%3"_s.arg(QString::fromUtf8(r.table), QString::fromUtf8(r.column), value);
    }
    return dangling;
}

// Graduates whose surname and patronymic disagree on the gender, as
// "surname name patronymic".
QStringList mismatchedGenders(Peek &peek)
{
    QStringList mismatched;
    for (const QString &row : peek.rows(uR"(SELECT "Фамилия", "Имя", "Отчество" FROM "Выпускник")"_s)) {
        // Undoes the joining done by rows(), which works as long as no name contains '|'.
        const QStringList parts = row.split(QLatin1Char('|'));
        // Patronymics show the gender by their ending: Ивановна ends in "на", Иванович in "ич".
        const bool femalePatronymic = parts[2].endsWith(u"на"_s);
        const bool malePatronymic = parts[2].endsWith(u"ич"_s);
        // "ая" needs a test of its own, since such a surname ends in "я" and not in "а".
        const bool femaleSurname = parts[0].endsWith(u"а"_s) || parts[0].endsWith(u"ая"_s);
        // The first half catches a patronymic with neither ending, a NULL among them. The second
        // catches a disagreement: "ич" beside a surname in "а" gives false against true, so the
        // row is listed.
        if (femalePatronymic == malePatronymic || femalePatronymic != femaleSurname)
            mismatched << parts.join(QLatin1Char(' '));
    }
    return mismatched;
}

// Every row of every table, hashed: equal stores give equal digests.
QByteArray contentDigest(Peek &peek)
{
    // Works on the rows read back and not on the file's bytes, so two stores with the same data
    // match even if SQLite laid out their pages differently.
    QCryptographicHash hash(QCryptographicHash::Sha256);
    for (const TableShape &t : kSchema) {
        // The table's name goes in as well, so the same rows moved to another table change the
        // digest.
        hash.addData(QByteArray(t.table));
        // Without a fixed order equal tables could hash differently. The line break marks where
        // one row ends and the next begins.
        for (const QString &row : peek.rows(uR"(SELECT * FROM "%1" ORDER BY rowid)"_s.arg(QString::fromUtf8(t.table))))
            hash.addData(row.toUtf8() + '\n');
    }
    return hash.result();
}

using Maker = std::function<void(const QString &)>;

} // namespace

// Lets a Maker be a column of test data. The macro has to stand outside any namespace, which is
// why it follows the closing brace.
Q_DECLARE_METATYPE(Maker)

class TestStoreMaker : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_counter = 0;

    // Gives a name no earlier call gave and creates nothing, since the makers refuse a file that
    // exists.
    QString freshPath() { return m_dir.filePath(u"store_%1.sqlite"_s.arg(++m_counter)); }

    // A new empty store, made once per test function.
    QString emptyStore()
    {
        // Each call makes another store. A test that keeps the path in a static variable shares
        // one store among its data rows.
        const QString path = freshPath();
        store::createEmpty(path);
        return path;
    }

private slots:
    // When this fails, Qt Test runs none of the other tests, which could not make their files
    // anyway.
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    void tablesAreExactlyTheSixteen()
    {
        Peek peek(emptyStore());
        QStringList expected;
        for (const TableShape &t : kSchema)
            expected << QString::fromUtf8(t.table);
        // SQLite adds this table by itself as soon as some table uses AUTOINCREMENT, so it belongs
        // to the expected list.
        expected << u"sqlite_sequence"_s;
        expected.sort();
        QStringList actual = peek.rows(u"SELECT name FROM sqlite_master WHERE type = 'table'"_s);
        actual.sort();
        QCOMPARE(actual, expected);
    }

    // One data row for each table, so a failure names the table whose columns differ.
    void columnsLetterForLetter_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QStringList>("columns");
        for (const TableShape &t : kSchema)
            QTest::newRow(t.table) << QString::fromUtf8(t.table) << t.columns;
    }
    void columnsLetterForLetter()
    {
        QFETCH(QString, table);
        QFETCH(QStringList, columns);
        // Made once for all the data rows, which is fine because this test only reads.
        static const QString path = emptyStore();
        Peek peek(path);
        QStringList actual;
        for (const QString &row :
             peek.rows(uR"(SELECT name, type, "notnull", pk FROM pragma_table_info('%1') ORDER BY cid)"_s.arg(table))) {
            // The fields are name, type, notnull and pk. "Код|INTEGER|0|1" becomes
            // "Код:INTEGER:pk", and "Выпскник|INTEGER|1|0" becomes "Выпскник:INTEGER:notnull".
            const QStringList f = row.split(QLatin1Char('|'));
            QString column = f[0] + QLatin1Char(':') + f[1];
            if (f[2] != QLatin1String("0"))
                column += u":notnull"_s;
            // SQLite gives the column's place within the primary key here, counted from 1, and 0
            // for a column outside it.
            if (f[3] != QLatin1String("0"))
                column += u":pk"_s;
            actual << column;
        }
        QCOMPARE(actual, columns);
    }

    // The key of a mark is the mark itself, so these rows are part of an empty store: practice
    // results refer to them.
    void marksTableHoldsTwoToFive()
    {
        Peek peek(emptyStore());
        QCOMPARE(peek.rows(uR"(SELECT "Код", "Наименование" FROM "Рез" ORDER BY "Код")"_s),
                 QStringList({"2|неудовлетворительно", "3|удовлетворительно", "4|хорошо", "5|отлично"}));
        // Nothing else is filled in an empty store.
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Выпускник")"_s), 0);
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Специальность")"_s), 0);
    }

    void journalIsWal_data()
    {
        QTest::addColumn<Maker>("make");
        QTest::newRow("empty") << Maker(store::createEmpty);
        QTest::newRow("demo") << Maker(store::createDemo);
        // The lambda fixes the two counts, so that all three makers can be called with a path
        // alone.
        QTest::newRow("generated") << Maker([](const QString &p) { store::createGenerated(p, 10, 10); });
    }
    void journalIsWal()
    {
        QFETCH(Maker, make);
        const QString path = freshPath();
        make(path);
        // The mode is kept in the file, so a new connection sees it; and the
        // maker leaves no journal files behind.
        Peek peek(path);
        QCOMPARE(peek.text(u"PRAGMA journal_mode"_s), u"wal"_s);
        // A sound file gives the single row "ok"; otherwise the rows describe what is wrong, and
        // the first of them shows up in the failure.
        QCOMPARE(peek.text(u"PRAGMA integrity_check"_s), u"ok"_s);
        QVERIFY(!QFileInfo::exists(path + u"-journal"_s));
    }

    void deletingGraduateCascadesToDetails_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("graduateColumn");
        for (const auto &[table, column] : kDetailTables)
            QTest::newRow(table.toUtf8()) << table << column;
    }
    // Makes two graduates with details, deletes one and checks that only that one's rows go with
    // it.
    void deletingGraduateCascadesToDetails()
    {
        QFETCH(QString, table);
        QFETCH(QString, graduateColumn);
        // Shared by the data rows. Each of them adds its own two graduates and looks only at their
        // keys, so they do not disturb one another.
        static const QString path = emptyStore();
        Peek peek(path);
        // SQLite keeps this setting for each connection and normally starts with it off. Without
        // it neither the cascade nor the refusal of an unknown graduate below would take place.
        peek.exec(u"PRAGMA foreign_keys = ON"_s);
        peek.exec(uR"(INSERT INTO "Выпускник" ("Фамилия") VALUES ('Уходящий'))"_s);
        // Taken at once, because the next insert replaces the connection's last key.
        const qint64 leaving = peek.lastKey();
        peek.exec(uR"(INSERT INTO "Выпускник" ("Фамилия") VALUES ('Остающийся'))"_s);
        const qint64 staying = peek.lastKey();
        // Only %1 and %2 are filled in here. %3 stays in the text, so that each use below can put
        // in its own key, or NULL.
        const QString insert = uR"(INSERT INTO "%1" ("%2") VALUES (%3))"_s.arg(table, graduateColumn);
        peek.exec(insert.arg(leaving));
        peek.exec(insert.arg(leaving));
        peek.exec(insert.arg(staying));

        const QString countOf = uR"(SELECT count(*) FROM "%1" WHERE "%2" = %3)"_s.arg(table, graduateColumn);
        // Makes sure that both rows were there; otherwise the 0 after the deletion would prove
        // nothing.
        QCOMPARE(peek.number(countOf.arg(leaving)), 2);
        peek.exec(uR"(DELETE FROM "Выпускник" WHERE "Код" = %1)"_s.arg(leaving));
        QCOMPARE(peek.number(countOf.arg(leaving)), 0);
        QCOMPARE(peek.number(countOf.arg(staying)), 1);

        // A detail row must belong to a graduate that exists.
        QVERIFY(!peek.tryExec(insert.arg(u"NULL"_s)));
        // The graduate was deleted above, so this key now refers to nobody.
        QVERIFY(!peek.tryExec(insert.arg(leaving)));
        // Neither refused insert may have left a row. The key goes in with a call of its own,
        // because the form of arg with several arguments takes only strings.
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "%1" WHERE "%2" IS NULL OR "%2" = %3)"_s
                                 .arg(table, graduateColumn)
                                 .arg(leaving)),
                 0);
    }

    void deletedKeysAreNotReused_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("graduateColumn");
        for (const TableShape &t : kSchema) {
            // Leaves out "Специальность", whose column is not marked as a primary key, and "Рез",
            // whose keys are the fixed marks.
            if (!t.columns.first().endsWith(QLatin1String(":pk")) || QLatin1String(t.table) == QLatin1String("Рез"))
                continue; // keys not made by the program
            QString graduateColumn;
            for (const auto &[table, column] : kDetailTables)
                if (table == QString::fromUtf8(t.table))
                    graduateColumn = column;
            // The column stays empty for a table that is not among the details, and the test then
            // chooses an insert that needs no graduate.
            QTest::newRow(t.table) << QString::fromUtf8(t.table) << graduateColumn;
        }
    }
    // Inserts two rows, deletes the later one and inserts again. With the keys 1 and 2, the new
    // row has to get 3; a plain INTEGER PRIMARY KEY without AUTOINCREMENT would hand out 2 once
    // more.
    void deletedKeysAreNotReused()
    {
        QFETCH(QString, table);
        QFETCH(QString, graduateColumn);
        static const QString path = emptyStore();
        Peek peek(path);
        // Detail tables need a graduate to refer to. For the graduates' own table this is just one
        // more row before the two that count.
        peek.exec(uR"(INSERT INTO "Выпускник" ("Фамилия") VALUES ('Владелец'))"_s);
        const qint64 owner = peek.lastKey();
        // DEFAULT VALUES serves tables in which nothing has to be given. The detail tables do not
        // allow it, as their graduate column is NOT NULL.
        const QString insert = graduateColumn.isEmpty()
                                   ? uR"(INSERT INTO "%1" DEFAULT VALUES)"_s.arg(table)
                                   : uR"(INSERT INTO "%1" ("%2") VALUES (%3))"_s.arg(table, graduateColumn).arg(owner);
        peek.exec(insert);
        peek.exec(insert);
        const qint64 last = peek.lastKey();
        peek.exec(uR"(DELETE FROM "%1" WHERE "Код" = %2)"_s.arg(table).arg(last));
        peek.exec(insert);
        QVERIFY2(peek.lastKey() > last, qPrintable(u"key %1 came back"_s.arg(peek.lastKey())));
    }

    // SQLite does not enforce the length in VARCHAR(50), so a limit holds only if the schema has a
    // constraint for it. The cases sit on both sides of the limit, at 50 and 51.
    void constraintsOfColumns_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("params");
        QTest::addColumn<bool>("accepted");
        // This letter takes two bytes in UTF-8, so 50 of them are 100 bytes. A limit that counted
        // bytes would refuse a value that has to be accepted.
        const QString fifty(50, QChar(u'ж'));
        const QString fiftyOne(51, QChar(u'ж'));
        const QString surname = uR"(INSERT INTO "Выпускник" ("Фамилия") VALUES (?1))"_s;
        const QString name = uR"(INSERT INTO "Выпускник" ("Имя") VALUES (?1))"_s;
        const QString patronymic = uR"(INSERT INTO "Выпускник" ("Отчество") VALUES (?1))"_s;
        // Graduate 1 is put in by the test before this statement runs.
        const QString result = uR"(INSERT INTO "Участиеволимп" ("Выпускник", "Результат") VALUES (1, ?1))"_s;
        QTest::newRow("surname of 50 letters") << surname << QStringList{fifty} << true;
        QTest::newRow("surname of 51 letters") << surname << QStringList{fiftyOne} << false;
        QTest::newRow("name of 50 letters") << name << QStringList{fifty} << true;
        QTest::newRow("name of 51 letters") << name << QStringList{fiftyOne} << false;
        QTest::newRow("patronymic of 51 letters") << patronymic << QStringList{fiftyOne} << false;
        QTest::newRow("olympiad result of 50 letters") << result << QStringList{fifty} << true;
        QTest::newRow("olympiad result of 51 letters") << result << QStringList{fiftyOne} << false;
        const QString inCollege = uR"(INSERT INTO "Олимпиада" ("Внутриколеджа") VALUES (?1))"_s;
        // Parameters are bound as text; the column's numeric affinity turns "0" and "1" into
        // numbers before they are stored.
        QTest::newRow("in college 0") << inCollege << QStringList{"0"} << true;
        QTest::newRow("in college 1") << inCollege << QStringList{"1"} << true;
        QTest::newRow("in college 2") << inCollege << QStringList{"2"} << false;
        const QString specialty = uR"(INSERT INTO "Специальность" ("Код", "Наименование") VALUES (?1, 'x'))"_s;
        QTest::newRow("new specialty code") << specialty << QStringList{"230105"} << true;
        // The test has already inserted this code, so the second one has to be refused as a
        // duplicate.
        QTest::newRow("repeated specialty code") << specialty << QStringList{"230103"} << false;
        // The column is NOT NULL and not a primary key, so SQLite does not make up a code for it.
        QTest::newRow("specialty without code") << uR"(INSERT INTO "Специальность" ("Наименование") VALUES (?1))"_s
                                                << QStringList{"x"} << false;
    }
    void constraintsOfColumns()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, params);
        QFETCH(bool, accepted);
        // A new store for every case, so that a row accepted in one cannot change the outcome of
        // another.
        Peek peek(emptyStore());
        peek.exec(uR"(INSERT INTO "Выпускник" ("Код") VALUES (1))"_s);
        peek.exec(uR"(INSERT INTO "Специальность" ("Код") VALUES (230103))"_s);
        // Compares instead of only verifying, because a case fails both when a bad value gets in
        // and when a good one is refused.
        QCOMPARE(peek.tryExec(sql, params), accepted);
    }

    void refusesExistingFile_data()
    {
        QTest::addColumn<Maker>("make");
        QTest::newRow("empty") << Maker(store::createEmpty);
        QTest::newRow("demo") << Maker(store::createDemo);
        QTest::newRow("generated") << Maker([](const QString &p) { store::createGenerated(p, 20, 20); });
    }
    void refusesExistingFile()
    {
        QFETCH(Maker, make);

        // Some unrelated file.
        const QString other = freshPath();
        const QByteArray bytes("not a store at all\n");
        writeFile(other, bytes);
        // The test needs both the exception and the same bytes afterwards, since a maker could
        // also throw after it had already overwritten the file.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, make(other));
        QCOMPARE(fileBytes(other), bytes);

        // An empty file is still a file.
        const QString empty = freshPath();
        // SQLite takes a file of no bytes for a new database, so opening it would succeed; the
        // maker has to look for the file itself.
        writeFile(empty, {});
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, make(empty));
        QCOMPARE(QFileInfo(empty).size(), 0);

        // A store with data keeps it.
        const QString demo = freshPath();
        store::createDemo(demo);
        // Taken before the attempt and compared before Peek opens the store, so that only the
        // maker could have changed the file.
        const QByteArray before = fileBytes(demo);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, make(demo));
        QCOMPARE(fileBytes(demo), before);
        Peek peek(demo);
        // Counts the rows through SQL as well, which shows that the store can still be opened and
        // read.
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Выпускник")"_s), 40);
    }

    void refusesLeftoverJournalFiles_data()
    {
        QTest::addColumn<QString>("suffix");
        QTest::newRow("wal") << u"-wal"_s;
        QTest::newRow("shm") << u"-shm"_s;
        QTest::newRow("journal") << u"-journal"_s;
    }
    // SQLite finds these files by the store's name and could take one left from another store for
    // part of the new one. So the maker has to refuse although the store's own path is free.
    void refusesLeftoverJournalFiles()
    {
        QFETCH(QString, suffix);
        const QString path = freshPath();
        const QByteArray bytes("left over from another store");
        writeFile(path + suffix, bytes);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store::createDemo(path));
        QVERIFY(!QFileInfo::exists(path));
        // The file may be the remains of someone's data, so it is neither deleted nor overwritten.
        QCOMPARE(fileBytes(path + suffix), bytes);
    }

    // Each case gives a maker and a path that cannot work together, either because of the path or
    // because of the counts.
    void failureLeavesNothingBehind_data()
    {
        QTest::addColumn<Maker>("make");
        QTest::addColumn<QString>("path");
        // Names a folder that is not there, and the maker is not expected to create it.
        const QString missingDir = m_dir.filePath(u"no such dir/store.sqlite"_s);
        QTest::newRow("missing directory") << Maker(store::createEmpty) << missingDir;
        QTest::newRow("empty name") << Maker(store::createEmpty) << QString();
        QTest::newRow("negative graduates")
            << Maker([](const QString &p) { store::createGenerated(p, -1, 0); }) << m_dir.filePath(u"neg1.sqlite"_s);
        QTest::newRow("negative details")
            << Maker([](const QString &p) { store::createGenerated(p, 5, -1); }) << m_dir.filePath(u"neg2.sqlite"_s);
        // A detail row has to belong to a graduate, so 3 details with 0 graduates cannot be made.
        // 0 with 0 is allowed and is tested in generatedCounts.
        QTest::newRow("details without graduates")
            << Maker([](const QString &p) { store::createGenerated(p, 0, 3); }) << m_dir.filePath(u"nograd.sqlite"_s);
    }
    void failureLeavesNothingBehind()
    {
        QFETCH(Maker, make);
        QFETCH(QString, path);
        const QStringList before = QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, make(path));
        // The whole folder is compared, not just the path, so temporary and journal files under
        // other names count as well.
        QCOMPARE(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    // The name has Cyrillic letters and a space. Peek passes it to SQLite as UTF-8, so the maker
    // has to have created the file under that very name.
    void cyrillicPath()
    {
        const QString path = m_dir.filePath(u"Выпускники 2009.sqlite"_s);
        store::createDemo(path);
        QVERIFY(QFileInfo::exists(path));
        Peek peek(path);
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Выпускник")"_s), 40);
    }

    void demoData()
    {
        const QString path = freshPath();
        store::createDemo(path);
        Peek peek(path);

        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Выпускник")"_s), 40);
        // Exactly one graduate goes without a specialty, so the demo also has an empty reference
        // to show.
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Выпускник" WHERE "Специальность" IS NULL)"_s), 1);
        QCOMPARE(peek.text(uR"(SELECT "Наименование" FROM "Специальность" WHERE "Код" = 230103)"_s),
                 u"Автоматизированные системы обработки информации и управления (по отраслям)"_s);
        QVERIFY(peek.number(uR"(SELECT count(*) FROM "Выпускник" WHERE "Специальность" = 230103)"_s) >= 5);
        // Specialty codes are six-digit official codes (080110 is kept as 80110).
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Специальность" WHERE "Код" NOT BETWEEN 10000 AND 999999)"_s), 0);
        // At least one name is longer than 20 characters, so the demo includes a long value.
        QVERIFY(peek.number(uR"(SELECT max(length("Наименование")) FROM "Олимпиада")"_s) > 20);
        QCOMPARE(peek.rows(uR"(SELECT DISTINCT "Внутриколеджа" FROM "Олимпиада" ORDER BY 1)"_s),
                 QStringList({"0", "1"}));

        // Some graduates share a surname.
        QVERIFY(peek.number(uR"(SELECT count(*) FROM (SELECT "Фамилия" FROM "Выпускник"
                                                                     GROUP BY "Фамилия" HAVING count(*) > 1))"_s) >= 1);
        QCOMPARE(mismatchedGenders(peek), QStringList());
        // NULL has to be asked for separately, as comparing it with '' gives NULL and the row
        // would not be counted.
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Выпускник"
                                               WHERE "Фамилия" = '' OR "Имя" = '' OR "Отчество" = ''
                                                  OR "Фамилия" IS NULL OR "Имя" IS NULL OR "Отчество" IS NULL)"_s),
                 0);

        // Marks and graduation dates in their ranges and formats.
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Выпускник"
                                               WHERE typeof("Среднийбалл") <> 'real' OR "Среднийбалл" NOT BETWEEN 3.0 AND 5.0)"_s),
                 0);
        // Allows the days 01 to 30 of June in the years 2005 to 2009: "2009-06-30" matches,
        // "2009-06-31" and "2010-06-01" do not. A missing date comes back as "∅" and fails too.
        const QRegularExpression isoJune(u"^200[5-9]-06-(0[1-9]|[12][0-9]|30)$"_s);
        for (const QString &date : peek.rows(uR"(SELECT "Годвыпуска" FROM "Выпускник")"_s))
            QVERIFY2(isoJune.match(date).hasMatch(), qPrintable(date));
        // Each of the four marks is used by at least one practice result, and no other value or
        // NULL occurs.
        QCOMPARE(peek.rows(uR"(SELECT DISTINCT "Прошел" FROM "Резульатапрактики" ORDER BY 1)"_s),
                 QStringList({"2", "3", "4", "5"}));

        // Every table is filled and every reference resolves.
        for (const TableShape &t : kSchema)
            QVERIFY2(peek.number(uR"(SELECT count(*) FROM "%1")"_s.arg(QString::fromUtf8(t.table))) > 0, t.table);
        QCOMPARE(danglingReferences(peek), QStringList());
        // SQLite's own check covers the references that the schema declares, and the one above
        // covers those listed in this test. It looks at the rows themselves, whether or not
        // foreign keys are enforced on this connection.
        QCOMPARE(peek.rows(u"PRAGMA foreign_key_check"_s), QStringList());
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Местопрактики"
                                               WHERE "Город" IS NULL OR "Адрес" IS NULL OR "Адрес" = '')"_s),
                 0);
    }

    // The demo may not depend on the time, on chance or on the path, since other tests count on
    // its exact contents.
    void demoIsTheSameEveryTime()
    {
        const QString first = freshPath();
        const QString second = freshPath();
        store::createDemo(first);
        store::createDemo(second);
        Peek a(first);
        Peek b(second);
        QCOMPARE(contentDigest(a), contentDigest(b));
    }

    void generatedCounts_data()
    {
        QTest::addColumn<int>("graduates");
        // The number of rows in each detail table and not in all of them together: 1000 details
        // make 5000 rows in the five tables.
        QTest::addColumn<int>("details");
        // Valid input that gives filled lookup tables and nobody to use them.
        QTest::newRow("nothing") << 0 << 0;
        QTest::newRow("one graduate") << 1 << 7;
        QTest::newRow("graduates only") << 25 << 0;
        QTest::newRow("more details than graduates") << 300 << 1000;
        QTest::newRow("fewer details than graduates") << 2000 << 150;
    }
    void generatedCounts()
    {
        QFETCH(int, graduates);
        QFETCH(int, details);
        const QString path = freshPath();
        store::createGenerated(path, graduates, details);
        Peek peek(path);

        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Выпускник")"_s), graduates);
        for (const auto &[table, column] : kDetailTables) {
            QCOMPARE(peek.number(uR"(SELECT count(*) FROM "%1")"_s.arg(table)), details);
            // Spread over the graduates, not heaped on one.
            if (graduates > 1 && details > 10)
                QVERIFY2(peek.number(uR"(SELECT count(DISTINCT "%2") FROM "%1")"_s.arg(table, column)) > 1,
                         qPrintable(table));
        }
        // The lookup tables have the same size for any counts, even when no graduates are asked
        // for.
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Специальность")"_s), 20);
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Город")"_s), 30);
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Местопрактики")"_s), 50);
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Олимпиада")"_s), 20);
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Рез")"_s), 4);
        QCOMPARE(danglingReferences(peek), QStringList());
        QCOMPARE(peek.rows(u"PRAGMA foreign_key_check"_s), QStringList());
        QCOMPARE(mismatchedGenders(peek), QStringList());
        // GLOB checks only the shape of the date, four digits, two and two, and not whether such a
        // day exists.
        QCOMPARE(peek.number(uR"(SELECT count(*) FROM "Выпускник"
                                               WHERE "Годвыпуска" NOT GLOB '[12][0-9][0-9][0-9]-[01][0-9]-[0-3][0-9]'
                                                  OR "Среднийбалл" NOT BETWEEN 3.0 AND 5.0)"_s),
                 0);
        // Asked only of the largest case; the smaller ones may well have a specialty for every
        // graduate.
        if (graduates >= 2000)
            QVERIFY(peek.number(uR"(SELECT count(*) FROM "Выпускник" WHERE "Специальность" IS NULL)"_s) > 0);
    }

    void generatedDependsOnlyOnCounts()
    {
        const QString first = freshPath();
        const QString second = freshPath();
        const QString other = freshPath();
        store::createGenerated(first, 200, 300);
        store::createGenerated(second, 200, 300);
        // One graduate more than in the other two stores and the same number of details.
        store::createGenerated(other, 201, 300);
        Peek a(first);
        Peek b(second);
        Peek c(other);
        QCOMPARE(contentDigest(a), contentDigest(b));
        // Shows that the digest reacts to a difference. If it gave the same value for everything,
        // the comparison above would pass without meaning anything.
        QVERIFY(contentDigest(a) != contentDigest(c));
    }
};

QTEST_GUILESS_MAIN(TestStoreMaker)
#include "test_store_maker.moc"
