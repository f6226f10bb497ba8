// Reading Access files with libmdb: tables and columns by their exact names,
// every column type as a value of the right class, text in Jet 4's UCS-2 and
// in a Jet 3 file's code page, dates outside 1900..2099, and files that are
// not Access databases or are damaged.

#include "access_fixtures.h"

#include "import/access_file.h"

#include <QDate>
#include <QDateTime>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QtTest>

#include <cmath>
#include <cstdio>
#include <limits>
#include <unistd.h>

using namespace Qt::StringLiterals;

using accessdb::AccessError;
using accessdb::ColumnType;
using accessdb::File;

namespace {

// The value of one column in the row whose keyColumn holds key.
QVariant valueAt(const File &file, const QString &table, const QString &keyColumn, const QVariant &key,
                 const QString &column)
{
    QVariant found;
    int matches = 0;
    file.readRows(table, {keyColumn, column}, [&](const QVariantList &row) {
        if (row[0] == key) {
            found = row[1];
            ++matches;
        }
    });
    if (matches != 1)
        throw std::runtime_error(u"%1 rows with %2 = %3"_s.arg(matches).arg(keyColumn, key.toString()).toStdString());
    return found;
}

} // namespace

class TestAccessFile : public QObject {
    Q_OBJECT

private slots:
    // libmdb reads its debugging options once, at the first file opened: its
    // row dumps to stdout are asked for before any.
    void initTestCase() { qputenv("MDBOPTS", "debug_row"); }
    void keepsTheLibrarysOutputOffStdout();
    void describesTablesAndColumns();
    void readsEveryType_data();
    void readsEveryType();
    void readsNonAsciiText_data();
    void readsNonAsciiText();
    void convertsAccessDates_data();
    void convertsAccessDates();
    void refusesWhatIsNotAReadableAccessFile_data();
    void refusesWhatIsNotAReadableAccessFile();
    void refusesWhatCannotBeReadWhole_data();
    void refusesWhatCannotBeReadWhole();
    void leavesTheFileUntouched();

private:
    QTemporaryDir m_dir;
};

void TestAccessFile::describesTablesAndColumns()
{
    const File jet3(mdbFixture(u"nwind.mdb"_s));
    QCOMPARE(jet3.formatName(), u"Jet 3"_s);
    QCOMPARE(jet3.tableNames(),
             QStringList({u"Order Details"_s, u"Orders"_s, u"Products"_s,
                          u"Shippers"_s, u"Categories"_s, u"Customers"_s,
                          u"Employees"_s, u"Suppliers"_s, u"Umsätze"_s}));
    QCOMPARE(jet3.rowCount(u"Orders"_s), 830);

    QStringList described;
    for (const accessdb::Column &c : jet3.columns(u"Products"_s))
        described.append(u"%1 %2 %3"_s.arg(c.name, accessdb::typeName(c.type)).arg(c.size));
    QCOMPARE(described, QStringList({"ProductID Длинное целое 0", "ProductName Текстовый 40", "SupplierID Длинное целое 0",
                                     "CategoryID Длинное целое 0", "QuantityPerUnit Текстовый 20", "UnitPrice Денежный 0",
                                     "UnitsInStock Целое 0", "UnitsOnOrder Целое 0", "ReorderLevel Целое 0",
                                     "Discontinued Логический 0"}));

    const File jet4(mdbFixture(u"DateTestDatabase.mdb"_s));
    QCOMPARE(jet4.formatName(), u"Jet 4"_s);
    const std::vector<accessdb::Column> columns = jet4.columns(u"DateTest"_s);
    QCOMPARE(columns.size(), size_t(6));
    QCOMPARE(columns[4].type, ColumnType::Memo);
    QCOMPARE(columns[5].type, ColumnType::Text);
    QCOMPARE(columns[5].size, 255); // characters, not UCS-2 bytes

    // Names are exact: another case is another table or column.
    QVERIFY_THROWS_EXCEPTION(AccessError, jet3.columns(u"orders"_s));
    QVERIFY_THROWS_EXCEPTION(AccessError,
                             jet3.readRows(u"Orders"_s, {u"orderid"_s}, [](const QVariantList &) {}));
}

void TestAccessFile::readsEveryType_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<QVariant>("key");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("expected");

    const QString nwind = u"nwind.mdb"_s;
    const QString dates = u"DateTestDatabase.mdb"_s;
    const QVariant null;
    QTest::newRow("Long Integer") << nwind << "Orders" << "OrderID" << QVariant(qint64(10332)) << "EmployeeID" << QVariant(qint64(3));
    QTest::newRow("Integer") << nwind << "Products" << "ProductID" << QVariant(qint64(2)) << "UnitsOnOrder" << QVariant(qint64(40));
    QTest::newRow("Currency") << nwind << "Orders" << "OrderID" << QVariant(qint64(10332)) << "Freight" << QVariant(52.84);
    QTest::newRow("Single as its decimal") << nwind << "Products" << "ProductID" << QVariant(qint64(1)) << "UnitPrice" << QVariant(18.0);
    QTest::newRow("Yes") << nwind << "Products" << "ProductID" << QVariant(qint64(5)) << "Discontinued" << QVariant(true);
    QTest::newRow("No") << nwind << "Products" << "ProductID" << QVariant(qint64(6)) << "Discontinued" << QVariant(false);
    QTest::newRow("Date/Time without time") << nwind << "Employees" << "EmployeeID" << QVariant(qint64(1)) << "BirthDate" << QVariant(QDate(1948, 12, 8));
    QTest::newRow("Text, Latin-1 in Jet 3") << nwind << "Orders" << "OrderID" << QVariant(qint64(10332)) << "ShipName" << QVariant(u"Mère Paillarde"_s);
    QTest::newRow("Text NULL") << nwind << "Orders" << "OrderID" << QVariant(qint64(10331)) << "ShipRegion" << null;
    QTest::newRow("Memo") << nwind << "Categories" << "CategoryID" << QVariant(qint64(3)) << "Description" << QVariant(u"Desserts, candies, and sweet breads"_s);
    QTest::newRow("Memo with a line break") << nwind << "Employees" << "EmployeeID" << QVariant(qint64(1)) << "Address" << QVariant(u"507 - 20th Ave. E.\r\nApt. 2A"_s);
    QTest::newRow("table with a non-ASCII name") << nwind << "Umsätze" << "OrderID" << QVariant(qint64(10330)) << "ShipAddress" << QVariant(u"Carrera 52 con Ave. Bolívar #65-98 Llano Largo"_s);
    QTest::newRow("Jet 4 Long Integer and Memo") << dates << "DateTest" << "IDCol" << QVariant(qint64(6)) << "LongTextCol" << QVariant(u"New line\r\nin field"_s);
    QTest::newRow("Jet 4 Text") << dates << "DateTest" << "IDCol" << QVariant(qint64(2)) << "ShortTextCol" << QVariant(u"Year 1999"_s);
    QTest::newRow("year 9999") << dates << "DateTest" << "IDCol" << QVariant(qint64(2)) << "DateTimeCol" << QVariant(QDate(9999, 1, 1));
    QTest::newRow("before 1900") << dates << "DateTest" << "IDCol" << QVariant(qint64(3)) << "DateCol" << QVariant(QDate(1899, 1, 1));
    QTest::newRow("before 1000") << dates << "DateTest" << "IDCol" << QVariant(qint64(4)) << "DateTimeCol" << QVariant(QDate(632, 1, 1));
}

void TestAccessFile::readsEveryType()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, keyColumn);
    QFETCH(QVariant, key);
    QFETCH(QString, column);
    QFETCH(QVariant, expected);
    const File access(mdbFixture(file));
    const QVariant value = valueAt(access, table, keyColumn, key, column);
    QCOMPARE(value.typeId(), expected.typeId());
    QCOMPARE(value, expected);
}

void TestAccessFile::readsNonAsciiText_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("keyColumn");
    QTest::addColumn<qint64>("key");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QString>("expected");

    const QDir dir(m_dir.path());
    const QString jet4 = cyrillicJet4Copy(dir);
    const QString cp1251 = cyrillicCodePageCopy(dir);
    QTest::newRow("Jet 4 Text in UCS-2") << jet4 << "DateTest" << "IDCol" << qint64(6) << "ShortTextCol" << "Мария";
    QTest::newRow("Jet 4 Memo in UCS-2") << jet4 << "DateTest" << "IDCol" << qint64(1) << "LongTextCol" << "Да";
    // The same bytes as "Bolívar" in code page 1252: í is 0xED, which is н in 1251.
    QTest::newRow("Jet 3 Text in code page 1251") << cp1251 << "Orders" << "OrderID" << qint64(10330) << "ShipAddress"
                                                 << "Carrera 52 con Ave. Bolнvar #65-98 Llano Largo";
    QTest::newRow("Jet 3 table name in code page 1251") << cp1251 << "Umsдtze" << "OrderID" << qint64(10330) << "ShipCity"
                                                       << "Barquisimeto";
}

void TestAccessFile::readsNonAsciiText()
{
    QFETCH(QString, file);
    QFETCH(QString, table);
    QFETCH(QString, keyColumn);
    QFETCH(qint64, key);
    QFETCH(QString, column);
    QFETCH(QString, expected);
    // Whatever character set the environment asks libmdb for, the reader
    // gets UTF-8.
    qputenv("MDBICONV", "ISO-8859-1");
    const File access(file);
    qunsetenv("MDBICONV");
    QVERIFY(access.tableNames().contains(table));
    QCOMPARE(valueAt(access, table, keyColumn, QVariant(key), column), QVariant(expected));
}

// libmdb prints to stdout on its own (here its row dumps; on some damaged
// files page dumps): none of it may reach the program's output, while what
// the program itself prints between rows does.
void TestAccessFile::keepsTheLibrarysOutputOffStdout()
{
    QTemporaryFile capture;
    QVERIFY(capture.open());
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    QVERIFY(saved >= 0);
    dup2(capture.handle(), STDOUT_FILENO);
    int rows = 0;
    {
        const File file(mdbFixture(u"nwind.mdb"_s));
        file.readRows(u"Shippers"_s, {u"ShipperID"_s, u"CompanyName"_s}, [&rows](const QVariantList &row) {
            std::printf("row %lld\n", row[0].toLongLong());
            ++rows;
        });
        file.columns(u"Orders"_s);
    }
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(saved);
    QCOMPARE(rows, 3);
    capture.seek(0);
    QCOMPARE(QString::fromUtf8(capture.readAll()), u"row 1\nrow 2\nrow 3\n"_s);
}

void TestAccessFile::convertsAccessDates_data()
{
    QTest::addColumn<double>("access");
    QTest::addColumn<QVariant>("expected");
    QTest::newRow("day zero") << 0.0 << QVariant(QDate(1899, 12, 30));
    QTest::newRow("a date") << 45000.0 << QVariant(QDate(2023, 3, 15));
    QTest::newRow("date and time") << 36526.75 << QVariant(QDateTime(QDate(2000, 1, 1), QTime(18, 0)));
    QTest::newRow("seconds") << (36526.0 + (13 * 3600 + 14 * 60 + 15) / 86400.0)
                             << QVariant(QDateTime(QDate(2000, 1, 1), QTime(13, 14, 15)));
    QTest::newRow("time only") << 0.5 << QVariant(QDateTime(QDate(1899, 12, 30), QTime(12, 0)));
    // Before day zero the whole part counts back and the fraction still
    // counts forward from midnight.
    QTest::newRow("before day zero") << -1.25 << QVariant(QDateTime(QDate(1899, 12, 29), QTime(6, 0)));
    QTest::newRow("rounds to midnight") << 45000.9999999 << QVariant(QDate(2023, 3, 16));
    // Before day zero too the time of day runs forward: a time that rounds
    // to midnight ends its day, it does not go back one.
    const double halfSecond = 0.5 / 86400.0;
    QTest::newRow("before day zero, rounds to midnight") << -1.9999999 << QVariant(QDate(1899, 12, 30));
    QTest::newRow("two days before, rounds to midnight") << -2.9999999 << QVariant(QDate(1899, 12, 29));
    QTest::newRow("half a second before midnight") << (-10.0 - 1.0 + halfSecond) << QVariant(QDate(1899, 12, 21));
    QTest::newRow("in 1812, rounds to midnight") << (double(QDate(1899, 12, 30).daysTo(QDate(1812, 9, 6))) - 0.9999999)
                                                 << QVariant(QDate(1812, 9, 7));
    QTest::newRow("just after midnight before day zero") << -1.0000001 << QVariant(QDate(1899, 12, 29));
    QTest::newRow("a second before midnight before day zero")
        << (-1.0 - (86399.0 / 86400.0)) << QVariant(QDateTime(QDate(1899, 12, 29), QTime(23, 59, 59)));
    QTest::newRow("the first day Access holds") << -657434.0 << QVariant(QDate(100, 1, 1));
    QTest::newRow("the last day Access holds") << 2958465.5 << QVariant(QDateTime(QDate(9999, 12, 31), QTime(12, 0)));
    // What a damaged file may hold is no date: the number comes back.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("NaN") << nan << QVariant(nan);
    QTest::newRow("infinite") << inf << QVariant(inf);
    QTest::newRow("minus infinite") << -inf << QVariant(-inf);
    QTest::newRow("huge") << 1e300 << QVariant(1e300);
    QTest::newRow("hugely negative") << -1e300 << QVariant(-1e300);
    QTest::newRow("past the year 9999") << 2958466.0 << QVariant(2958466.0);
    QTest::newRow("rounds past the year 9999") << 2958465.9999999 << QVariant(2958465.9999999);
    QTest::newRow("before the year 100") << -657435.0 << QVariant(-657435.0);
}

void TestAccessFile::convertsAccessDates()
{
    QFETCH(double, access);
    QFETCH(QVariant, expected);
    const QVariant value = accessdb::dateFromAccess(access);
    QCOMPARE(value.typeId(), expected.typeId());
    if (std::isnan(access))
        QVERIFY(std::isnan(value.toDouble()));
    else
        QCOMPARE(value, expected);
}

void TestAccessFile::refusesWhatIsNotAReadableAccessFile_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("because");
    const QDir dir(m_dir.path());
    const QByteArray nwind = readAll(mdbFixture(u"nwind.mdb"_s));

    QTest::newRow("missing") << dir.filePath(u"none.mdb"_s) << "нет такого файла";
    QTest::newRow("a folder") << m_dir.path() << "не читается";
    writeAll(dir.filePath(u"empty.mdb"_s), QByteArray());
    QTest::newRow("empty") << dir.filePath(u"empty.mdb"_s) << "это не база данных Access";
    writeAll(dir.filePath(u"text.mdb"_s), QByteArray("Фамилия;Имя\nИванов;Иван\n").repeated(400));
    QTest::newRow("a text file") << dir.filePath(u"text.mdb"_s) << "это не база данных Access";
    writeAll(dir.filePath(u"cut.mdb"_s), nwind.left(nwind.size() / 2 + 100));
    QTest::newRow("cut inside a page") << dir.filePath(u"cut.mdb"_s) << "повреждён";
    writeAll(dir.filePath(u"cut3.mdb"_s), nwind.left(3 * 2048));
    QTest::newRow("cut before the list of tables") << dir.filePath(u"cut3.mdb"_s) << "повреждён";
    // Whole pages: 620 of 1466 still hold the first tables but not every
    // entry of the list of tables.
    writeAll(dir.filePath(u"cut620.mdb"_s), nwind.left(620 * 2048));
    QTest::newRow("cut inside the list of tables") << dir.filePath(u"cut620.mdb"_s) << "список таблиц не читается";
    // Bytes flipped in pages of the list of tables: libmdb reads past the
    // end of the file or meets a page of another kind, and says so.
    for (const auto &[page, said] : {std::pair{6, "from map doesn't match"}, std::pair{19, "beyond EOF"}}) {
        QByteArray flipped = nwind;
        for (qsizetype i = 16; i < 2048; i += 251)
            flipped[page * 2048 + i] = char(flipped[page * 2048 + i] ^ 0x5A);
        const QString path = dir.filePath(u"flipped-%1.mdb"_s.arg(page));
        writeAll(path, flipped);
        QTest::addRow("bytes flipped in page %d", page) << path << u"повреждён"_s + u": "_s;
        QTest::addRow("bytes flipped in page %d, libmdb quoted", page) << path << QString::fromLatin1(said);
    }
}

void TestAccessFile::refusesWhatCannotBeReadWhole_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("because");
    const QDir dir(m_dir.path());
    // Cut in half on a page boundary: the list of tables is whole, the
    // pages of tables are not.
    const QByteArray nwind = readAll(mdbFixture(u"nwind.mdb"_s));
    writeAll(dir.filePath(u"half.mdb"_s), nwind.left(nwind.size() / 2048 / 2 * 2048));
    QTest::newRow("cut in half") << dir.filePath(u"half.mdb"_s) << u"лежит за его концом"_s;
    const QByteArray jet4 = readAll(mdbFixture(u"DateTestDatabase.mdb"_s));
    writeAll(dir.filePath(u"jet4-cut.mdb"_s), jet4.left(16 * 4096));
    QTest::newRow("Jet 4 cut short") << dir.filePath(u"jet4-cut.mdb"_s) << u"повреждён"_s;
}

// Runs read on path with standard error caught: the refusal it met (empty
// when none) and what reached standard error meanwhile.
static std::pair<QString, QString> refusalOf(const QString &path, bool everyTable)
{
    QTemporaryFile capture;
    if (!capture.open())
        return {u"no capture file"_s, QString()};
    std::fflush(stderr);
    const int saved = dup(STDERR_FILENO);
    dup2(capture.handle(), STDERR_FILENO);
    QString refusal;
    try {
        const File file(path);
        for (const QString &table : everyTable ? file.tableNames() : QStringList()) {
            QStringList names;
            for (const accessdb::Column &c : file.columns(table))
                names.append(c.name);
            file.readRows(table, names, [](const QVariantList &) {});
        }
    } catch (const AccessError &e) {
        refusal = e.message();
    }
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    capture.seek(0);
    return {refusal, QString::fromLocal8Bit(capture.readAll())};
}

// Refused with its reason; nothing of libmdb's own reaches the terminal:
// what it says is in the reason or nowhere.
static void verifyRefused(const QString &path, const QString &because, bool everyTable)
{
    const auto [refusal, terminal] = refusalOf(path, everyTable);
    QVERIFY2(!refusal.isEmpty(), "the file was read");
    QVERIFY2(refusal.startsWith(path + QLatin1Char(':')), qPrintable(refusal));
    QVERIFY2(refusal.contains(because), qPrintable(refusal));
    QCOMPARE(terminal, QString());
}

// Opened and every table read, a damaged file is refused on the way.
void TestAccessFile::refusesWhatCannotBeReadWhole()
{
    QFETCH(QString, path);
    QFETCH(QString, because);
    verifyRefused(path, because, true);
}

void TestAccessFile::refusesWhatIsNotAReadableAccessFile()
{
    QFETCH(QString, path);
    QFETCH(QString, because);
    verifyRefused(path, because, false);
}

void TestAccessFile::leavesTheFileUntouched()
{
    // A copy that is writable, so that a write would not fail unnoticed.
    const QString path = m_dir.filePath(u"untouched.mdb"_s);
    const QByteArray before = readAll(mdbFixture(u"nwind.mdb"_s));
    writeAll(path, before);
    const QDateTime modified = QFileInfo(path).lastModified();
    {
        const File file(path);
        for (const QString &table : file.tableNames()) {
            QStringList names;
            for (const accessdb::Column &c : file.columns(table))
                names.append(c.name);
            qint64 rows = 0;
            file.readRows(table, names, [&](const QVariantList &) { ++rows; });
            QCOMPARE(rows, file.rowCount(table));
        }
    }
    QCOMPARE(QFileInfo(path).lastModified(), modified);
    QVERIFY(readAll(path) == before);
}

QTEST_GUILESS_MAIN(TestAccessFile)
#include "test_access_file.moc"
