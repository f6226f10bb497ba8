// The program's own import plan and the conversion of values: the plan is
// the store's schema letter for letter, and rows fed through the same code
// the import uses keep their keys, lose detail rows whose graduate is gone,
// duplicate specialty codes and NULL graduate keys, and get text cut to the
// field's size with a warning.

#include "import_sink.h"

#include "data/import_plan.h"
#include "data/import_rows.h"
#include "data/import_values.h"
#include "data/store_maker.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using namespace accessdb;

namespace {

// Flattens each note to "key: text", so that one comparison of lists checks the number, the order
// and the wording of the notes together.
QStringList notesOf(const QList<RowNote> &notes)
{
    QStringList out;
    for (const RowNote &n : notes)
        out.append(n.key + QStringLiteral(": ") + n.text);
    return out;
}

} // namespace

class TestImportPlan : public QObject {
    Q_OBJECT

private slots:
    void appliesTheGraduateRules();
    void graduatePlanIsTheStoresSchema();
    void convertsValuesToTheStoresClasses_data();
    void convertsValuesToTheStoresClasses();

private:
    // Holds the SQLite file of the schema test and goes with the test object; the other two tests
    // work in memory.
    QTemporaryDir m_dir;
};

// One importer takes all the tables in turn, graduates before their detail tables, because a
// detail row is kept only when its graduate was stored earlier in the same run. Feeding the tables
// in another order would change which rows are refused.
void TestImportPlan::appliesTheGraduateRules()
{
    const Plan plan = graduatePlan();
    MemorySink sink;
    RowImporter importer(sink);
    ImportReport report;
    // Puts a new report at the end of the list, then has the importer fill it in place. Adding a
    // report may move the earlier ones, so each table is begun and ended before the next is added.
    // The name must be one the plan has, since the lookup's result is dereferenced.
    const auto feed = [&](const QString &table, const QList<QVariantList> &rows) {
        report.tables.push_back({});
        report.tables.back().table = table;
        importer.beginTable(*plan.table(table), report.tables.back());
        for (const QVariantList &row : rows)
            importer.row(row);
        importer.endTable();
        return report.tables.back();
    };
    const QVariant null;
    const QString longName = QString(60, QChar(0x0416)); // 60 × "Ж"

    // Of four rows two stay: the first 230103 wins over the second, the row without a code is
    // refused, and 80114 goes in with its empty name turned to NULL.
    const TableReport specialties = feed(QStringLiteral("Специальность"),
        {{qint64(230103), QStringLiteral("Программное обеспечение")}, {qint64(230103), QStringLiteral("Дубль")},
         {null, QStringLiteral("Без кода")}, {qint64(80114), QString()}});
    QCOMPARE(notesOf(specialties.skippedRows),
             QStringList({"Код 230103: an earlier row has the same \"Код\" 230103", "Код NULL: \"Код\" is empty"}));
    QCOMPARE(sink.pending.value(QStringLiteral("Специальность")).last(), QVariantList({qint64(80114), null}));

    const TableReport graduates = feed(QStringLiteral("Выпускник"),
        {{qint64(5), QStringLiteral("Иванов"), QStringLiteral("Иван"), QString(), qint64(230103), 4.5, QDate(2020, 6, 30)},
         {qint64(9), longName, QStringLiteral("Пётр"), QStringLiteral("Петрович"), qint64(1), 3.0, null},
         {qint64(5), QStringLiteral("Дубль"), null, null, null, null, null}});
    // Graduates 5 and 9 are stored. Neither a surname that had to be cut nor specialty 1, which
    // was not among the specialties fed above, costs graduate 9 its row.
    QCOMPARE(graduates.stored, 2);
    QCOMPARE(notesOf(graduates.skippedRows), QStringList({"Код 5: an earlier row has the same key Код 5"}));
    QCOMPARE(notesOf(graduates.warnings), QStringList({"Код 9: \"Фамилия\" cut from 60 to 50 characters"}));
    QCOMPARE(sink.pending.value(QStringLiteral("Выпускник"))[1][1], QVariant(longName.left(50)));
    QCOMPARE(sink.pending.value(QStringLiteral("Выпускник"))[0][3], null); // empty text is NULL

    // Each detail table names its graduate in its own column.
    const QList<std::pair<QString, QString>> details = {
        {QStringLiteral("Владениеязыком"), QStringLiteral("Выпскник")},
        {QStringLiteral("Налсертификат"), QStringLiteral("Выпускник")},
        {QStringLiteral("Офисныетехнлогии"), QStringLiteral("Выпускник")},
        {QStringLiteral("Резульатапрактики"), QStringLiteral("Выпускник")},
        {QStringLiteral("Участиеволимп"), QStringLiteral("Выпускник")}};
    for (const auto &[table, graduateColumn] : details) {
        // The detail tables differ in width, so the row length comes from the plan. The filler 2
        // goes into every column after the first two, and no check below looks at it.
        const int width = int(plan.table(table)->columns.size());
        const auto row = [width](const QVariant &key, const QVariant &graduate) {
            QVariantList values{key, graduate};
            while (values.size() < width)
                values.append(qint64(2));
            return values;
        };
        // Graduates 5 and 9 were stored above, 44 never was: rows 1 and 7 stay, row 2 is refused
        // for its unknown graduate and row 3 for having none.
        const TableReport t = feed(table, {row(qint64(1), qint64(5)), row(qint64(2), qint64(44)),
                                           row(qint64(3), null), row(qint64(7), qint64(9))});
        QCOMPARE(t.stored, 2);
        QCOMPARE(notesOf(t.skippedRows),
                 QStringList({QStringLiteral("Код 2: \"%1\" 44: there is no such row in \"Выпускник\"").arg(graduateColumn),
                              QStringLiteral("Код 3: \"%1\" is empty").arg(graduateColumn)}));
        QCOMPARE(sink.pending.value(table)[1][0], QVariant(qint64(7))); // keys as they were
    }
    // The names of practice results come with the store and give way to the file's.
    QVERIFY(plan.table(QStringLiteral("Рез"))->replacesStoreRows);
    QVERIFY(!plan.table(QStringLiteral("Рез"))->autoKey);
    QVERIFY(!plan.table(QStringLiteral("Специальность"))->autoKey);
    QVERIFY(plan.table(QStringLiteral("Выпускник"))->autoKey);
}

// The program's plan names every table and column of the store letter for
// letter, in the store's order, with the store's text sizes and automatic keys.
void TestImportPlan::graduatePlanIsTheStoresSchema()
{
    // A freshly made empty store is the reference, so changing a table in the schema or in the
    // plan alone fails here until the other follows.
    const QString path = m_dir.filePath(QStringLiteral("schema.sqlite"));
    store::createEmpty(path);
    sqlite3 *db = nullptr;
    // Opening read-only never creates a file, so a store that was not made fails here and does not
    // pass for an empty database.
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    // Gives one string per row, with the values joined by '|'. SQL that does not compile gives an
    // empty list, which then differs from the plan's columns. Numbers arrive as text too, which is
    // why the row count below is compared with "0".
    const auto rows = [db](const QString &sql) {
        sqlite3_stmt *stmt = nullptr;
        QStringList out;
        if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK)
            return out;
        while (sqlite3_step(stmt) == SQLITE_ROW) {
            QStringList values;
            for (int c = 0; c < sqlite3_column_count(stmt); ++c)
                values.append(QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c))));
            out.append(values.join(QLatin1Char('|')));
        }
        // sqlite3_close refuses to close a connection that still has statements open.
        sqlite3_finalize(stmt);
        return out;
    };

    const Plan plan = graduatePlan();
    QStringList planTables;
    for (const PlanTable &table : plan.tables) {
        planTables.append(table.name);
        QStringList planColumns;
        for (const PlanColumn &column : table.columns) {
            // The size is part of the type, so a wrong limit shows as a wrong type: a surname
            // limited to 50 becomes "Фамилия:VARCHAR(50)". A kind not named here counts as
            // INTEGER.
            const QString type = column.kind == ValueKind::Text ? QStringLiteral("VARCHAR(%1)").arg(column.maxLength)
                               : column.kind == ValueKind::Real     ? QStringLiteral("DOUBLE")
                               : column.kind == ValueKind::DateTime ? QStringLiteral("DATETIME")
                               : column.kind == ValueKind::Flag     ? QStringLiteral("BOOLEAN")
                                                                    : QStringLiteral("INTEGER");
            planColumns.append(column.name + QLatin1Char(':') + type);
        }
        const QString quotedName = QLatin1Char('"') + table.name + QLatin1Char('"');
        QCOMPARE(rows(QStringLiteral("SELECT name || ':' || type FROM pragma_table_info('%1')").arg(table.name)), planColumns);
        const QString sql = rows(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = '%1'").arg(table.name)).value(0);
        QVERIFY2(sql.contains(QStringLiteral("AUTOINCREMENT")) == table.autoKey, qPrintable(quotedName));
        for (const QString &column : table.notNullColumns)
            QVERIFY2(sql.contains(QRegularExpression(QLatin1Char('"') + column + QStringLiteral("\"\\s+INTEGER NOT NULL"))),
                     qPrintable(column));
        // The tables that have rows in a new store must be exactly those whose rows the import
        // replaces; a difference either way fails.
        QVERIFY2(rows(QStringLiteral("SELECT count(*) FROM %1").arg(quotedName)).value(0) != QLatin1String("0")
                     == table.replacesStoreRows, qPrintable(quotedName));
    }
    // The loop went from the plan to the store; this finds store tables the plan lacks. SQLite's
    // own tables are left out, as AUTOINCREMENT brings sqlite_sequence with it. Both lists are
    // sorted, so the order of tables plays no part.
    QStringList storeTables = rows(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
    storeTables.sort();
    planTables.sort();
    QCOMPARE(storeTables, planTables);
    sqlite3_close(db);
}

void TestImportPlan::convertsValuesToTheStoresClasses_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("maxLength");
    QTest::addColumn<QVariant>("read");
    QTest::addColumn<QVariant>("stored");
    // The text's length before it was cut, or 0 when nothing was cut.
    QTest::addColumn<int>("cutFrom");
    const auto k = [](ValueKind kind) { return int(kind); };
    const QVariant null;
    QTest::newRow("integer") << k(ValueKind::Integer) << 0 << QVariant(qint64(-7)) << QVariant(qint64(-7)) << 0;
    QTest::newRow("integer as real") << k(ValueKind::Real) << 0 << QVariant(qint64(4)) << QVariant(4.0) << 0;
    QTest::newRow("NULL") << k(ValueKind::Integer) << 0 << null << null << 0;
    QTest::newRow("empty text") << k(ValueKind::Text) << 50 << QVariant(QString()) << null << 0;
    // Seven characters cut to five; "ä" counts as one, though it takes two bytes in UTF-8.
    QTest::newRow("text") << k(ValueKind::Text) << 5 << QVariant(QStringLiteral("Umsätze")) << QVariant(QStringLiteral("Umsät")) << 7;
    QTest::newRow("text at the size") << k(ValueKind::Text) << 5 << QVariant(QStringLiteral("Мария")) << QVariant(QStringLiteral("Мария")) << 0;
    // Lengths count UTF-16 units: "a", two for the emoji and "b" make 4. A cut after 2 would split
    // the emoji's pair, so only "a" is left.
    QTest::newRow("no half character") << k(ValueKind::Text) << 2 << QVariant(QStringLiteral("a😀b")) << QVariant(QStringLiteral("a")) << 4;
    // A date without a time stays a date and does not become midnight of that day.
    QTest::newRow("date") << k(ValueKind::DateTime) << 0 << QVariant(QDate(2001, 2, 3)) << QVariant(QDate(2001, 2, 3)) << 0;
    QTest::newRow("date and time") << k(ValueKind::DateTime) << 0 << QVariant(QDateTime(QDate(2001, 2, 3), QTime(4, 5)))
                                   << QVariant(QDateTime(QDate(2001, 2, 3), QTime(4, 5))) << 0;
    QTest::newRow("yes") << k(ValueKind::Flag) << 0 << QVariant(true) << QVariant(true) << 0;
    QTest::newRow("no") << k(ValueKind::Flag) << 0 << QVariant(false) << QVariant(false) << 0;
}

void TestImportPlan::convertsValuesToTheStoresClasses()
{
    QFETCH(int, kind);
    QFETCH(int, maxLength);
    QFETCH(QVariant, read);
    QFETCH(QVariant, stored);
    QFETCH(int, cutFrom);
    const Converted c = convert(read, {QStringLiteral("c"), ValueKind(kind), maxLength});
    // The type is compared on its own because QVariant finds numbers of different types equal: an
    // integer 4 left unconverted would pass as 4.0.
    QCOMPARE(c.value.typeId(), stored.typeId());
    QCOMPARE(c.value, stored);
    QCOMPARE(c.cutFrom, cutFrom);
}

QTEST_GUILESS_MAIN(TestImportPlan)
#include "test_import_plan.moc"
