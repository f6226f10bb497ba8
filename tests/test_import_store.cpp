// An import written into a real store through the store interface: keys
// kept, counters continued, refused rows skipped, the rows the store comes
// with replaced, all or nothing; and the command: what it refuses and what
// it leaves behind when it fails.

#include "access_fixtures.h"

#include "data/access_import.h"
#include "data/import_store.h"
#include "data/store_maker.h"
#include "db/store.h"

#include <QDate>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sqlite3.h>

using namespace accessdb;

namespace {

// Rows of a query on a store file, each row's values joined by '|' (NULL as
// "∅"), read with the plain SQLite API.
QStringList rowsOf(const QString &path, const QString &sql)
{
    sqlite3 *db = nullptr;
    QStringList out;
    if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a connection even when opening fails, and it has to be closed
        // all the same.
        sqlite3_close(db);
        throw std::runtime_error("cannot open " + path.toStdString());
    }
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.toUtf8().constData(), -1, &stmt, nullptr) != SQLITE_OK) {
        // The message belongs to the connection, so it is copied before the connection is closed.
        const std::string why = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(sql.toStdString() + ": " + why);
    }
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        QStringList values;
        for (int c = 0; c < sqlite3_column_count(stmt); ++c) {
            // sqlite3_column_text gives a null pointer for NULL, which would look like empty text
            // in the result; the sign keeps the two apart.
            values.append(sqlite3_column_type(stmt, c) == SQLITE_NULL
                              ? QStringLiteral("∅")
                              : QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, c))));
        }
        out.append(values.join(QLatin1Char('|')));
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return out;
}

// The limit matters for text only, and 0 means no limit: "Vice President, Sales" comes through
// whole in the Title column, which has none.
PlanColumn col(const char *name, ValueKind kind, int maxLength = 0)
{
    return {QString::fromUtf8(name), kind, maxLength};
}

// Two tables of nwind.mdb: employees (one per title) and their orders.
Plan employeesAndOrders()
{
    // The tables are imported in the order they are added here, so Employees must come before
    // Orders, whose rows are checked against it. Reports are looked up by the same positions: 0
    // Employees, 1 Orders, 2 Products.
    Plan plan;
    PlanTable employees;
    employees.name = QStringLiteral("Employees");
    employees.columns = {col("EmployeeID", ValueKind::Integer), col("LastName", ValueKind::Text, 5),
                         col("Title", ValueKind::Text), col("BirthDate", ValueKind::DateTime)};
    employees.keyColumn = QStringLiteral("EmployeeID");
    employees.autoKey = true;
    // Only the first employee with a given title is kept, which leaves 1, 2, 5 and 8 and gives
    // Orders many rows whose owner is gone.
    employees.uniqueColumns = {QStringLiteral("Title")};
    plan.tables.push_back(employees);
    PlanTable orders;
    orders.name = QStringLiteral("Orders");
    orders.columns = {col("OrderID", ValueKind::Integer), col("EmployeeID", ValueKind::Integer),
                      col("Freight", ValueKind::Real), col("ShipRegion", ValueKind::Text)};
    orders.keyColumn = QStringLiteral("OrderID");
    orders.autoKey = true;
    orders.notNullColumns = {QStringLiteral("EmployeeID")};
    orders.ownerColumn = QStringLiteral("EmployeeID");
    orders.ownerTable = QStringLiteral("Employees");
    plan.tables.push_back(orders);
    // The plan sets no rule for Discontinued; the refusals in this table come from the store
    // alone.
    PlanTable products;
    products.name = QStringLiteral("Products");
    products.columns = {col("ProductID", ValueKind::Integer), col("Discontinued", ValueKind::Flag)};
    products.keyColumn = QStringLiteral("ProductID");
    products.autoKey = true;
    plan.tables.push_back(products);
    return plan;
}

// Added to an empty store, with the names the plan uses. The CHECK on Discontinued is known only
// to the store, so a discontinued product passes the plan's rules and is refused on being written.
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

// Waits up to two minutes and then collects both streams in full, which works only because the
// output is read after the tool has ended.
Run runTool(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral(VYP_STORE_TOOL), args);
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
    QTemporaryDir m_dir;
};

// Makes an empty store, with the names of practice results it comes with, and adds the extra
// tables over a connection of its own. That connection is closed before the path is returned, so
// each test opens the file afresh. Names must differ within the class, as all its tests share one
// folder.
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
    const QString path = newStore(QStringLiteral("northwind.sqlite"), kEmployeesAndOrders);
    const File file(mdbFixture(QStringLiteral("nwind.mdb")));
    const Plan plan = employeesAndOrders();
    Import import(file, plan);
    {
        // The sink works on this store, so the store is declared first and outlives it. The block
        // ends the connection before the file is read back below.
        std::unique_ptr<db::Store> target = db::makeStore(path);
        target->open();
        StoreSink sink(*target);
        import.run(sink);
        // The counters continue after the highest key stored.
        target->exec(QStringLiteral("INSERT INTO \"Employees\" (\"LastName\") VALUES (?)"), {QStringLiteral("Neu")});
        QCOMPARE(target->lastInsertedKey(), 9); // 8 is the highest stored
        // This reads over a second connection while the first is still open, so it sees the orders
        // only because the import has committed them.
        const qint64 highestOrder = rowsOf(path, QStringLiteral("SELECT max(\"OrderID\") FROM \"Orders\"")).value(0).toLongLong();
        target->exec(QStringLiteral("INSERT INTO \"Orders\" (\"EmployeeID\") VALUES (?)"), {qint64(1)});
        QCOMPARE(target->lastInsertedKey(), highestOrder + 1);
        target->close();
    }
    // The gaps between keys 1, 2, 5 and 8 stay: rows are not renumbered. Surnames are cut to five
    // characters, and row 9 is the one inserted above.
    QCOMPARE(rowsOf(path, QStringLiteral("SELECT * FROM \"Employees\" ORDER BY 1")),
             QStringList({"1|Davol|Sales Representative|1948-12-08", "2|Fulle|Vice President, Sales|1952-02-19",
                          "5|Bucha|Sales Manager|1955-03-04", "8|Calla|Inside Sales Coordinator|1958-01-09",
                          "9|Neu|∅|∅"}));
    // Two orders are asked for and one comes back: 10330 was skipped, while 10333 belongs to
    // employee 5, who was stored.
    QCOMPARE(rowsOf(path, QStringLiteral("SELECT * FROM \"Orders\" WHERE \"OrderID\" IN (10330, 10333)")),
             QStringList({"10333|5|0.59|∅"}));
    // The order inserted above for the counter has no freight, so this condition leaves it out and
    // counts the imported ones only. All four stored employees have orders.
    QCOMPARE(rowsOf(path, QStringLiteral("SELECT count(*), count(DISTINCT \"EmployeeID\") FROM \"Orders\" WHERE \"Freight\" IS NOT NULL")),
             QStringList({"365|4"}));
    // A rule of the store itself (here: no discontinued products) refuses
    // rows one by one; the rest goes in.
    QCOMPARE(rowsOf(path, QStringLiteral("SELECT \"Discontinued\", count(*) FROM \"Products\" GROUP BY 1")),
             QStringList({"0|69"}));
    const TableReport &products = import.report().tables[2];
    QCOMPARE(products.skipped, 8);
    QCOMPARE(products.skippedRows.first().key, QStringLiteral("ProductID 5"));
    QVERIFY2(products.skippedRows.first().text.contains(QStringLiteral("CHECK constraint failed")),
             qPrintable(products.skippedRows.first().text));
    // The file has 830 orders; 365 belong to the stored employees and the other 465 are skipped.
    QCOMPARE(import.report().tables[1].skipped, 830 - 365);
}

// Feeds rows by hand through the importer and the store's sink, without an Access file. The test
// therefore begins and commits the transaction itself, around all the tables.
void TestImportStore::writesTheGraduateTables()
{
    const QString path = newStore(QStringLiteral("graduates.sqlite"));
    const Plan plan = graduatePlan();
    ImportReport report;
    {
        std::unique_ptr<db::Store> target = db::makeStore(path);
        target->open();
        StoreSink sink(*target);
        RowImporter importer(sink);
        const QVariant null;
        const auto feed = [&](const QString &table, const QList<QVariantList> &rows) {
            report.tables.push_back({});
            report.tables.back().table = table;
            importer.beginTable(*plan.table(table), report.tables.back());
            for (const QVariantList &row : rows)
                importer.row(row);
            importer.endTable();
        };
        sink.begin();
        // Tables that others point to come first: the last one fed names graduate 12 and olympiad
        // 4, which both have to be in the store by then.
        feed(QStringLiteral("Специальность"), {{qint64(230103), QStringLiteral("Программирование")},
                                                 {qint64(230103), QStringLiteral("Дубль")}});
        feed(QStringLiteral("Олимпиада"), {{qint64(4), QStringLiteral("Олимп"), qint64(1), true, null}});
        // The store comes with four names here. The file's two take their place and are not added
        // to them, so only keys 1 and 5 are left at the end.
        feed(QStringLiteral("Рез"), {{qint64(5), QStringLiteral("отлично!")}, {qint64(1), QStringLiteral("не явился")}});
        feed(QStringLiteral("Выпускник"),
             {{qint64(5), QStringLiteral("Иванов"), QStringLiteral("Иван"), QString(), qint64(230103), 4.5, QDate(2020, 6, 30)},
              {qint64(12), QString(60, QChar(0x0416)), null, null, null, null,
               QDateTime(QDate(2021, 7, 1), QTime(10, 30))}});
        feed(QStringLiteral("Владениеязыком"), {{qint64(3), qint64(5), qint64(1)}, {qint64(4), qint64(44), qint64(1)}});
        // Row 7 finds its graduate, 12, and stays; row 8 names none and is refused.
        feed(QStringLiteral("Участиеволимп"), {{qint64(7), qint64(12), qint64(4), QStringLiteral("1 место")},
                                                 {qint64(8), null, qint64(4), null}});
        sink.commit();
        // New rows get keys after the imported ones.
        target->exec(QStringLiteral("INSERT INTO \"Выпускник\" (\"Фамилия\") VALUES (?)"), {QStringLiteral("Новый")});
        // 12 is the highest key imported, so the counter goes on with 13.
        QCOMPARE(target->lastInsertedKey(), 13);
        target->exec(QStringLiteral("INSERT INTO \"Владениеязыком\" (\"Выпскник\") VALUES (?)"), {qint64(5)});
        QCOMPARE(target->lastInsertedKey(), 4); // 4 was refused, 3 is the highest stored
        target->close();
    }
    QCOMPARE(rowsOf(path, QStringLiteral("SELECT * FROM \"Специальность\"")), QStringList({"230103|Программирование"}));
    QCOMPARE(rowsOf(path, QStringLiteral("SELECT * FROM \"Олимпиада\"")), QStringList({"4|Олимп|1|1|∅"}));
    QCOMPARE(rowsOf(path, QStringLiteral("SELECT * FROM \"Рез\" ORDER BY 1")), QStringList({"1|не явился", "5|отлично!"}));
    // Graduate 13 was inserted after the import and is left out. A plain date is stored without a
    // time, one with a time as "2021-07-01 10:30:00".
    QCOMPARE(rowsOf(path, QStringLiteral("SELECT * FROM \"Выпускник\" WHERE \"Код\" <> 13 ORDER BY 1")),
             QStringList({"5|Иванов|Иван|∅|230103|4.5|2020-06-30",
                          QStringLiteral("12|%1|∅|∅|∅|∅|2021-07-01 10:30:00").arg(QString(50, QChar(0x0416)))}));
    // Key 4 now belongs to the row inserted after the import, so only the imported row is asked
    // for.
    QCOMPARE(rowsOf(path, QStringLiteral("SELECT * FROM \"Владениеязыком\" WHERE \"Код\" = 3")), QStringList({"3|5|1"}));
    QCOMPARE(rowsOf(path, QStringLiteral("SELECT * FROM \"Участиеволимп\"")), QStringList({"7|12|4|1 место"}));
    // Reports stand in the order of feeding, so 4 is the fifth table, "Владениеязыком". Should
    // nothing have been skipped, value(0) gives an empty note and the comparison fails without a
    // crash.
    QCOMPARE(report.tables[4].skippedRows.value(0).text,
             QStringLiteral("\"Выпскник\" 44: there is no such row in \"Выпускник\""));
}

void TestImportStore::leavesNothingWhenItFails()
{
    const QString path = newStore(QStringLiteral("failing.sqlite"), kEmployeesAndOrders);
    const QByteArray nwind = readAll(mdbFixture(QStringLiteral("nwind.mdb")));
    const QString cut = m_dir.filePath(QStringLiteral("cut.mdb"));
    // Keeps the first 1,638,400 bytes of the file.
    writeAll(cut, nwind.left(800 * 2048)); // Orders is whole, "Umsätze" is not
    Plan plan = employeesAndOrders();
    // The damaged table goes last in the plan, so the three before it are already written when
    // reading fails and there is something to undo.
    PlanTable sales;
    sales.name = QStringLiteral("Umsätze");
    sales.columns = {col("OrderID", ValueKind::Integer)};
    plan.tables.push_back(sales);
    const File file(cut);
    Import import(file, plan);
    std::unique_ptr<db::Store> target = db::makeStore(path);
    target->open();
    // Made before the import begins its transaction, so undoing the import does not take this
    // table away.
    target->exec(QStringLiteral("CREATE TABLE \"Umsätze\" (\"OrderID\" INTEGER)"));
    StoreSink sink(*target);
    QVERIFY_THROWS_EXCEPTION(AccessError, import.run(sink));
    // The report outlives the failure and still counts what had been written. Without this check
    // the empty tables below could also mean that nothing was ever written.
    QCOMPARE(import.report().tables[1].stored, 365); // written, then undone
    target->close();
    for (const char *table : {"Employees", "Orders", "Products"})
        QCOMPARE(rowsOf(path, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QLatin1String(table))), QStringList({"0"}));
    // This plan does not name "Рез", so the four names the store came with must still be there.
    QCOMPARE(rowsOf(path, QStringLiteral("SELECT count(*) FROM \"Рез\"")), QStringList({"4"}));
}

// Asks which of the plan's tables already hold rows: none in a new store, while the demo store
// answers with each table's name and its number of rows.
void TestImportStore::takesOnlyAStoreWithoutRows()
{
    const Plan plan = graduatePlan();
    const QString empty = newStore(QStringLiteral("empty.sqlite"));
    const QString demo = m_dir.filePath(QStringLiteral("demo-rows.sqlite"));
    store::createDemo(demo);
    std::unique_ptr<db::Store> emptyStore = db::makeStore(empty);
    emptyStore->open();
    QCOMPARE(tablesWithRows(*emptyStore, plan), QStringList()); // the names in "Рез" do not count
    std::unique_ptr<db::Store> demoStore = db::makeStore(demo);
    demoStore->open();
    const QStringList busy = tablesWithRows(*demoStore, plan);
    QVERIFY2(busy.contains(QStringLiteral("\"Выпускник\": 40 rows")), qPrintable(busy.join(QLatin1Char(';'))));
}

// Exit code 1 stands for an import that was refused or failed, 2 for a command line that is wrong
// in itself. All the rows are built before the first one runs, so the files made here must last
// until the end.
void TestImportStore::commandRefuses_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("because");
    QTest::addColumn<QString>("target");
    QTest::addColumn<bool>("targetStays"); // an existing target that must stay as it was

    const QString nwind = mdbFixture(QStringLiteral("nwind.mdb"));
    // This path is never created here. Several rows can share it because each refused run has to
    // leave it without a file.
    const QString fresh = m_dir.filePath(QStringLiteral("fresh.sqlite"));
    QTest::newRow("not the graduates database")
        << QStringList({"import", nwind, fresh}) << 1 << "none of the tables \"Специальность\"" << fresh << false;
    const QString text = m_dir.filePath(QStringLiteral("notes.mdb"));
    // About 10 KB of plain text under an Access name, so it has to be refused for its contents and
    // not for its suffix.
    writeAll(text, QByteArray("Это не база данных\n").repeated(300));
    QTest::newRow("not an Access file") << QStringList({"import", text, fresh}) << 1 << "not an Access database" << fresh << false;
    QTest::newRow("no such file") << QStringList({"import", m_dir.filePath(QStringLiteral("none.mdb")), fresh}) << 1
                                  << "no such file" << fresh << false;
    const QString demo = m_dir.filePath(QStringLiteral("demo.sqlite"));
    store::createDemo(demo);
    // The target exists and has rows, but the reason expected is the source file's missing tables.
    // The store must not change by a single byte.
    QTest::newRow("an existing store stays as it was")
        << QStringList({"import", nwind, demo}) << 1 << "none of the tables" << demo << true;
    // The source would be refused for its tables as well, yet the message must name the report, so
    // its folder is checked even for such a file.
    QTest::newRow("report folder missing")
        << QStringList({"import", nwind, fresh, "--report", m_dir.filePath(QStringLiteral("no/report.csv"))}) << 1
        << "the report cannot be written there" << fresh << false;
    QTest::newRow("no target") << QStringList({"import", nwind}) << 2 << "give the Access file and the new store" << fresh
                               << false;
    QTest::newRow("unknown option") << QStringList({"import", "--fast", nwind, fresh}) << 2 << "unknown option \"--fast\""
                                    << fresh << false;
}

void TestImportStore::commandRefuses()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, because);
    QFETCH(QString, target);
    QFETCH(bool, targetStays);
    // Read before the tool runs; for the other rows there is no file to read, and the check is
    // that none appears.
    const QByteArray before = targetStays ? readAll(target) : QByteArray();
    const Run run = runTool(args);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY2(run.err.contains(because), qPrintable(run.err));
    if (targetStays)
        QVERIFY(readAll(target) == before);
    else
        QVERIFY(!QFileInfo::exists(target));
}

QTEST_GUILESS_MAIN(TestImportStore)
#include "test_import_store.moc"
