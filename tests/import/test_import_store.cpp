// An import written into a real store through the store interface: keys
// kept, counters continued, refused rows skipped, the rows the store comes
// with replaced, all or nothing; and the command: what it refuses and what
// it leaves behind when it fails.

#include "access_fixtures.h"
#include "sales_cut_short.h"
#include "sqlite_rows.h"

#include "import/access_import.h"
#include "import/import_store.h"
#include "store_making/store_maker.h"
#include "db/store.h"

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

using namespace accessdb;

namespace {

// Two tables of nwind.mdb: employees (one per title) and their orders.
Plan employeesAndOrders()
{
    // Employees must come before Orders, because an order is kept only if its owner has already
    // been stored.
    Plan plan;
    PlanTable employees;
    employees.name = u"Employees"_s;
    // The size of 5 is small enough to cut real names: "Davolio" is stored as "Davol".
    employees.columns = {col("EmployeeID", ValueKind::Integer), col("LastName", ValueKind::Text, 5),
                         col("Title", ValueKind::Text), col("BirthDate", ValueKind::DateTime)};
    employees.keyColumn = u"EmployeeID"_s;
    employees.autoKey = true;
    // Of several employees with one title only the first is stored. This leaves 1, 2, 5 and 8, and
    // gives the orders owners that are missing.
    employees.uniqueColumns = {u"Title"_s};
    plan.tables.push_back(employees);
    PlanTable orders;
    orders.name = u"Orders"_s;
    orders.columns = {col("OrderID", ValueKind::Integer), col("EmployeeID", ValueKind::Integer),
                      col("Freight", ValueKind::Real), col("ShipRegion", ValueKind::Text)};
    orders.keyColumn = u"OrderID"_s;
    orders.autoKey = true;
    orders.notNullColumns = {u"EmployeeID"_s};
    // An order whose EmployeeID is not among the stored employees is skipped by the importer,
    // before the store's foreign key comes into play.
    orders.ownerColumn = u"EmployeeID"_s;
    orders.ownerTable = u"Employees"_s;
    plan.tables.push_back(orders);
    PlanTable products;
    products.name = u"Products"_s;
    // The plan has no rule about Discontinued. Refusing such rows is left to the CHECK in the
    // schema below, so that a refusal by the store itself is tested too.
    products.columns = {col("ProductID", ValueKind::Integer), col("Discontinued", ValueKind::Flag)};
    products.keyColumn = u"ProductID"_s;
    products.autoKey = true;
    plan.tables.push_back(products);
    return plan;
}

// Table and column names match the plan above, in the same order. SQLite does not enforce the
// VARCHAR sizes, so a text that is too long has to be cut before it is written.
const char *kEmployeesAndOrders = R"(
CREATE TABLE "Employees" ("EmployeeID" INTEGER PRIMARY KEY AUTOINCREMENT, "LastName" VARCHAR(5),
                          "Title" VARCHAR(255), "BirthDate" DATETIME);
CREATE TABLE "Orders" ("OrderID" INTEGER PRIMARY KEY AUTOINCREMENT,
                       "EmployeeID" INTEGER NOT NULL REFERENCES "Employees" ("EmployeeID"),
                       "Freight" DOUBLE, "ShipRegion" VARCHAR(15));
CREATE TABLE "Products" ("ProductID" INTEGER PRIMARY KEY AUTOINCREMENT,
                         "Discontinued" BOOLEAN CHECK ("Discontinued" = 0));
)";

// The tool, run to its end.
struct Run {
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to two minutes for the tool to end. Standard output and standard error are kept apart,
// because the refusals are expected on the second and nothing on the first.
Run runTool(const QStringList &args)
{
    QProcess process;
    process.start(QString::fromUtf8(VYP_STORE_TOOL), args);
    process.waitForFinished(120000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

} // namespace

class TestImportStore : public QObject {
    Q_OBJECT

private slots:
    void writesRowsWithTheirKeys();
    void writesTheGraduateTables();
    void leavesNothingWhenItFails();
    void takesOnlyAStoreWithoutRows();
    void commandRefuses_data();
    void commandRefuses();

private:
    QString newStore(const QString &name, const char *extraSchema = nullptr);
    // Shared by all the tests of the class, so each store needs a file name of its own.
    QTemporaryDir m_dir;
};

// Makes a store with its usual tables and, if a script is given, adds the script's tables to it.
// The store is closed again before the path is returned, so the caller opens the finished file
// afresh.
QString TestImportStore::newStore(const QString &name, const char *extraSchema)
{
    const QString path = m_dir.filePath(name);
    store::createEmpty(path);
    if (extraSchema) {
        std::unique_ptr<db::Store> s = db::makeStore(path);
        s->open();
        s->execScript(QString::fromUtf8(extraSchema));
        s->close();
    }
    return path;
}

void TestImportStore::writesRowsWithTheirKeys()
{
    const QString path = newStore(u"northwind.sqlite"_s, kEmployeesAndOrders);
    const File file(mdbFixture(u"nwind.mdb"_s));
    const Plan plan = employeesAndOrders();
    Import import(file, plan);
    {
        // The scope ends the sink before the store it writes to, and the store is closed before
        // the file's contents are compared below.
        std::unique_ptr<db::Store> target = db::makeStore(path);
        target->open();
        StoreSink sink(*target);
        import.run(sink);
        // The counters continue after the highest key stored.
        target->exec(u"INSERT INTO \"Employees\" (\"LastName\") VALUES (?)"_s, {u"Neu"_s});
        QCOMPARE(target->lastInsertedKey(), 9); // 8 is the highest stored
        // Read from the file by its path and not through the target, so the import must already be
        // committed at this point. The value is taken before the next insert, which would raise
        // it.
        const qint64 highestOrder = sqliteFileRows(path, u"SELECT max(\"OrderID\") FROM \"Orders\""_s).value(0).toLongLong();
        target->exec(u"INSERT INTO \"Orders\" (\"EmployeeID\") VALUES (?)"_s, {qint64(1)});
        QCOMPARE(target->lastInsertedKey(), highestOrder + 1);
        target->close();
    }
    // Shows the title rule, the cut to five letters and dates written without a time. The sign ∅
    // stands for NULL, here in the columns which the insert of "Neu" left out.
    QCOMPARE(sqliteFileRows(path, u"SELECT * FROM \"Employees\" ORDER BY 1"_s),
             QStringList({"1|Davol|Sales Representative|1948-12-08", "2|Fulle|Vice President, Sales|1952-02-19",
                          "5|Bucha|Sales Manager|1955-03-04", "8|Calla|Inside Sales Coordinator|1958-01-09",
                          "9|Neu|∅|∅"}));
    // Both orders are asked for and one comes back: the employee of 10333, number 5, was stored,
    // while 10330 was skipped.
    QCOMPARE(sqliteFileRows(path, u"SELECT * FROM \"Orders\" WHERE \"OrderID\" IN (10330, 10333)"_s),
             QStringList({"10333|5|0.59|∅"}));
    // The condition on Freight leaves out the order inserted above, which has none. What remains
    // are the 365 imported orders, spread over the four stored employees.
    QCOMPARE(sqliteFileRows(path, u"SELECT count(*), count(DISTINCT \"EmployeeID\") FROM \"Orders\" WHERE \"Freight\" IS NOT NULL"_s),
             QStringList({"365|4"}));
    // A rule of the store itself (here: no discontinued products) refuses
    // rows one by one; the rest goes in.
    QCOMPARE(sqliteFileRows(path, u"SELECT \"Discontinued\", count(*) FROM \"Products\" GROUP BY 1"_s),
             QStringList({"0|69"}));
    // Reports follow the order of the plan, so index 2 is Products. The 8 rows skipped and the 69
    // stored make 77 read.
    const TableReport &products = import.report().tables[2];
    QCOMPARE(products.skipped, 8);
    QCOMPARE(products.skippedRows.first().key, u"ProductID 5"_s);
    // The note carries SQLite's own message, so the report tells which kind of rule refused the
    // row.
    QVERIFY2(products.skippedRows.first().text.contains(u"CHECK constraint failed"_s),
             qPrintable(products.skippedRows.first().text));
    // Every order read is either stored or skipped: 830 read less 365 stored leaves 465.
    QCOMPARE(import.report().tables[1].skipped, 830 - 365);
}

// Hands rows straight to the importer without an Access file, so the test itself calls begin
// before the first table and commit after the last. Everything else goes through the real sink
// into a real store.
void TestImportStore::writesTheGraduateTables()
{
    const QString path = newStore(u"graduates.sqlite"_s);
    const Plan plan = graduatePlan();
    ImportReport report;
    {
        std::unique_ptr<db::Store> target = db::makeStore(path);
        target->open();
        StoreSink sink(*target);
        RowImporter importer(sink);
        const QVariant null;
        // The report is pushed before beginTable, because the importer fills it by reference until
        // endTable.
        const auto feed = [&](const QString &table, const QList<QVariantList> &rows) {
            report.tables.push_back({});
            report.tables.back().table = table;
            importer.beginTable(*plan.table(table), report.tables.back());
            for (const QVariantList &row : rows)
                importer.row(row);
            importer.endTable();
        };
        sink.begin();
        feed(u"Специальность"_s, {{qint64(230103), u"Программирование"_s},
                                                 {qint64(230103), u"Дубль"_s}});
        feed(u"Олимпиада"_s, {{qint64(4), u"Олимп"_s, qint64(1), true, null}});
        // A new store already has four rows in this table. After the import only these two may be
        // left, with their keys 5 and 1 unchanged.
        feed(u"Рез"_s, {{qint64(5), u"отлично!"_s}, {qint64(1), u"не явился"_s}});
        feed(u"Выпускник"_s,
             {{qint64(5), u"Иванов"_s, u"Иван"_s, QString(), qint64(230103), 4.5, QDate(2020, 6, 30)},
              {qint64(12), QString(60, QChar(0x0416)), null, null, null, null,
               QDateTime(QDate(2021, 7, 1), QTime(10, 30))}});
        // Graduate 5 is stored and 44 is not, so row 4 is skipped and its key stays free. The
        // insert after the commit relies on this when it expects key 4.
        feed(u"Владениеязыком"_s, {{qint64(3), qint64(5), qint64(1)}, {qint64(4), qint64(44), qint64(1)}});
        // Row 8 has no graduate and is skipped, although its other reference, number 4, exists.
        feed(u"Участиеволимп"_s, {{qint64(7), qint64(12), qint64(4), u"1 место"_s},
                                                 {qint64(8), null, qint64(4), null}});
        sink.commit();
        // New rows get keys after the imported ones.
        target->exec(u"INSERT INTO \"Выпускник\" (\"Фамилия\") VALUES (?)"_s, {u"Новый"_s});
        // The highest graduate imported is 12, so the counter goes on with 13.
        QCOMPARE(target->lastInsertedKey(), 13);
        target->exec(u"INSERT INTO \"Владениеязыком\" (\"Выпскник\") VALUES (?)"_s, {qint64(5)});
        QCOMPARE(target->lastInsertedKey(), 4); // 4 was refused, 3 is the highest stored
        target->close();
    }
    QCOMPARE(sqliteFileRows(path, u"SELECT * FROM \"Специальность\""_s), QStringList({"230103|Программирование"}));
    QCOMPARE(sqliteFileRows(path, u"SELECT * FROM \"Олимпиада\""_s), QStringList({"4|Олимп|1|1|∅"}));
    QCOMPARE(sqliteFileRows(path, u"SELECT * FROM \"Рез\" ORDER BY 1"_s), QStringList({"1|не явился", "5|отлично!"}));
    // Leaves out graduate 13, who was inserted only to test the counter. A plain date is stored as
    // "2020-06-30", and a date with a time as "2021-07-01 10:30:00".
    QCOMPARE(sqliteFileRows(path, u"SELECT * FROM \"Выпускник\" WHERE \"Код\" <> 13 ORDER BY 1"_s),
             QStringList({"5|Иванов|Иван|∅|230103|4.5|2020-06-30",
                          u"12|%1|∅|∅|∅|∅|2021-07-01 10:30:00"_s.arg(QString(50, QChar(0x0416)))}));
    QCOMPARE(sqliteFileRows(path, u"SELECT * FROM \"Владениеязыком\" WHERE \"Код\" = 3"_s), QStringList({"3|5|1"}));
    QCOMPARE(sqliteFileRows(path, u"SELECT * FROM \"Участиеволимп\""_s), QStringList({"7|12|4|1 место"}));
    // Index 4 is the fifth table fed. With no skipped row, value(0) gives an empty note, so the
    // comparison fails instead of reading past the end of the list.
    QCOMPARE(report.tables[4].skippedRows.value(0).text,
             u"«Выпскник» 44: такой строки нет в таблице «Выпускник»"_s);
}

// Lets the import fail in its last table, when the others have already been written, and checks
// that the store is then as it was before.
void TestImportStore::leavesNothingWhenItFails()
{
    const QString path = newStore(u"failing.sqlite"_s, kEmployeesAndOrders);
    const QByteArray nwind = readAll(mdbFixture(u"nwind.mdb"_s));
    const QString cut = m_dir.filePath(u"cut.mdb"_s);
    writeAll(cut, withSalesCutShort(nwind)); // Orders is whole, "Umsätze" is not
    Plan plan = employeesAndOrders();
    PlanTable sales;
    sales.name = u"Umsätze"_s;
    sales.columns = {col("OrderID", ValueKind::Integer)};
    // Added at the end on purpose: the three whole tables go in first, so there is something to
    // undo when this one cannot be read.
    plan.tables.push_back(sales);
    const File file(cut);
    Import import(file, plan);
    std::unique_ptr<db::Store> target = db::makeStore(path);
    target->open();
    // Without this table the store would lack a place for the rows of "Umsätze", and the failure
    // would not be due to the damaged file.
    target->exec(u"CREATE TABLE \"Umsätze\" (\"OrderID\" INTEGER)"_s);
    StoreSink sink(*target);
    QVERIFY_THROWS_EXCEPTION(AccessError, import.run(sink));
    // The report is not rolled back with the rows. It still counts the 365 orders that were
    // written before the error.
    QCOMPARE(import.report().tables[1].stored, 365); // written, then undone
    target->close();
    for (const char *table : {"Employees", "Orders", "Products"})
        QCOMPARE(sqliteFileRows(path, u"SELECT count(*) FROM \"%1\""_s.arg(QLatin1String(table))), QStringList({"0"}));
    // This table is not in the plan used here, so the four rows the store came with must all be
    // there.
    QCOMPARE(sqliteFileRows(path, u"SELECT count(*) FROM \"Рез\""_s), QStringList({"4"}));
}

// A store counts as free for an import when no table of the plan has rows, except those whose rows
// are to be replaced. The demo store has 40 graduates and is reported with the table's name and
// that number.
void TestImportStore::takesOnlyAStoreWithoutRows()
{
    const Plan plan = graduatePlan();
    const QString empty = newStore(u"empty.sqlite"_s);
    const QString demo = m_dir.filePath(u"demo-rows.sqlite"_s);
    store::createDemo(demo);
    std::unique_ptr<db::Store> emptyStore = db::makeStore(empty);
    emptyStore->open();
    QCOMPARE(tablesWithRows(*emptyStore, plan), QStringList()); // the names in "Рез" do not count
    std::unique_ptr<db::Store> demoStore = db::makeStore(demo);
    demoStore->open();
    const QStringList busy = tablesWithRows(*demoStore, plan);
    QVERIFY2(busy.contains(u"«Выпускник»: строк 40"_s), qPrintable(busy.join(QLatin1Char(';'))));
}

// Qt Test calls this once before the first row runs, so all input files are made here together.
// Most rows share the target "fresh.sqlite", so a run that left it behind would also upset the
// rows after it.
void TestImportStore::commandRefuses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("because");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("targetStays"); // an existing target that must stay as it was

    const QString nwind = mdbFixture(u"nwind.mdb"_s);
    const QString fresh = m_dir.filePath(u"fresh.sqlite"_s);
    QTest::newRow("not the graduates database")
        << QStringList({"import", nwind, fresh}) << 1 << "нет ни одной из таблиц «Специальность»" << fresh << false;
    const QString text = m_dir.filePath(u"notes.mdb"_s);
    // Each line is 34 bytes in UTF-8, so the file has 10200 bytes, almost five pages of 2048. It
    // is therefore not refused merely for being too short.
    writeAll(text, QByteArray("Это не база данных\n").repeated(300));
    QTest::newRow("not an Access file") << QStringList({"import", text, fresh}) << 1 << "это не база данных Access" << fresh << false;
    QTest::newRow("no such file") << QStringList({"import", m_dir.filePath(u"none.mdb"_s), fresh}) << 1
                                  << "нет такого файла" << fresh << false;
    // The graduates' table by name only: its columns are the customers'.
    const QString namesake = cyrillicCodePageCopy(QDir(m_dir.path()));
    {
        QByteArray bytes = readAll(namesake);
        // Makes sure there is something to replace. Otherwise the copy would keep its old table
        // name and the two rows below would test nothing new.
        QVERIFY(bytes.count("Customers") >= 1);
        // Both names are 9 bytes long, so nothing in the file moves and its structure stays valid.
        bytes.replace("Customers", QByteArray("\xC2\xFB\xEF\xF3\xF1\xEA\xED\xE8\xEA", 9)); // "Выпускник" in CP1251
        writeAll(namesake, bytes);
    }
    QTest::newRow("a table of the name with other columns")
        << QStringList({"import", namesake, fresh}) << 1 << "нет ни одной из таблиц «Специальность»" << fresh << false;
    // The same command as in the row above, here checked for another part of the message: why the
    // table of that name was not accepted.
    QTest::newRow("the table of the name is named with why")
        << QStringList({"import", namesake, fresh}) << 1 << "(«Выпускник»: в ней нет столбца «Код»" << fresh << false;
    // Damaged copies: cut in half (whole pages), bytes flipped in pages of
    // the list of tables.
    const QByteArray whole = readAll(nwind);
    const QString half = m_dir.filePath(u"half.mdb"_s);
    // The integer divisions round down to whole pages: a file of 101 pages keeps 50, so the cut
    // never falls inside a page.
    writeAll(half, whole.left(whole.size() / 2048 / 2 * 2048));
    QTest::newRow("cut in half") << QStringList({"import", half, fresh}) << 1 << "файл повреждён" << fresh << false;
    for (const int page : {6, 18, 19}) {
        QByteArray flipped = whole;
        // Changes nine bytes in the page, at offsets 16, 267 and so on up to 2024. XOR with a
        // value other than zero alters each of them, whatever it was.
        for (qsizetype i = 16; i < 2048; i += 251)
            flipped[page * 2048 + i] = char(flipped[page * 2048 + i] ^ 0x5A);
        const QString path = m_dir.filePath(u"flipped-%1.mdb"_s.arg(page));
        writeAll(path, flipped);
        QTest::addRow("bytes flipped in the list of tables, page %d", page)
            << QStringList({"import", path, fresh}) << 1 << "повреждён" << fresh << false;
    }
    const QString demo = m_dir.filePath(u"demo.sqlite"_s);
    store::createDemo(demo);
    QTest::newRow("an existing store stays as it was")
        << QStringList({"import", nwind, demo}) << 1 << "нет ни одной из таблиц" << demo << true;
    // This source has none of the graduates' tables either, so the expected message shows that the
    // report's folder is checked before that.
    QTest::newRow("report folder missing")
        << QStringList({"import", nwind, fresh, "--report", m_dir.filePath(u"no/report.csv"_s)}) << 1
        << "в эту папку отчёт записать нельзя" << fresh << false;
    // Exit code 2 stands for a wrong command line, while 1 stands for an import that was refused
    // or failed.
    QTest::newRow("no target") << QStringList({"import", nwind}) << 2 << "укажите файл Access и новое хранилище" << fresh
                               << false;
    QTest::newRow("unknown option") << QStringList({"import", "--fast", nwind, fresh}) << 2 << "неизвестный параметр «--fast»"
                                    << fresh << false;
}

void TestImportStore::commandRefuses()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, because);
    QFETCH(QString, target);
    QFETCH(bool, targetStays);
    // Read before the tool runs, so that an existing target can be compared byte for byte
    // afterwards. Where no target may exist there is nothing to read.
    const QByteArray before = targetStays ? readAll(target) : QByteArray();
    const Run run = runTool(args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(because), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    // The refusal is the tool's one line: nothing of libmdb's own.
    if (exitCode == 1)
        QVERIFY2(run.err.trimmed().split(u'\n').size() == 1 && run.err.startsWith(u"vypusknik-store import: "_s),
                 qPrintable(run.err));
    // A refused import may neither change an existing store nor leave a new one behind, not even
    // an empty one.
    if (targetStays)
        QVERIFY(readAll(target) == before);
    else
        QVERIFY(!QFileInfo::exists(target));
}

QTEST_GUILESS_MAIN(TestImportStore)
#include "test_import_store.moc"
