// The program's own import plan and the conversion of values: the plan is
// the store's schema letter for letter, and rows fed through the same code
// the import uses keep their keys, lose detail rows whose graduate is gone,
// duplicate specialty codes and NULL graduate keys, and get text cut to the
// field's size with a warning.

#include "import_sink.h"
#include "sqlite_rows.h"

#include "import/import_plan.h"
#include "import/import_rows.h"
#include "import/import_values.h"
#include "store_making/store_maker.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

using namespace accessdb;

namespace {

// Joins each note's key and text as "key: text" in list order, so one comparison with a
// QStringList checks how many rows were noted, which ones and in what words.
QStringList notesOf(const QList<RowNote> &notes)
{
    QStringList out;
    for (const RowNote &n : notes)
        out.append(n.key + u": "_s + n.text);
    return out;
}

} // namespace

// Qt Test runs the private slots in the order of declaration. The slot ending in _data supplies
// the rows for the slot of the same name without that ending, which then runs once per row.
class TestImportPlan : public QObject {
    Q_OBJECT

private slots:
    void appliesTheGraduateRules();
    void graduatePlanIsTheStoresSchema();
    void convertsValuesToTheStoresClasses_data();
    void convertsValuesToTheStoresClasses();

private:
    QTemporaryDir m_dir;
};

// Uses one importer and one sink for every table, so the order of the feeds matters: the detail
// tables find graduates 5 and 9 only because the graduates were fed before them. The sink keeps
// the accepted rows in memory, where they are looked at by table name.
void TestImportPlan::appliesTheGraduateRules()
{
    const Plan plan = graduatePlan();
    MemorySink sink;
    RowImporter importer(sink);
    ImportReport report;
    // The importer fills the newest report through a reference until endTable, so no other report
    // may be pushed in between: growing the list could move the element. The lambda returns by
    // value, so callers hold a copy that later feeds do not disturb.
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

    // The first and the last of the four rows are stored. The second repeats code 230103 and the
    // third has no code, while the last shows that an empty name costs only the name, which
    // becomes NULL.
    const TableReport specialties = feed(u"Специальность"_s,
        {{qint64(230103), u"Программное обеспечение"_s}, {qint64(230103), u"Дубль"_s},
         {null, u"Без кода"_s}, {qint64(80114), QString()}});
    QCOMPARE(notesOf(specialties.skippedRows),
             QStringList({"Код 230103: такое же значение «Код» 230103 уже есть в одной из прежних строк", "Код NULL: «Код» пусто"}));
    QCOMPARE(sink.pending.value(u"Специальность"_s).last(), QVariantList({qint64(80114), null}));

    // Graduate 9 has specialty code 1, which was not among the specialties fed, and is stored all
    // the same: a missing specialty does not cost a graduate the row. Only the third row is left
    // out, because it repeats key 5.
    const TableReport graduates = feed(u"Выпускник"_s,
        {{qint64(5), u"Иванов"_s, u"Иван"_s, QString(), qint64(230103), 4.5, QDate(2020, 6, 30)},
         {qint64(9), longName, u"Пётр"_s, u"Петрович"_s, qint64(1), 3.0, null},
         {qint64(5), u"Дубль"_s, null, null, null, null, null}});
    QCOMPARE(graduates.stored, 2);
    QCOMPARE(notesOf(graduates.skippedRows), QStringList({"Код 5: такой же ключ Код 5 уже есть в одной из прежних строк"}));
    // Cutting text gives a warning and no skip, so row 9 appears here and is also one of the two
    // counted as stored.
    QCOMPARE(notesOf(graduates.warnings), QStringList({"Код 9: «Фамилия» обрезано с 60 до 50 знаков"}));
    QCOMPARE(sink.pending.value(u"Выпускник"_s)[1][1], QVariant(longName.left(50)));

    QCOMPARE(sink.pending.value(u"Выпускник"_s)[0][3], null); // empty text is NULL

    // Each detail table names its graduate in its own column.
    const QList<std::pair<QString, QString>> details = {
        {u"Владениеязыком"_s, u"Выпскник"_s},
        {u"Налсертификат"_s, u"Выпускник"_s},
        {u"Офисныетехнлогии"_s, u"Выпускник"_s},
        {u"Резульатапрактики"_s, u"Выпускник"_s},
        {u"Участиеволимп"_s, u"Выпускник"_s}};
    for (const auto &[table, graduateColumn] : details) {
        // The detail tables differ in width. The key and the graduate come first in each of them,
        // and the remaining columns are filled with 2 up to the plan's number of columns.
        const int width = int(plan.table(table)->columns.size());
        const auto row = [width](const QVariant &key, const QVariant &graduate) {
            QVariantList values{key, graduate};
            while (values.size() < width)
                values.append(qint64(2));
            return values;
        };
        // Rows 1 and 7 name the stored graduates 5 and 9 and stay. Row 2 names 44, which is not
        // stored, and row 3 names nobody, so each is skipped with its own reason.
        const TableReport t = feed(table, {row(qint64(1), qint64(5)), row(qint64(2), qint64(44)),
                                           row(qint64(3), null), row(qint64(7), qint64(9))});
        QCOMPARE(t.stored, 2);
        QCOMPARE(notesOf(t.skippedRows),
                 QStringList({u"Код 2: «%1» 44: такой строки нет в таблице «Выпускник»"_s.arg(graduateColumn),
                              u"Код 3: «%1» пусто"_s.arg(graduateColumn)}));
        // Row 7 is the second one stored, hence index 1. Its key must still be 7 and not a
        // renumbered 2.
        QCOMPARE(sink.pending.value(table)[1][0], QVariant(qint64(7))); // keys as they were
    }
    // The names of practice results come with the store and give way to the file's.
    QVERIFY(plan.table(u"Рез"_s)->replacesStoreRows);
    QVERIFY(!plan.table(u"Рез"_s)->autoKey);
    QVERIFY(!plan.table(u"Специальность"_s)->autoKey);
    QVERIFY(plan.table(u"Выпускник"_s)->autoKey);
    // A date that is no date (a damaged file) leaves its row out, with why.
    const TableReport undated = feed(u"Выпускник"_s,
        {{qint64(11), u"Сидоров"_s, null, null, null, null, QVariant(1e300)},
         {qint64(12), u"Орлов"_s, null, null, null, null, QVariant(std::numeric_limits<double>::quiet_NaN())},
         {qint64(13), u"Белов"_s, null, null, null, null, QDate(2010, 6, 30)}});
    // One bad date costs one row and the feed goes on to the next. NaN has its own row because it
    // compares false with both ends of a range, so a plain "too early or too late" test would let
    // it pass.
    QCOMPARE(undated.stored, 1);
    QCOMPARE(notesOf(undated.skippedRows),
             QStringList({u"Код 11: «Годвыпуска»: значение 1e+300 — не дата (допустимы даты с 1 января 100 года "
                          u"по 31 декабря 9999 года)"_s,
                          u"Код 12: «Годвыпуска»: значение nan — не дата (допустимы даты с 1 января 100 года "
                          u"по 31 декабря 9999 года)"_s}));
    // The sink adds this second feed to the first one: graduates 5 and 9 from before, and now 13.
    QCOMPARE(sink.pending.value(u"Выпускник"_s).size(), 3);
    QCOMPARE(sink.pending.value(u"Выпускник"_s).last()[1], QVariant(u"Белов"_s));
}

// The program's plan names every table and column of the store letter for
// letter, in the store's order, with the store's text sizes and automatic keys.
void TestImportPlan::graduatePlanIsTheStoresSchema()
{
    const QString path = m_dir.filePath(u"schema.sqlite"_s);
    store::createEmpty(path);
    sqlite3 *db = nullptr;
    // Opened read-only, so the checks cannot change the schema they compare with. SQLite expects
    // the file name in UTF-8.
    QCOMPARE(sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    const auto rows = [db](const QString &sql) { return sqliteRows(db, sql); };

    const Plan plan = graduatePlan();
    QStringList planTables;
    for (const PlanTable &table : plan.tables) {
        planTables.append(table.name);
        QStringList planColumns;
        for (const PlanColumn &column : table.columns) {
            // Turns a plan column back into the type the store declares: a text column of size 50
            // gives "VARCHAR(50)". A kind not named here counts as INTEGER.
            const QString type = column.kind == ValueKind::Text ? u"VARCHAR(%1)"_s.arg(column.maxLength)
                               : column.kind == ValueKind::Real     ? u"DOUBLE"_s
                               : column.kind == ValueKind::DateTime ? u"DATETIME"_s
                               : column.kind == ValueKind::Flag     ? u"BOOLEAN"_s
                                                                    : u"INTEGER"_s;
            planColumns.append(column.name + QLatin1Char(':') + type);
        }
        const QString quotedName = QLatin1Char('"') + table.name + QLatin1Char('"');
        QCOMPARE(rows(u"SELECT name || ':' || type FROM pragma_table_info('%1')"_s.arg(table.name)), planColumns);
        const QString sql = rows(u"SELECT sql FROM sqlite_master WHERE name = '%1'"_s.arg(table.name)).value(0);
        QVERIFY2(sql.contains(u"AUTOINCREMENT"_s) == table.autoKey, qPrintable(quotedName));
        for (const QString &column : table.notNullColumns)
            QVERIFY2(sql.contains(QRegularExpression(QLatin1Char('"') + column + u"\"\\s+INTEGER NOT NULL"_s)),
                     qPrintable(column));
        // The two operators group from left to right: first "the new store has rows here", then
        // whether that equals the plan's flag. A table that is filled from the start must be
        // marked as replaced, and an empty one must not be.
        QVERIFY2(rows(u"SELECT count(*) FROM %1"_s.arg(quotedName)).value(0) != QLatin1String("0")
                     == table.replacesStoreRows, qPrintable(quotedName));
    }
    // Finds tables of the store that the plan lacks, which the loop over the plan cannot notice.
    // SQLite's own tables, such as the one holding the AUTOINCREMENT counters, are left out, and
    // both lists are sorted because table order is not compared.
    QStringList storeTables = rows(u"SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"_s);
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
    // The length of the text before it was cut, or 0 when nothing was cut.
    QTest::addColumn<int>("cutFrom");
    const auto k = [](ValueKind kind) { return int(kind); };
    const QVariant null;
    QTest::newRow("integer") << k(ValueKind::Integer) << 0 << QVariant(qint64(-7)) << QVariant(qint64(-7)) << 0;
    QTest::newRow("integer as real") << k(ValueKind::Real) << 0 << QVariant(qint64(4)) << QVariant(4.0) << 0;
    QTest::newRow("NULL") << k(ValueKind::Integer) << 0 << null << null << 0;
    QTest::newRow("empty text") << k(ValueKind::Text) << 50 << QVariant(QString()) << null << 0;
    QTest::newRow("text") << k(ValueKind::Text) << 5 << QVariant(u"Umsätze"_s) << QVariant(u"Umsät"_s) << 7;
    QTest::newRow("text at the size") << k(ValueKind::Text) << 5 << QVariant(u"Мария"_s) << QVariant(u"Мария"_s) << 0;
    // The emoji takes two UTF-16 units, so the text is 4 units long and a cut at 2 would split the
    // pair. The cut moves back to 1 and leaves "a", while cutFrom still reports 4.
    QTest::newRow("no half character") << k(ValueKind::Text) << 2 << QVariant(u"a😀b"_s) << QVariant(u"a"_s) << 4;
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
    const Converted c = convert(read, {u"c"_s, ValueKind(kind), maxLength});
    // The type is compared separately because QVariant treats equal numbers of different types as
    // equal: an integer 4 left unconverted in a Real column would pass the next comparison.
    QCOMPARE(c.value.typeId(), stored.typeId());
    QCOMPARE(c.value, stored);
    QCOMPARE(c.cutFrom, cutFrom);
}

QTEST_GUILESS_MAIN(TestImportPlan)
#include "test_import_plan.moc"
