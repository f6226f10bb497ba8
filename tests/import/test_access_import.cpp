// Importing an Access file under a plan: tables and columns found by exact
// name (missing ones left out, extra ones listed), values converted, keys
// kept, rows the rules refuse skipped with the reason, the report as text
// and CSV, all or nothing. The sample files do not hold the program's
// tables, so the plan here names theirs (the program's own plan is checked
// in test_import_plan).

#include "access_fixtures.h"
#include "sales_cut_short.h"
#include "import_sink.h"

#include "import/access_import.h"

#include <QDate>
#include <QTemporaryDir>
#include <QtTest>

using namespace Qt::StringLiterals;

using namespace accessdb;

namespace {

// The sample nwind.mdb under rules that make some rows fail: one employee
// per title, orders only of stored employees, customers with a region.
Plan northwindPlan()
{
    using K = ValueKind;
    // The order of push_back counts: Orders refers to Employees as its owner, so Employees goes in
    // first, and tablesLeftOut() is expected to list the tables it leaves out in this same order.
    Plan plan;
    PlanTable employees;
    employees.name = u"Employees"_s;
    // The third argument of col() is a length limit in characters. With 5, the seven characters of
    // employee 1's last name are stored as "Davol" and a warning is noted. The order of the
    // columns is also the order of the values in a stored row, which the tests index by position.
    employees.columns = {col("EmployeeID", K::Integer), col("LastName", K::Text, 5), col("Title", K::Text),
                         col("BirthDate", K::DateTime), col("Notes", K::Text)};
    employees.keyColumn = u"EmployeeID"_s;
    employees.autoKey = true;
    // A row whose Title is already taken by an earlier row is refused. Employee 3 repeats "Sales
    // Representative" from employee 1; of the nine rows, 1, 2, 5 and 8 remain.
    employees.uniqueColumns = {u"Title"_s};
    plan.tables.push_back(employees);

    PlanTable orders;
    orders.name = u"Orders"_s;
    orders.columns = {col("OrderID", K::Integer), col("EmployeeID", K::Integer), col("OrderDate", K::DateTime),
                      col("Freight", K::Real), col("ShipName", K::Text), col("ShipRegion", K::Text)};
    orders.keyColumn = u"OrderID"_s;
    orders.autoKey = true;
    orders.notNullColumns = {u"EmployeeID"_s};
    // An order is kept only when its EmployeeID belongs to a stored employee, not merely to one
    // present in the file: order 10330 falls out because employee 3 was itself refused.
    orders.ownerColumn = u"EmployeeID"_s;
    orders.ownerTable = u"Employees"_s;
    plan.tables.push_back(orders);

    PlanTable customers;
    customers.name = u"Customers"_s;
    customers.columns = {col("CustomerID", K::Text), col("CompanyName", K::Text), col("Region", K::Text)};
    // An empty Region refuses the row, as for ALFKI, which leaves 31 of 91 customers. No keyColumn
    // is set here, yet the note about a skipped row is still expected to name it by CustomerID.
    customers.notNullColumns = {u"Region"_s};
    customers.uniqueColumns = {u"CustomerID"_s};
    plan.tables.push_back(customers);

    PlanTable details;
    details.name = u"Order Details"_s;
    // Neither a key nor a unique column is set, so rows that share an OrderID are kept side by
    // side and the 2155 rows read are the 2155 stored.
    details.columns = {col("OrderID", K::Integer), col("ProductID", K::Integer), col("UnitPrice", K::Real),
                       col("Quantity", K::Integer), col("Discount", K::Real)};
    plan.tables.push_back(details);

    PlanTable products;
    products.name = u"Products"_s;
    // UnitsInStock is an Integer column in the file but is asked for as Real, so this table also
    // covers a number that changes its kind on the way.
    products.columns = {col("ProductID", K::Integer), col("Discontinued", K::Flag), col("UnitsInStock", K::Real)};
    products.keyColumn = u"ProductID"_s;
    plan.tables.push_back(products);

    PlanTable sales;
    // This is the table withSalesCutShort() damages; without it in the plan, the cut file would
    // give failsAsAWhole() nothing to stumble on.
    sales.name = u"Umsätze"_s;
    sales.columns = {col("OrderID", K::Integer), col("ShipAddress", K::Text)};
    sales.keyColumn = u"OrderID"_s;
    plan.tables.push_back(sales);

    PlanTable graduates; // not in the file
    graduates.name = u"Выпускник"_s;
    graduates.columns = {col("Код", K::Integer)};
    plan.tables.push_back(graduates);

    PlanTable shippers; // a column the file lacks
    shippers.name = u"Shippers"_s;
    shippers.columns = {col("ShipperID", K::Integer), col("Fax", K::Text)};
    plan.tables.push_back(shippers);

    PlanTable suppliers; // a column of another type
    suppliers.name = u"Suppliers"_s;
    suppliers.columns = {col("SupplierID", K::Integer), col("HomePage", K::Integer)};
    plan.tables.push_back(suppliers);
    return plan;
}

const TableReport &entry(const ImportReport &report, const QString &table)
{
    for (const TableReport &t : report.tables) {
        if (t.table == table)
            return t;
    }
    throw std::runtime_error("no report for " + table.toStdString());
}

// Joins each note into "key: text", so that a failed comparison prints readable strings instead of
// structures.
QStringList notesOf(const QList<RowNote> &notes)
{
    QStringList out;
    for (const RowNote &n : notes)
        out.append(n.key + u": "_s + n.text);
    return out;
}

} // namespace

// Tests of Import against the sample file and of the report writers. Qt Test calls the slots in
// the order of declaration and each _data slot before its namesake. The tests that look at a
// successful import share one run, made by whichever calls runNorthwind() first; the failing
// imports and the report tests build their own objects.
class TestAccessImport : public QObject {
    Q_OBJECT

private slots:
    void importsThePlansTables_data();
    void importsThePlansTables();
    void namesEverySkippedAndChangedRow();
    void keepsKeysAndValues();
    void refusesAFileWithoutThePlansTables();
    void failsAsAWhole_data();
    void failsAsAWhole();
    void writesTheReport();
    void keepsFormulasOutOfTheCsv_data();
    void keepsFormulasOutOfTheCsv();

private:
    void runNorthwind();
    QTemporaryDir m_dir;
    Plan m_plan = northwindPlan();
    // Declared before m_import, which is built from it: members are destroyed in reverse order, so
    // the import goes away before its file and its plan.
    std::unique_ptr<File> m_file;
    std::unique_ptr<Import> m_import;
    MemorySink m_sink;
};

void TestAccessImport::runNorthwind()
{
    // Importing once is enough: the later callers, including each further data row of
    // importsThePlansTables(), read the same report and sink. They must therefore leave m_sink
    // unchanged.
    if (m_import)
        return;
    m_file = std::make_unique<File>(mdbFixture(u"nwind.mdb"_s));
    m_import = std::make_unique<Import>(*m_file, m_plan);
    m_import->run(m_sink);
}

void TestAccessImport::importsThePlansTables_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<qint64>("read");
    QTest::addColumn<qint64>("stored");
    QTest::addColumn<QString>("leftOutBecause");
    QTest::newRow("one employee per title") << "Employees" << qint64(9) << qint64(4) << "";
    // One addend for each of the four stored employees: 365 orders stored, so 465 of the 830 must
    // be reported as skipped.
    QTest::newRow("orders of stored employees") << "Orders" << qint64(830) << qint64(123 + 96 + 42 + 104) << "";
    QTest::newRow("customers with a region") << "Customers" << qint64(91) << qint64(31) << "";
    QTest::newRow("no key, nothing refused") << "Order Details" << qint64(2155) << qint64(2155) << "";
    QTest::newRow("non-ASCII name") << "Umsätze" << qint64(830) << qint64(830) << "";
    // For a table left out as a whole nothing is read, so both counts are 0 and the reason stands
    // in the table's problem, not in notes about rows.
    QTest::newRow("no such table") << "Выпускник" << qint64(0) << qint64(0) << "в файле нет такой таблицы";
    QTest::newRow("no such column") << "Shippers" << qint64(0) << qint64(0) << "в ней нет столбца «Fax»";
    QTest::newRow("column of another type")
        << "Suppliers" << qint64(0) << qint64(0) << "её столбец «HomePage» имеет тип «Поле MEMO», а нужно: целое число";
}

void TestAccessImport::importsThePlansTables()
{
    QFETCH(QString, table);
    QFETCH(qint64, read);
    QFETCH(qint64, stored);
    QFETCH(QString, leftOutBecause);
    runNorthwind();
    const TableReport &t = entry(m_import->report(), table);
    QCOMPARE(t.imported, leftOutBecause.isEmpty());
    QCOMPARE(t.problem, leftOutBecause);
    QCOMPARE(t.read, read);
    QCOMPARE(t.stored, stored);
    // The count and the list of notes must both account for the difference: for Employees 9 - 4 =
    // 5 skipped and five notes. A row dropped without a note would show up here.
    QCOMPARE(t.skipped, read - stored);
    QCOMPARE(qint64(t.skippedRows.size()), read - stored);
    // value() gives an empty list for a table the sink never received, which matches the 0
    // expected for tables left out.
    QCOMPARE(qint64(m_sink.committed.value(table).size()), stored);
}

void TestAccessImport::namesEverySkippedAndChangedRow()
{
    runNorthwind();
    const ImportReport &report = m_import->report();
    QCOMPARE(notesOf(entry(report, u"Employees"_s).skippedRows).first(),
             u"EmployeeID 3: такое же значение «Title» Sales Representative уже есть в одной из прежних строк"_s);
    // Looked up anywhere in the list, since this order need not be the first one refused.
    QVERIFY(notesOf(entry(report, u"Orders"_s).skippedRows)
                .contains(u"OrderID 10330: «EmployeeID» 3: такой строки нет в таблице «Employees»"_s));
    QCOMPARE(notesOf(entry(report, u"Customers"_s).skippedRows).first(),
             u"CustomerID ALFKI: «Region» пусто"_s);
    // Cut text is named only for stored rows.
    QCOMPARE(notesOf(entry(report, u"Employees"_s).warnings),
             QStringList({"EmployeeID 1: «LastName» обрезано с 7 до 5 знаков",
                          "EmployeeID 2: «LastName» обрезано с 6 до 5 знаков",
                          "EmployeeID 5: «LastName» обрезано с 8 до 5 знаков",
                          "EmployeeID 8: «LastName» обрезано с 8 до 5 знаков"}));
    // Extra means not named by the plan. Shippers and Suppliers are left out as well, but the plan
    // names them, so of the file's nine tables Categories alone remains.
    QCOMPARE(report.extraTables, QStringList({u"Categories"_s}));
    // Employees has 17 columns in the file and the plan takes 5, so 12 must be listed as not read.
    QCOMPARE(entry(report, u"Employees"_s).extraColumns.size(), 17 - 5);
    QVERIFY(entry(report, u"Employees"_s).extraColumns.contains(u"Photo"_s));
    QCOMPARE(report.tablesLeftOut(), QStringList({"Выпускник", "Shippers", "Suppliers"}));
}

void TestAccessImport::keepsKeysAndValues()
{
    runNorthwind();
    const QMap<qint64, QVariantList> employees = m_sink.byKey(u"Employees"_s);
    QCOMPARE(employees.keys(), QList<qint64>({1, 2, 5, 8}));
    // The Notes text is compared with itself here just to complete the row; its beginning is
    // checked on its own below.
    QCOMPARE(employees[1], QVariantList({qint64(1), u"Davol"_s, u"Sales Representative"_s,
                                         QDate(1948, 12, 8), employees[1][4]}));
    QVERIFY(employees[1][4].toString().startsWith(u"Education includes a BA in psychology"_s));

    const QMap<qint64, QVariantList> orders = m_sink.byKey(u"Orders"_s);
    QVERIFY(!orders.contains(10330)); // employee 3
    // The empty ShipRegion must arrive as a null QVariant, not as an empty string, and a date
    // without a time as a QDate.
    QCOMPARE(orders.value(10333), QVariantList({qint64(10333), qint64(5), QDate(1994, 11, 18), 0.59,
                                                u"Wartian Herkku"_s, QVariant()}));
    for (const QVariantList &row : m_sink.committed.value(u"Orders"_s))
        QVERIFY(QList<qint64>({1, 2, 5, 8}).contains(row[1].toLongLong()));

    // Taken from the list and not through byKey(): OrderID repeats in this table, and a map would
    // keep just the last row of each order. The index relies on the sink appending rows in the
    // order they come.
    const QList<QVariantList> details = m_sink.committed.value(u"Order Details"_s);
    QCOMPARE(details[6], QVariantList({qint64(10250), qint64(51), 42.4, qint64(35), 0.15}));
    QCOMPARE(m_sink.byKey(u"Products"_s).value(5), QVariantList({qint64(5), true, 0.0}));
    QCOMPARE(m_sink.byKey(u"Umsätze"_s).value(10330).value(1),
             QVariant(u"Carrera 52 con Ave. Bolívar #65-98 Llano Largo"_s));
}

void TestAccessImport::refusesAFileWithoutThePlansTables()
{
    const File file(mdbFixture(u"nwind.mdb"_s));
    const Plan plan = graduatePlan();
    try {
        // The refusal has to come from the constructor: run() is not called, so no sink is
        // touched. The message must name each table of the plan in «».
        Import import(file, plan);
        QFAIL("a file without the graduate tables was taken");
    } catch (const AccessError &e) {
        QVERIFY2(e.message().contains(u"нет ни одной из таблиц"_s), qPrintable(e.message()));
        for (const PlanTable &t : plan.tables)
            QVERIFY2(e.message().contains(u"«"_s + t.name + u"»"_s), qPrintable(t.name));
    }
}

void TestAccessImport::failsAsAWhole_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("failAtRow");
    QTest::addColumn<QString>("because");
    const QByteArray nwind = readAll(mdbFixture(u"nwind.mdb"_s));
    const QString cut = m_dir.filePath(u"half.mdb"_s);
    writeAll(cut, withSalesCutShort(nwind)); // the tables are there, not all their rows
    // Row 500 lies well inside the import, which stores over 3000 rows when it succeeds, so 499
    // rows are already pending when the sink throws.
    QTest::newRow("the store fails") << mdbFixture(u"nwind.mdb"_s) << 500 << "disk is full";
    // With failAtRow at 0 the sink never throws, so the error can come from the damaged file
    // alone.
    QTest::newRow("the file ends early") << cut << 0 << "повреждён";
}

void TestAccessImport::failsAsAWhole()
{
    QFETCH(QString, path);
    QFETCH(int, failAtRow);
    QFETCH(QString, because);
    const File file(path);
    // Built outside the try block on purpose of the check: the list of tables is whole in both
    // files, so the constructor must accept them and the failure must come from run().
    Import import(file, m_plan);
    MemorySink sink;
    sink.failAtRow = failAtRow;
    try {
        import.run(sink);
        QFAIL("the import went through");
    } catch (const std::exception &e) {
        QVERIFY2(QString::fromUtf8(e.what()).contains(because), e.what());
    }
    // Having begun shows that the failure struck within the transaction; the rollback must follow,
    // and nothing may have been committed, not even tables that were complete by then.
    QVERIFY(sink.began);
    QVERIFY(sink.rolledBack);
    QVERIFY(sink.committed.isEmpty());
}

void TestAccessImport::writesTheReport()
{
    // Filled by hand, without any file, so that the expected text is exact. The quotes in the
    // column name and the comma in the extra table's name are there for the CSV quoting.
    ImportReport report;
    report.source = u"/data/BD.mdb"_s;
    report.target = u"BD.sqlite"_s;
    TableReport graduates;
    graduates.table = u"Выпускник"_s;
    graduates.imported = true;
    graduates.read = 3;
    graduates.stored = 2;
    graduates.skipped = 1;
    graduates.skippedRows = {{u"Код 5"_s, u"такой же ключ Код 5 уже есть в одной из прежних строк"_s}};
    graduates.warnings = {{u"Код 9"_s, u"«Фамилия» обрезано с 60 до 50 знаков"_s}};
    graduates.extraColumns = {u"Фото \"анфас\""_s};
    TableReport firms;
    firms.table = u"Предприятие"_s;
    firms.problem = u"в файле нет такой таблицы"_s;
    report.tables = {graduates, firms};
    report.extraTables = {u"Архив, 2019"_s};

    const QString text = reportText(report);
    // Empty lines are dropped, so the indexes below count lines with text. simplified() folds the
    // padding between columns, which leaves their widths free to change.
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines[0], u"Из /data/BD.mdb в BD.sqlite"_s);
    QCOMPARE(lines[2].simplified(), u"Выпускник 3 2 1"_s);
    QCOMPARE(lines[3].simplified(), u"Предприятие - - -"_s);
    QCOMPARE(lines[4].simplified(), u"Всего 3 2 1"_s);
    QVERIFY(text.contains(u"Таблица «Предприятие» не перенесена: в файле нет такой таблицы\n"_s));
    QVERIFY(text.contains(u"Пропущено: «Выпускник» Код 5: такой же ключ Код 5 уже есть в одной из прежних строк\n"_s));
    QVERIFY(text.contains(u"Изменено: «Выпускник» Код 9: «Фамилия» обрезано с 60 до 50 знаков\n"_s));
    QVERIFY(text.contains(u"Таблицы файла, которые не читались: Архив, 2019\n"_s));
    QVERIFY(text.contains(u"Столбцы таблицы «Выпускник», которые не читались: Фото \"анфас\"\n"_s));

    const QString csvPath = m_dir.filePath(u"report.csv"_s);
    writeReportCsv(report, csvPath);
    const QByteArray csv = readAll(csvPath);
    QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
    // mid(3) steps over the three bytes of the byte order mark. Each record has seven cells; a
    // cell with a comma or a quote is wrapped in quotes, with inner quotes doubled. The empty last
    // string shows that the final record also ends in CRLF.
    QCOMPARE(QString::fromUtf8(csv.mid(3)).split(u"\r\n"_s),
             QStringList({"Таблица,Событие,Ключ,Прочитано,Сохранено,Пропущено,Подробности",
                          "Выпускник,таблица,,3,2,1,",
                          "Выпускник,строка пропущена,Код 5,,,,такой же ключ Код 5 уже есть в одной из прежних строк",
                          "Выпускник,предупреждение,Код 9,,,,«Фамилия» обрезано с 60 до 50 знаков",
                          "Выпускник,лишний столбец,,,,,\"Фото \"\"анфас\"\"\"",
                          "Предприятие,таблица не перенесена,,,,,в файле нет такой таблицы",
                          "\"Архив, 2019\",лишняя таблица,,,,,",
                          ""}));
    // The folder does not exist, so the file cannot be created, and the writer must throw rather
    // than return as if the report had been saved.
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, writeReportCsv(report, m_dir.filePath(u"no/such/dir.csv"_s)));
}

// Names come from the Access file as they are: a cell a spreadsheet program
// would read as a formula is written as text (an apostrophe before it).
void TestAccessImport::keepsFormulasOutOfTheCsv_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("cell");
    // The apostrophe goes in front of the name first and the CSV quoting is applied around the
    // result, so it stands inside the outer quotes.
    QTest::newRow("equals") << u"=HYPERLINK(\"http://x.invalid\",\"y\")"_s
                            << u"\"'=HYPERLINK(\"\"http://x.invalid\"\",\"\"y\"\")\""_s;
    QTest::newRow("plus") << u"+7 900"_s << u"'+7 900"_s;
    QTest::newRow("minus") << u"-2+3"_s << u"'-2+3"_s;
    QTest::newRow("at") << u"@SUM(A1:A9)"_s << u"'@SUM(A1:A9)"_s;
    QTest::newRow("tab") << u"\t=1+1"_s << u"'\t=1+1"_s;
    // A carriage return needs both measures, the apostrophe and the quotes; the tab above needs
    // the apostrophe alone.
    QTest::newRow("carriage return") << u"\r=1+1"_s << u"\"'\r=1+1\""_s;
    // An equals sign past the first character does not start a formula, so the name stays as it
    // is.
    QTest::newRow("inside") << u"Архив=2019"_s << u"Архив=2019"_s;
    QTest::newRow("plain") << u"Архив"_s << u"Архив"_s;
}

void TestAccessImport::keepsFormulasOutOfTheCsv()
{
    QFETCH(QString, name);
    QFETCH(QString, cell);
    ImportReport report;
    TableReport table;
    // The same name is put in each place that takes text from the file: table, extra column, key
    // and reason of a skipped row, and extra table.
    table.table = name;
    table.imported = true;
    table.extraColumns = {name};
    table.skippedRows = {{name, name}};
    report.tables = {table};
    report.extraTables = {name};
    const QString csvPath = m_dir.filePath(u"formula.csv"_s);
    writeReportCsv(report, csvPath);
    const QStringList lines = QString::fromUtf8(readAll(csvPath).mid(3)).split(u"\r\n"_s);
    // The header, four records and the empty string after the last CRLF. Splitting at CRLF keeps
    // the lone carriage return of one case inside its cell.
    QCOMPARE(lines.size(), 6);
    QCOMPARE(lines[1], cell + u",таблица,,0,0,0,"_s);
    QCOMPARE(lines[2], cell + u",строка пропущена,"_s + cell + u",,,,"_s + cell);
    QCOMPARE(lines[3], cell + u",лишний столбец,,,,,"_s + cell);
    QCOMPARE(lines[4], cell + u",лишняя таблица,,,,,"_s);
}

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestAccessImport)
#include "test_access_import.moc"
