// The two workbooks: the in-memory sheet and its operations, the graduate
// short name, the .xlsx files as a spreadsheet reader sees them (read back
// with openpyxl through read_xlsx.py), the graduate list and the graduate
// card built from a real store, saving and opening, and the busy cursor with
// its progress dialog. It runs under the real ru_RU.UTF-8 locale (the C
// library's numbers with a decimal comma), and fails where that is missing.
#include "app/startup.h"
#include "data/datamodule.h"
#include "reports/graduate_card.h"
#include "reports/build_progress.h"
#include "reports/graduate_card_report.h"
#include "reports/graduate_list.h"
#include "reports/graduate_name.h"
#include "reports/graduation_date.h"
#include "reports/page_setup.h"
#include "reports/part_files.h"
#include "reports/workbook.h"
#include "reports/workbook_opener.h"
#include "reports/xlsx_writer.h"
#include "recording_reporter.h"
#include "russian_locale.h"
#include "store_fixture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QProcess>
#include <QProgressDialog>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <clocale>
#include <cstring>

#include <unistd.h>

using namespace Qt::StringLiterals;

using namespace reports;

namespace {

// The colour text as read_xlsx.py reports it: two hex digits of alpha, then RR, GG and BB.
// FF0000FF is therefore opaque blue, the colour that setFontColor(16711680) yields in the tests
// below.
const QString kBlue = u"FF0000FF"_s;

// What read_xlsx.py reports of the first sheet of a file.
struct XlsxDump {
    // Why the file could not be read. While it is empty the dump counts as good, so each test
    // checks ok() before it looks at anything else.
    QString error;
    // The script's whole JSON answer. Looking up a key that is not there yields an empty value and
    // no error, so a missing cell reads as "", false or 0. A check that expects one of these would
    // also pass on an empty dump, which is one more reason to test ok() first.
    QJsonObject root;

    bool ok() const { return error.isEmpty(); }
    QJsonObject cell(const QString &address) const { return root[u"cells"].toObject()[address].toObject(); }
    // A cell's value as the sheet shows it; "" for an empty cell.
    QString text(const QString &address) const
    {
        // JSON has a single number type, so an int cell arrives as a double. Fifteen significant
        // digits in 'g' form turn 5.0 back into "5", and QString::number writes a point whatever
        // the locale is. Use type() to tell the number 5 from the text "5".
        const QJsonValue v = cell(address)[u"value"];
        if (v.isDouble())
            return QString::number(v.toDouble(), 'g', 15);
        return v.toString();
    }
    QString type(const QString &address) const { return cell(address)[u"type"].toString(); }
    QStringList merges() const
    {
        QStringList out;
        for (const QJsonValue &v : root[u"merges"].toArray())
            out << v.toString();
        return out;
    }
    // The script keys its rows by their number written as text, counted from 1, so row 3 is found
    // under "3". A row the script does not report gives an empty object.
    QJsonObject row(int r) const { return root[u"rows"].toObject()[QString::number(r)].toObject(); }
    QJsonObject column(const QString &letter) const { return root[u"columns"].toObject()[letter].toObject(); }
    int maxRow() const { return root[u"max_row"].toInt(); }
    // Texts of column `letter` in rows from..to.
    QStringList columnTexts(const QString &letter, int from, int to) const
    {
        // Both ends are included, and from > to gives an empty list. The list without graduates
        // relies on that: its last row is 2, so rows 3..2 compare equal to an empty expectation.
        QStringList out;
        for (int r = from; r <= to; ++r)
            out << text(letter + QString::number(r));
        return out;
    }
};

// Runs the Python script on the file and parses what it prints. Each way to fail ends in a
// non-empty error and not in an exception, so callers need only the one ok() check.
XlsxDump readXlsx(const QString &path)
{
    XlsxDump dump;
    const QString script = QFINDTESTDATA("read_xlsx.py");
    if (script.isEmpty()) {
        dump.error = u"read_xlsx.py not found"_s;
        return dump;
    }
    QProcess python;
    // The arguments go to the process as a list, without a shell in between, so a path with blanks
    // or Cyrillic letters arrives as one argument.
    python.start(u"/usr/bin/python3"_s, {script, path});
    // waitForFinished returns false both when Python could not be started and when two minutes
    // have passed, so the exit status and code are looked at only for a process that did end. The
    // message has fixed text of its own and stays non-empty even if the script printed nothing to
    // its error output.
    if (!python.waitForFinished(120000) || python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        dump.error = u"reading %1 failed: %2"_s.arg(path, QString::fromUtf8(python.readAllStandardError()));
        return dump;
    }
    QJsonParseError parseError{};
    const QJsonDocument doc = QJsonDocument::fromJson(python.readAllStandardOutput(), &parseError);
    // After a parse error the document is null and root becomes an empty object. The error text is
    // what marks the dump as bad.
    if (parseError.error != QJsonParseError::NoError)
        dump.error = parseError.errorString();
    dump.root = doc.object();
    return dump;
}

// Runs f and returns the message of the failure, or an empty string when f went through. Only the
// two error types named here are turned into text; an exception of another type leaves the
// function and fails the running test.
QString failureOf(const std::function<void()> &f)
{
    try {
        f();
    } catch (const WorkbookError &e) {
        return e.message();
    } catch (const db::DbError &e) {
        return e.message();
    }
    return {};
}

// A data module opened on a store, with the messages it reports kept for the test. The callback
// holds `this`, so the object must stay where it was built. Members are destroyed in reverse
// order: dm goes first, while the list its callback writes to still exists, so reports has to stay
// declared above it.
struct Loaded {
    QStringList reports;
    std::unique_ptr<TDataModule1> dm;
    explicit Loaded(const QString &path)
    {
        dm = std::make_unique<TDataModule1>([this](const QString &m) { reports << m; }, path);
    }
};

// A sheet's column as texts, rows from..to.
QStringList sheetColumn(const Sheet &sheet, int column, int from, int to)
{
    // Same shape as XlsxDump::columnTexts, but read from the sheet in memory, so a test can check
    // an operation without writing a file. An empty range gives an empty list here too.
    QStringList out;
    for (int r = from; r <= to; ++r)
        out << sheet.cell(r, column);
    return out;
}

// The addresses are sorted as text and not by row: "A10:A11" comes before "A3:A4". Expected lists
// must be sorted the same way before they are compared.
QStringList mergeAddresses(const Sheet &sheet)
{
    QStringList out;
    for (const CellRange &m : sheet.merges())
        out << m.address();
    out.sort();
    return out;
}

// The opener the tests use: remembers the paths, starts no program.
struct RecordingOpener {
    QStringList opened;
    // The answer given to the program when it asks for a workbook to be opened. Setting it to
    // false plays the case where no program could show the file; the path is remembered either
    // way.
    bool succeed = true;
    void install()
    {
        // The installed function points back at this object, which must therefore outlive its use.
        // TestWorkbooks keeps the opener as a member and takes it out again in cleanupTestCase.
        setWorkbookOpener([this](const QString &path) {
            opened << path;
            return succeed;
        });
    }
};

// The merged range that covers a cell of the dump other than its top-left
// one. A reader shows such a cell with the range's outline only and without
// a format of its own.
std::optional<CellRange> coveringMerge(const XlsxDump &dump, int row, int column)
{
    // For the merge A1:C1, the cells B1 and C1 give the range, while A1 gives nothing, because the
    // top-left cell carries the value and the full format. Cells outside all merges give nothing
    // as well, so callers treat them like a top-left one.
    for (const QString &m : dump.merges()) {
        const CellRange r = CellRange::parse(m);
        if (r.contains(row, column) && !(row == r.firstRow && column == r.firstColumn))
            return r;
    }
    return std::nullopt;
}

// Every cell of the rectangle has thin lines on all four edges; a merged
// cell has them around the whole of it.
void verifyBorders(const XlsxDump &dump, const QString &area)
{
    const CellRange r = CellRange::parse(area);
    for (int row = r.firstRow; row <= r.lastRow; ++row)
        for (int c = r.firstColumn; c <= r.lastColumn; ++c) {
            const QString a = cellAddress(row, c);
            // The letters are compared as one string, so they must be put together in the order L,
            // R, T, B, the same as the script's.
            QString expected = u"LRTB"_s;
            // A covered cell shows only those edges that lie on the outline of its range. In A3:A6
            // the cell A4 expects "LR" and A6 expects "LRB"; in A1:C1 the cell B1 expects "TB" and
            // C1 "RTB".
            if (const auto m = coveringMerge(dump, row, c)) {
                expected.clear();
                if (c == m->firstColumn)
                    expected += u'L';
                if (c == m->lastColumn)
                    expected += u'R';
                if (row == m->firstRow)
                    expected += u'T';
                if (row == m->lastRow)
                    expected += u'B';
            }
            // A failed check inside a helper ends the helper alone. The failure is recorded, but
            // the test that called it goes on with its next line, so code after the call must not
            // rely on the check having passed.
            QVERIFY2(dump.cell(a)[u"border"].toString() == expected,
                     qPrintable(a + u": "_s + dump.cell(a)[u"border"].toString()));
        }
}

void verifyCentred(const XlsxDump &dump, const QString &area)
{
    const CellRange r = CellRange::parse(area);
    for (int row = r.firstRow; row <= r.lastRow; ++row)
        for (int c = r.firstColumn; c <= r.lastColumn; ++c) {
            // A covered cell has no alignment of its own in the reader's view, so only the
            // top-left cell of a merge is checked.
            if (coveringMerge(dump, row, c))
                continue;
            const QString a = cellAddress(row, c);
            QVERIFY2(dump.cell(a)[u"h"].toString() == QLatin1String("center") &&
                         dump.cell(a)[u"v"].toString() == QLatin1String("center"),
                     qPrintable(a));
        }
}

// A heading is bold and blue twice over: in the format of the row and in that of its cell in
// column A. The row's format alone would not show in a cell that has a format of its own, and the
// cell's alone would leave the rest of the row plain.
void verifyHeadingRow(const XlsxDump &dump, int row)
{
    const QJsonObject dims = dump.row(row);
    QVERIFY2(dims[u"bold"].toBool(), qPrintable(QString::number(row)));
    QCOMPARE(dims[u"color"].toString(), kBlue);
    const QJsonObject a = dump.cell(u"A%1"_s.arg(row));
    QVERIFY2(a[u"bold"].toBool(), qPrintable(QString::number(row)));
    QCOMPARE(a[u"color"].toString(), kBlue);
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot with a partner named
// *_data once for each row of that table. The tests share the two folders and the opener, while
// each test that needs a store builds its own TempStore. A new test should not depend on files an
// earlier one left in the shared folders.
class TestWorkbooks : public QObject {
    Q_OBJECT

    QTemporaryDir m_tmp;
    // Holds the files that tests write by name themselves. It is kept apart from m_tmp, which
    // stands in for the system's temporary folder, so that checks on what the program saves there
    // are not disturbed.
    QTemporaryDir m_files;
    // Installed once for the whole run and reset by init(), so that a count of opened workbooks
    // belongs to the current test or data row.
    RecordingOpener m_opener;

    QString file(const QString &name) const { return m_files.filePath(name); }

    // A store with one specialty per distinct non-empty name, and one
    // graduate per entry ("" : no specialty; "?" : a specialty code that
    // matches none), named Выпускник0 Иван Олегович, Выпускник1 …
    static void seedList(TempStore &s, const QStringList &specialties)
    {
        // Distinct means exactly equal: "Право", "право" and "Право " become three specialties.
        // The position in this list gives the code, so the second distinct name gets 200001.
        QStringList names;
        for (const QString &n : specialties)
            if (!n.isEmpty() && n != u'?' && !names.contains(n))
                names << n;
        for (int i = 0; i < names.size(); ++i)
            s.exec(uR"(INSERT INTO "Специальность" ("Код", "Наименование") VALUES (?, ?))"_s,
                   {200000 + i, names[i]});
        for (int i = 0; i < specialties.size(); ++i) {
            // Stays unset for an empty entry, so that the graduate is stored without a specialty.
            // The code 999 lies below the first seeded code, 200000, and so can match none of
            // them.
            QVariant code;
            if (specialties[i] == u'?')
                code = 999;
            else if (!specialties[i].isEmpty())
                code = 200000 + names.indexOf(specialties[i]);
            // The graduate's number is part of the surname, so a test can tell from the finished
            // list which entry of `specialties` a row came from, also after sorting.
            s.exec(uR"(INSERT INTO "Выпускник" ("Фамилия", "Имя", "Отчество", "Специальность",
                                  "Среднийбалл", "Годвыпуска") VALUES (?, 'Иван', 'Олегович', ?, 4, '2008-06-26'))"_s,
                   {u"Выпускник%1"_s.arg(i), code});
        }
    }

    // Graduates for the cards, with their details:
    //  1 Петров Иван Сергеевич: two languages, a certificate, two practice
    //    results (5 and none), an olympiad with a 20-character name;
    //  2 Сидоров Пётр (no patronymic): nothing;
    //  3 Смирнов Алексей Викторович: English;
    //  4 Смирнов Дмитрий Викторович: German and a certificate;
    //  5 О'Брайен Патрик: an office technology.
    static void seedCards(TempStore &s)
    {
        // The detail rows further down refer to graduates, languages, certificates and so on by
        // number, and those numbers come from the order of insertion. Put new rows at the end of
        // their list; a row added in the middle would shift the numbers that the inserts below and
        // the expected cards use.
        s.exec(uR"(INSERT INTO "Специальность" VALUES
            (230103, 'Автоматизированные системы обработки информации и управления (по отраслям)'),
            (80110, 'Банковское дело'))"_s);
        s.exec(uR"(INSERT INTO "Язык" ("Наименование") VALUES ('Английский'), ('Немецкий'))"_s);
        s.exec(uR"(INSERT INTO "Сертификат" ("Наименование") VALUES ('Cisco CCNA'), ('1С:Профессионал'))"_s);
        s.exec(uR"(INSERT INTO "технология" ("Наимеование") VALUES ('Microsoft Excel'))"_s);
        s.exec(uR"(INSERT INTO "Местопрактики" ("Наименованиепр") VALUES ('ООО «Тверь-Софт»'), ('ЗАО «Информсервис»'))"_s);
        s.exec(uR"(INSERT INTO "Олимпиада" ("Наименование") VALUES ('Олимпиада по информат'))"_s);
        // The keys 1 to 5 follow this order, and the tests pick graduates by them. The doubled
        // quote in О''Брайен is how SQL writes one apostrophe inside a text. Two graduates share
        // the surname Смирнов and the patronymic, so a card chosen by surname alone would mix
        // their details.
        s.exec(uR"(INSERT INTO "Выпускник" ("Фамилия", "Имя", "Отчество", "Специальность",
            "Среднийбалл", "Годвыпуска") VALUES
            ('Петров', 'Иван', 'Сергеевич', 230103, 4.5, '2007-06-25'),
            ('Сидоров', 'Пётр', NULL, 80110, 4, '2008-06-26'),
            ('Смирнов', 'Алексей', 'Викторович', 230103, 4.1, '2006-06-27'),
            ('Смирнов', 'Дмитрий', 'Викторович', 80110, 3.9, '2009-06-30'),
            ('О''Брайен', 'Патрик', '', 80110, 5, '2005-06-28'))"_s);
        // Each pair is (graduate, language): graduate 1 has both languages, 3 has English, 4 has
        // German. Table and column names in these statements must be spelled exactly as the store
        // has them, odd spellings included.
        s.exec(uR"(INSERT INTO "Владениеязыком" ("Выпскник", "Язык") VALUES (1, 1), (1, 2), (3, 1), (4, 2))"_s);
        s.exec(uR"(INSERT INTO "Налсертификат" ("Выпускник", "Наличиесертификата") VALUES (1, 2), (4, 1))"_s);
        s.exec(uR"(INSERT INTO "Офисныетехнлогии" ("Выпускник", "Технология") VALUES (5, 1))"_s);
        s.exec(uR"(INSERT INTO "Резульатапрактики" ("Выпускник", "Место", "Прошел") VALUES (1, 1, 5), (1, 2, NULL))"_s);
        s.exec(uR"(INSERT INTO "Участиеволимп" ("Выпускник", "Олимпиада", "Результат") VALUES (1, 1, 'диплом I степени'))"_s);
    }

    // Writes the workbook and reads it back from the disk, so the test sees what a reader sees and
    // not the sheet in memory. The rows of one table reuse the same file name, so each write has
    // to replace the file of the row before. A write error is not caught here and fails the test.
    XlsxDump written(const Workbook &book, const QString &name)
    {
        const QString path = file(name);
        writeXlsx(book, path);
        return readXlsx(path);
    }

public:
    // QTEST_MAIN calls this hook before it creates the application object, so the locale is asked
    // for before Qt sets itself up. Qt finds the hook only while it is public and static.
    static void initMain() { claimRussianLocale(); }

private slots:
    void initTestCase()
    {
        // The C library formats numbers the Russian way in this process.
        QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray(","));
        // Both folders are checked before anything uses them: if one could not be created, its
        // path would be useless and later tests would fail for reasons hard to see.
        QVERIFY(m_tmp.isValid());
        QVERIFY(m_files.isValid());
        // Qt's default locale is separate from the C library's one checked above, so each has to
        // be set to Russian.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
        // Saved workbooks go into a folder of the test's own.
        qputenv("TMPDIR", QFile::encodeName(m_tmp.path()));
        // Proves that Qt really takes the new TMPDIR, since the tests on saving look for their
        // files there. Canonical paths are compared because the temporary folder may be reached
        // through a symbolic link.
        QCOMPARE(QDir(QDir::tempPath()).canonicalPath(), QDir(m_tmp.path()).canonicalPath());
        // No test ever starts a program.
        m_opener.install();
    }

    // The installed function points into this object, so it is replaced by an empty one before the
    // object goes away.
    void cleanupTestCase() { setWorkbookOpener({}); }

    // Qt Test calls this before each test function and before each row of a data table. Without
    // the reset, one row's failing opener or remembered paths would leak into the next.
    void init()
    {
        m_opener.opened.clear();
        m_opener.succeed = true;
    }

    // ------------------------------------------------------------ the sheet

    void addressesParse_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("normalised"); // empty: refused
        // Rows and columns count both ends: B2:C10 has 10 - 2 + 1 = 9 rows and 3 - 2 + 1 = 2
        // columns. Refused addresses carry zeros, which are not looked at.
        QTest::addColumn<int>("rows");
        QTest::addColumn<int>("columns");
        QTest::newRow("one cell") << "A1" << "A1" << 1 << 1;
        QTest::newRow("range") << "A2:B7" << "A2:B7" << 6 << 2;
        QTest::newRow("lower case, blanks") << " b2:c10 " << "B2:C10" << 9 << 2;
        QTest::newRow("corners swapped") << "C10:B2" << "B2:C10" << 9 << 2;
        QTest::newRow("two letters") << "AA27:AZ27" << "AA27:AZ27" << 1 << 26;
        // A sheet ends at column XFD, the 16384th, and row 1048576. The rows for XFE1 and A1048577
        // go one step past each limit.
        QTest::newRow("last cell of a sheet") << "XFD1048576" << "XFD1048576" << 1 << 1;
        QTest::newRow("empty") << "" << "" << 0 << 0;
        QTest::newRow("no row") << "A" << "" << 0 << 0;
        QTest::newRow("no column") << "12" << "" << 0 << 0;
        QTest::newRow("row 0") << "A0" << "" << 0 << 0;
        QTest::newRow("column past XFD") << "XFE1" << "" << 0 << 0;
        QTest::newRow("row past the sheet") << "A1048577" << "" << 0 << 0;
        QTest::newRow("half a range") << "A1:B" << "" << 0 << 0;
        QTest::newRow("three corners") << "A1:B2:C3" << "" << 0 << 0;
        // This А is the Cyrillic letter, which looks just like the Latin A. It has to be refused,
        // or a mistyped address would be taken for a column it does not name.
        QTest::newRow("cyrillic letter") << "А1" << "" << 0 << 0;
        QTest::newRow("digits then letters") << "1A" << "" << 0 << 0;
    }

    void addressesParse()
    {
        QFETCH(QString, address);
        QFETCH(QString, normalised);
        QFETCH(int, rows);
        QFETCH(int, columns);
        if (normalised.isEmpty()) {
            const QString why = failureOf([&] { CellRange::parse(address); });
            // The message must quote the address exactly as it was passed in, blanks and case
            // included. For the empty address that means a pair of quotes with nothing between
            // them.
            QVERIFY2(why.contains(u'"' + address + u'"'), qPrintable(why));
            return;
        }
        const CellRange r = CellRange::parse(address);
        QCOMPARE(r.address(), normalised);
        QCOMPARE(r.lastRow - r.firstRow + 1, rows);
        QCOMPARE(r.lastColumn - r.firstColumn + 1, columns);
    }

    void columnNames_data()
    {
        // Column names count in 26s without a zero digit: AZ is 1*26 + 26 = 52, BA is 2*26 + 1 =
        // 53, ZZ is 26*26 + 26 = 702 and XFD is 24*676 + 6*26 + 4 = 16384. The rows sit on both
        // sides of each point where a letter is added or carried.
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("name");
        QTest::newRow("1") << 1 << "A";
        QTest::newRow("26") << 26 << "Z";
        QTest::newRow("27") << 27 << "AA";
        QTest::newRow("52") << 52 << "AZ";
        QTest::newRow("53") << 53 << "BA";
        QTest::newRow("702") << 702 << "ZZ";
        QTest::newRow("703") << 703 << "AAA";
        QTest::newRow("16384") << 16384 << "XFD";
    }

    void columnNames()
    {
        QFETCH(int, column);
        QFETCH(QString, name);
        QCOMPARE(columnName(column), name);
        // The way back: the name with row 1 appended must parse to the same column, so columnName
        // and CellRange::parse cannot drift apart.
        QCOMPARE(CellRange::parse(name + u"1"_s).firstColumn, column);
    }

    void spreadsheetColours_data()
    {
        // The value passed in has red in its lowest byte, while the sheet keeps the usual RRGGBB
        // order. 16711680 is 0xFF0000, and swapping the outer bytes gives 0x0000FF, blue. The
        // middle byte stays, which is why green does not change.
        QTest::addColumn<quint32>("value");
        QTest::addColumn<quint32>("rgb");
        QTest::newRow("16711680 is blue") << quint32(16711680) << quint32(0x0000FF);
        QTest::newRow("255 is red") << quint32(255) << quint32(0xFF0000);
        QTest::newRow("green stays") << quint32(0x00FF00) << quint32(0x00FF00);
        QTest::newRow("bytes swap") << quint32(0x123456) << quint32(0x563412);
    }

    void spreadsheetColours()
    {
        QFETCH(quint32, value);
        QFETCH(quint32, rgb);
        QCOMPARE(rgbFromSpreadsheetColor(value), rgb);
        Sheet sheet(u"S"_s);
        sheet.cellRange(1, 1).setFontColor(value);
        // The setter takes the swapped form and the getter returns plain RGB. A colour that was
        // never set falls back to 0xFFFFFFFF, which no 24-bit colour equals, so a lost colour
        // cannot pass.
        QCOMPARE(sheet.cellStyle(1, 1).fontColor().value_or(0xFFFFFFFF), rgb);
    }

    void mergesRefuseOverlaps_data()
    {
        // One shared cell is enough for a refusal: A3:A5 and A5:A7 meet in A5 only. Ranges that
        // merely touch, such as A3:A5 and A6:A7, are both taken.
        QTest::addColumn<QStringList>("existing");
        QTest::addColumn<QString>("added");
        QTest::addColumn<QString>("overlapped"); // empty: the merge is taken
        QTest::newRow("shares the last cell") << QStringList{"A3:A5"} << "A5:A7" << "A3:A5";
        QTest::newRow("shares the first cell") << QStringList{"A3:A5"} << "A1:A3" << "A3:A5";
        QTest::newRow("inside") << QStringList{"A3:A8"} << "A4:A5" << "A3:A8";
        QTest::newRow("around") << QStringList{"A4:A5"} << "A3:A8" << "A4:A5";
        QTest::newRow("crosses a title") << QStringList{"A1:B1"} << "B1:C2" << "A1:B1";
        QTest::newRow("second of two") << QStringList{"A1:C1", "A4:B4"} << "B3:B4" << "A4:B4";
        QTest::newRow("next to it") << QStringList{"A3:A5"} << "A6:A7" << "";
        QTest::newRow("beside it") << QStringList{"A1:B1"} << "C1:D1" << "";
    }

    void mergesRefuseOverlaps()
    {
        QFETCH(QStringList, existing);
        QFETCH(QString, added);
        QFETCH(QString, overlapped);
        Sheet sheet(u"S"_s);
        for (const QString &m : existing)
            sheet.range(m).merge();
        // The merges in `existing` are made outside failureOf, so trouble with them fails the test
        // directly and is not mistaken for the refusal that is being looked for.
        const QString why = failureOf([&] { sheet.range(added).merge(); });
        if (overlapped.isEmpty()) {
            QVERIFY2(why.isEmpty(), qPrintable(why));
            QCOMPARE(sheet.merges().size(), size_t(existing.size() + 1));
            const CellRange a = CellRange::parse(added);
            // Asks through the last cell of the range and not the first, so that a merge known
            // only by its top-left cell would be noticed.
            QCOMPARE(sheet.mergeAt(a.lastRow, a.lastColumn)->address(), added);
        } else {
            // The message has to name both ranges, the one asked for and the one in its way.
            QVERIFY2(why.contains(added) && why.contains(overlapped), qPrintable(why));
            // Nothing of the refused merge is left behind.
            QCOMPARE(sheet.merges().size(), size_t(existing.size()));
            const CellRange a = CellRange::parse(added);
            // Each cell of the refused range may belong to an earlier merge but to no other. This
            // catches a merge that was entered for some of its cells before the overlap was found.
            for (int r = a.firstRow; r <= a.lastRow; ++r)
                for (int c = a.firstColumn; c <= a.lastColumn; ++c)
                    if (auto m = sheet.mergeAt(r, c))
                        QVERIFY(existing.contains(m->address()));
        }
    }

    void mergesKeepValuesSafe()
    {
        // A merge shows only its top-left value, so the sheet refuses to lose another one without
        // a word. It does so even when both texts are equal, as here; the caller has to empty the
        // lower cells first, and the merge then goes through.
        Sheet sheet(u"S"_s);
        sheet.setCell(3, 1, u"Право"_s);
        sheet.setCell(4, 1, u"Право"_s);
        // A merge would drop the value of A4.
        QString why = failureOf([&] { sheet.range(u"A3:A4"_s).merge(); });
        QVERIFY2(why.contains(u"A4"_s), qPrintable(why));
        QVERIFY(sheet.merges().empty());
        sheet.setCell(4, 1, QString());
        sheet.range(u"A3:A4"_s).merge();
        QCOMPARE(sheet.cell(3, 1), u"Право"_s);
        // A covered cell takes no value, but an empty one; the top-left does.
        why = failureOf([&] { sheet.setCell(4, 1, u"x"_s); });
        QVERIFY2(why.contains(u"A4"_s) && why.contains(u"A3:A4"_s), qPrintable(why));
        QCOMPARE(sheet.cell(4, 1), QString());
        // Writing an empty text into a covered cell is accepted, since it loses nothing. Code that
        // clears a whole area need not step around its merges.
        sheet.setCell(4, 1, QString());
        sheet.setCell(3, 1, u"Экономика"_s);
        QCOMPARE(sheet.cell(3, 1), u"Экономика"_s);
        // A single cell is no merge at all.
        sheet.range(u"C5"_s).merge();
        // The count is still 1, for A3:A4. A one-cell range is accepted without an error, so
        // callers need no special case for a run of a single row.
        QCOMPARE(sheet.merges().size(), size_t(1));
    }

    void stylesOfRowsColumnsAndCells()
    {
        // The order of these calls is part of the test. A format given to a row or column also
        // reaches cells that were written or styled before it, and the latest call decides.
        // Settings that different calls make on one cell add up as long as they concern different
        // properties.
        Sheet sheet(u"S"_s);
        sheet.setCell(2, 2, u"written before"_s);
        sheet.cellRange(2, 2).setBold(false);
        sheet.column(2).setWrapText(true);
        sheet.row(2).setBold(true).setFontColor(16711680);
        // A column narrowed to a row is the single cell B2. The border must therefore not spread
        // to the rest of the column or row, which the checks on E2 below confirm for the row.
        sheet.column(2).row(2).setBorders(LineStyle::Continuous);
        sheet.range(u"A2:B3"_s).setHorizontalAlignment(HAlign::Center);

        // The effective style joins what the row, the column and the cell itself say. The
        // arguments are row first, then column.
        const Style b2 = sheet.effectiveStyle(2, 2);
        QCOMPARE(b2.wrapText(), std::optional<bool>(true));
        // The row's later bold wins over the cell's earlier "not bold".
        QCOMPARE(b2.bold(), std::optional<bool>(true));
        QCOMPARE(b2.fontColor(), std::optional<quint32>(0x0000FF));
        QCOMPARE(b2.borders(), std::optional<LineStyle>(LineStyle::Continuous));
        QCOMPARE(b2.horizontalAlignment(), std::optional<HAlign>(HAlign::Center));

        // Cells written later take their row's and column's formats.
        const Style b9 = sheet.effectiveStyle(9, 2);
        QCOMPARE(b9.wrapText(), std::optional<bool>(true));
        // An empty optional means that nobody set the property, which is not the same as a stored
        // "not bold".
        QVERIFY(!b9.bold());
        const Style e2 = sheet.effectiveStyle(2, 5);
        QCOMPARE(e2.bold(), std::optional<bool>(true));
        QVERIFY(!e2.wrapText());
        QVERIFY(!e2.borders());
        // C3 lies outside the styled row, column and range, so nothing at all may be set on it.
        QVERIFY(sheet.effectiveStyle(3, 3).isEmpty());
        QCOMPARE(sheet.effectiveStyle(3, 1).horizontalAlignment(), std::optional<HAlign>(HAlign::Center));

        sheet.column(3).setColumnWidth(0);
        sheet.row(2).setRowHeight(50);
        // A width of 0 is a real setting, the one that hides a column, and must be told from
        // "never set", which columnWidth(1) shows as an empty optional.
        QCOMPARE(sheet.columnWidth(3), std::optional<double>(0));
        QCOMPARE(sheet.rowHeight(2), std::optional<double>(50));
        QVERIFY(!sheet.columnWidth(1));
        // The widest column a spreadsheet allows is 255, so 256 is the first value refused. The
        // next line does the same for row 0, as rows and columns count from 1.
        QVERIFY(!failureOf([&] { sheet.column(1).setColumnWidth(256); }).isEmpty());
        QVERIFY(!failureOf([&] { sheet.cellRange(0, 1); }).isEmpty());
    }

    void sheetNames_data()
    {
        QTest::addColumn<QString>("name");
        // Whether setName accepts the name. Spreadsheet programs allow at most 31 characters, none
        // of a few special ones such as / and [ ], and no apostrophe at the ends; one in the
        // middle is allowed.
        QTest::addColumn<bool>("taken");
        QTest::newRow("graduate list") << "Список выпускников" << true;
        QTest::newRow("31 characters") << QString(31, u'я') << true;
        QTest::newRow("32 characters") << QString(32, u'я') << false;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("slash") << "1/2" << false;
        QTest::newRow("bracket") << "a[1]" << false;
        QTest::newRow("apostrophe first") << "'a" << false;
        QTest::newRow("apostrophe inside") << "О'Брайен" << true;
    }

    void sheetNames()
    {
        QFETCH(QString, name);
        QFETCH(bool, taken);
        Workbook book;
        QCOMPARE(book.sheet(1).name(), u"Лист1"_s);
        const QString why = failureOf([&] { book.sheet(1).setName(name); });
        QCOMPARE(why.isEmpty(), taken);
        // A refused name must leave the old one in place, so the workbook never ends up with half
        // a change.
        QCOMPARE(book.sheet(1).name(), taken ? name : u"Лист1"_s);
        // Looking a sheet up by name ignores case. The addresses are compared, not the names, to
        // prove that the same sheet comes back and not a copy.
        if (taken)
            QCOMPARE(&book.sheet(name.toUpper()), &book.sheet(1));
    }

    void sortOrdersEveryDataRow()
    {
        // More rows than the first 65000, the lowest keys at the end.
        const int rows = 70000;
        // The title is merged and lies above the sorted rows. It shows that a merge elsewhere on
        // the sheet does not get in the way of a sort.
        Sheet sheet(u"S"_s);
        sheet.range(u"A1:B1"_s).merge();
        sheet.setCell(1, 1, u"Заголовок"_s);
        sheet.setCell(2, 1, u"Специальность"_s);
        for (int r = 3; r < 3 + rows; ++r) {
            // The keys run downwards in ten blocks of 7000 rows: the first row gives 9 - 0 = 9,
            // and the last gives 9 - 69999*10/70000 = 9 - 9 = 0. A sort that stopped early would
            // leave the zeros at the bottom. Keys of one digit keep text order and number order
            // the same.
            sheet.setCell(r, 1, u"Специальность %1"_s.arg(9 - (r - 3) * 10 / rows));
            sheet.setCell(r, 2, QString::number(r));
        }
        // Both row numbers are included. The data fill rows 3 to 70002, which is 2 + rows.
        sheet.sortRows(3, 2 + rows, 1);
        QCOMPARE(sheet.cell(1, 1), u"Заголовок"_s);
        QCOMPARE(sheet.cell(2, 1), u"Специальность"_s);
        QCOMPARE(sheet.cell(3, 1), u"Специальность 0"_s);
        QCOMPARE(sheet.cell(2 + rows, 1), u"Специальность 9"_s);
        for (int r = 4; r < 3 + rows; ++r) {
            // Plain string comparison is enough here, because the keys differ only in their last
            // digit. Column B holds the original row number, so rising numbers inside a block
            // prove that equal rows kept their order.
            const QString a = sheet.cell(r - 1, 1), b = sheet.cell(r, 1);
            QVERIFY2(a <= b, qPrintable(QString::number(r)));
            // Rows of one key keep their order, and cells move with their row.
            if (a == b)
                QVERIFY2(sheet.cell(r - 1, 2).toInt() < sheet.cell(r, 2).toInt(), qPrintable(QString::number(r)));
        }
    }

    void sortKeepsExactNamesTogether_data()
    {
        QTest::addColumn<QStringList>("keys");
        QTest::addColumn<QStringList>("sorted");
        // In plain code order Ё would come before А, and ё after я. Here ё sorts along with е:
        // "Ёж" comes first because ж precedes л, and "ёлки" comes before "Ель" because к precedes
        // ь.
        QTest::newRow("alphabet, not code order")
            << QStringList{"Экономика", "ёлки", "Ель", "Банковское дело", "Автоматизация", "Ёж"}
            << QStringList{"Автоматизация", "Банковское дело", "Ёж", "ёлки", "Ель", "Экономика"};
        // Names that differ only in case stand next to each other, yet each exact spelling forms a
        // block of its own, small letters first. If the spellings were mixed, the merge pass,
        // which joins equal neighbours only, would leave one specialty in several cells.
        QTest::newRow("case ignored, exact names in one block")
            << QStringList{"Право", "право", "ПРАВО", "право", "Право"}
            << QStringList{"право", "право", "Право", "Право", "ПРАВО"};
        QTest::newRow("trailing blank apart")
            << QStringList{"Право ", "Право", "Право "} << QStringList{"Право", "Право ", "Право "};
        // An empty key goes after every filled one although the empty text is the smallest string,
        // so graduates without a specialty end up at the bottom of the list.
        QTest::newRow("empty cells last")
            << QStringList{"", "Экономика", "", "Банковское дело"} << QStringList{"Банковское дело", "Экономика", "", ""};
    }

    void sortKeepsExactNamesTogether()
    {
        QFETCH(QStringList, keys);
        QFETCH(QStringList, sorted);
        Sheet sheet(u"S"_s);
        for (int i = 0; i < keys.size(); ++i) {
            // Column B remembers where each key stood in the input, so that the check below can
            // follow whole rows and not just the keys.
            sheet.setCell(3 + i, 1, keys[i]);
            sheet.setCell(3 + i, 2, QString::number(i));
        }
        // The last row is far below the data. The unused rows in between have empty keys too, and
        // must not push the filled ones out of place: the rows with an empty key but a number in
        // column B have to stay above them.
        sheet.sortRows(3, 65000, 1);
        QCOMPARE(sheetColumn(sheet, 1, 3, 2 + int(keys.size())), sorted);
        // Each row's second cell still belongs to its key, in the keys' order.
        int previous = -1;
        for (int r = 3; r < 3 + keys.size(); ++r) {
            const int from = sheet.cell(r, 2).toInt();
            QCOMPARE(keys[from], sheet.cell(r, 1));
            // Only neighbours with the same key are held to the input order. The test for r > 3
            // keeps the first data row from being compared with row 2, which is not part of the
            // sort.
            if (r > 3 && sheet.cell(r - 1, 1) == sheet.cell(r, 1))
                QVERIFY(from > previous);
            previous = from;
        }
    }

    void sortRefusesMergedRows()
    {
        Sheet sheet(u"S"_s);
        sheet.setCell(3, 1, u"b"_s);
        sheet.setCell(5, 1, u"a"_s);
        sheet.range(u"A3:A4"_s).merge();
        // Moving rows that are tied together by a merge would tear it apart, so the sort refuses
        // and names the merge. "b" is still in A3 afterwards, which shows that the refusal came
        // before any row was moved.
        const QString why = failureOf([&] { sheet.sortRows(3, 10, 1); });
        QVERIFY2(why.contains(u"A3:A4"_s), qPrintable(why));
        QCOMPARE(sheet.cell(3, 1), u"b"_s);
        // Rows around the merge sort.
        sheet.sortRows(5, 10, 1);
        QCOMPARE(sheet.cell(5, 1), u"a"_s);
    }

    void mergePassMakesOneCellPerRun_data()
    {
        QTest::addColumn<QStringList>("column");  // rows 3..
        QTest::addColumn<QStringList>("shown");   // rows 3.. afterwards
        QTest::addColumn<QStringList>("merges");
        QTest::newRow("no rows") << QStringList{} << QStringList{} << QStringList{};
        QTest::newRow("one row") << QStringList{"Право"} << QStringList{"Право"} << QStringList{};
        QTest::newRow("one run") << QStringList{"Право", "Право", "Право", "Право"}
                                 << QStringList{"Право", "", "", ""} << QStringList{"A3:A6"};
        QTest::newRow("two runs and a single")
            << QStringList{"Право", "Право", "Экономика", "Экономика", "Физика"}
            << QStringList{"Право", "", "Экономика", "", "Физика"} << QStringList{"A3:A4", "A5:A6"};
        // Equal means equal to the last character. Rows 3 and 4 hold "право", row 5 "Право" and
        // rows 6 and 7 "Право " with a blank, which makes two merges and a lone row between them.
        QTest::newRow("case and blanks count")
            << QStringList{"право", "право", "Право", "Право ", "Право "}
            << QStringList{"право", "", "Право", "Право ", ""} << QStringList{"A3:A4", "A6:A7"};
        // Empty neighbours form a run like any other: A3 stays alone and A4:A6 become one cell.
        // The graduate list uses this for the people without a specialty.
        QTest::newRow("empty cells are a run")
            << QStringList{"Право", "", "", ""} << QStringList{"Право", "", "", ""} << QStringList{"A4:A6"};
        QTest::newRow("single at the end")
            << QStringList{"a", "a", "a", "b"} << QStringList{"a", "", "", "b"} << QStringList{"A3:A5"};
    }

    void mergePassMakesOneCellPerRun()
    {
        QFETCH(QStringList, column);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, merges);
        Sheet sheet(u"S"_s);
        // Already there before the pass and expected back unchanged, so the pass may add merges
        // only inside its own column and rows.
        sheet.range(u"A1:B1"_s).merge();
        for (int i = 0; i < column.size(); ++i)
            sheet.setCell(3 + i, 1, column[i]);
        // With no rows the last row is 2 and the first is 3. The pass has to take such a range as
        // empty and do nothing.
        mergeEqualRuns(sheet, 1, 3, 2 + int(column.size()));
        QCOMPARE(sheetColumn(sheet, 1, 3, 2 + int(column.size())), shown);
        // The title's merge is added to the expected list, which is then sorted again as text,
        // because mergeAddresses returns its result in that order.
        merges << u"A1:B1"_s;
        merges.sort();
        QCOMPARE(mergeAddresses(sheet), merges);
    }

    void mergePassOverALongRun()
    {
        // One pass: a run of 200,000 rows is one merge (a pass that scans
        // the rest of the column for every row would not finish).
        const int rows = 200000;
        Sheet sheet(u"S"_s);
        for (int r = 3; r < 3 + rows; ++r)
            sheet.setCell(r, 1, u"Одна специальность"_s);
        sheet.setCell(3 + rows, 1, u"Другая"_s);
        // The last row, 200003, holds a different name, so the run must end at row 200002 and not
        // run on to the end of the range.
        mergeEqualRuns(sheet, 1, 3, 3 + rows);
        QCOMPARE(mergeAddresses(sheet), QStringList{u"A3:A%1"_s.arg(2 + rows)});
        QCOMPARE(sheet.cell(3, 1), u"Одна специальность"_s);
        QCOMPARE(sheet.cell(2 + rows, 1), QString());
        QCOMPARE(sheet.cell(3 + rows, 1), u"Другая"_s);
    }

    // ------------------------------------------------------------ short name

    void shortNames_data()
    {
        // An initial is the first character of the trimmed name followed by a point, and a part
        // that is empty or blank is left out together with its space. The case is kept as stored:
        // " иван" gives "и." and not "И.".
        QTest::addColumn<QString>("surname");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<QString>("patronymic");
        QTest::addColumn<QString>("shortName");
        QTest::newRow("full") << "Петров" << "Иван" << "Сергеевич" << "Петров И. С.";
        QTest::newRow("no patronymic") << "Петров" << "Иван" << "" << "Петров И.";
        QTest::newRow("no first name") << "Петров" << "" << "Сергеевич" << "Петров С.";
        QTest::newRow("neither") << "Петров" << "" << "" << "Петров";
        QTest::newRow("blank patronymic") << "Петров" << "Иван" << "  " << "Петров И.";
        QTest::newRow("leading blank") << "Петров" << " иван" << "Сергеевич" << "Петров и. С.";
        QTest::newRow("one letter names") << "Ли" << "А" << "Б" << "Ли А. Б.";
        // 𝔄 takes two QChars, a surrogate pair. Cutting the name after one QChar would leave half
        // a character, so the initial has to be cut by whole characters.
        QTest::newRow("letter outside the basic plane") << "X" << "𝔄bc" << "" << "X 𝔄.";
        // The blank before the initials stays when there is no surname, so the result starts with
        // a space. Code that builds a title or file name from it has to cope with that.
        QTest::newRow("no surname") << "" << "Иван" << "Сергеевич" << " И. С.";
    }

    void shortNames()
    {
        QFETCH(QString, surname);
        QFETCH(QString, firstName);
        QFETCH(QString, patronymic);
        QFETCH(QString, shortName);
        QCOMPARE(graduateShortName(surname, firstName, patronymic), shortName);
    }

    // ------------------------------------------------------------ .xlsx files

    void writtenFileShowsTheSheet()
    {
        // One sheet that mixes the cases the writer treats differently: merged and plain cells,
        // text that looks like a number, a hidden column, fixed and computed heights, and formats
        // from row, column and range that meet in one cell.
        Workbook book;
        Sheet &sheet = book.sheet(1);
        sheet.setName(u"Проба"_s);
        sheet.range(u"A1:C1"_s).merge();
        // Looks like a number but stands in a merged cell, which is written as text; the same kind
        // of value in A2 becomes a number.
        sheet.setCell(1, 1, u"12"_s);
        sheet.setCell(2, 1, u"5"_s);
        // The leading zero would be lost if this were written as a number, so only a whole number
        // in its plain form is turned into one. "-3" is shown again as it was written, and the
        // date in C3 stays text.
        sheet.setCell(2, 2, u"05"_s);
        sheet.setCell(2, 3, u"-3"_s);
        sheet.setCell(3, 1, u"1 место"_s);
        sheet.setCell(3, 2, u"Право "_s);
        sheet.setCell(3, 3, u"25.06.2007"_s);
        // Lies in row 1 but outside the merge and the bordered area. It must take the row's bold
        // blue and still have no border.
        sheet.setCell(1, 4, u"x"_s);
        // Wrapped text longer than its column: the row is made as high as
        // its lines need, since not every program fits it when showing it.
        sheet.setCell(4, 2, u"Автоматизированные системы обработки"_s);
        sheet.column(2).setWrapText(true);
        sheet.column(3).setColumnWidth(0);
        sheet.column(1).setColumnWidth(50);
        sheet.row(1).setBold(true).setFontColor(16711680);
        sheet.row(2).setRowHeight(50);
        sheet.range(u"A1:C3"_s).setBorders(LineStyle::Continuous);
        sheet.range(u"A3:B3"_s).setHorizontalAlignment(HAlign::Center).setVerticalAlignment(VAlign::Center);

        const XlsxDump d = written(book, u"sheet.xlsx"_s);
        QVERIFY2(d.ok(), qPrintable(d.error));
        QCOMPARE(d.root[u"title"].toString(), u"Проба"_s);
        // A merged cell holds text; whole numbers elsewhere are numbers.
        QCOMPARE(d.text(u"A1"_s), u"12"_s);
        QCOMPARE(d.type(u"A1"_s), u"str"_s);
        QCOMPARE(d.type(u"A2"_s), u"int"_s);
        QCOMPARE(d.text(u"A2"_s), u"5"_s);
        QCOMPARE(d.type(u"B2"_s), u"str"_s);
        QCOMPARE(d.text(u"B2"_s), u"05"_s);
        QCOMPARE(d.text(u"C2"_s), u"-3"_s);
        QCOMPARE(d.text(u"A3"_s), u"1 место"_s);
        QCOMPARE(d.text(u"B3"_s), u"Право "_s);
        QCOMPARE(d.type(u"C3"_s), u"str"_s);
        QCOMPARE(d.merges(), QStringList{u"A1:C1"_s});

        verifyBorders(d, u"A1:C3"_s);
        QCOMPARE(d.cell(u"D1"_s)[u"border"].toString(), QString());
        for (const char *a : {"A1", "D1"}) {
            QVERIFY(d.cell(QLatin1String(a))[u"bold"].toBool());
            QCOMPARE(d.cell(QLatin1String(a))[u"color"].toString(), kBlue);
        }
        QVERIFY(!d.cell(u"A2"_s)[u"bold"].toBool());
        QVERIFY(d.row(1)[u"bold"].toBool());
        QCOMPARE(d.row(1)[u"color"].toString(), kBlue);
        QCOMPARE(d.row(2)[u"height"].toDouble(), 50.0);
        // Text lines are 15 points high, so 45 means at least three lines for the wrapped text in
        // B4. The remainder check on the next line allows whole lines only.
        QVERIFY(d.row(4)[u"height"].toDouble() >= 45.0);
        QCOMPARE(std::fmod(d.row(4)[u"height"].toDouble(), 15.0), 0.0);
        QVERIFY(d.row(3)[u"height"].isNull()); // "Право " fits in its line
        QVERIFY(d.cell(u"B2"_s)[u"wrap"].toBool());
        QVERIFY(d.column(u"B"_s)[u"wrap"].toBool());
        QVERIFY(!d.cell(u"A2"_s)[u"wrap"].toBool());
        verifyCentred(d, u"A3:B3"_s);
        QCOMPARE(d.cell(u"C3"_s)[u"h"].toString(), QString());
        // The width in a file may differ a little from the one that was set, because it can
        // include the padding of the cell. A tolerance of less than one character allows for that.
        QVERIFY(qAbs(d.column(u"A"_s)[u"width"].toDouble() - 50) < 1);
        QVERIFY(d.column(u"C"_s)[u"hidden"].toBool());
        QVERIFY(d.column(u"C"_s)[u"width"].toDouble() < 0.5);
    }

    // Text pasted from elsewhere may hold characters XML does not allow:
    // U+FFFE, U+FFFF, half of a surrogate pair, a control character other
    // than TAB, LF and CR. In a cell, a merged cell and the footer each is
    // written as U+FFFD, and every spreadsheet program opens the file.
    void charactersXmlRefusesAreReplaced_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shown");
        const QString fffd(QChar::ReplacementCharacter);
        QTest::newRow("U+FFFE") << u"Иван"_s + QChar(0xFFFE) + u"ов"_s << u"Иван"_s + fffd + u"ов"_s;
        QTest::newRow("U+FFFF at the end") << u"Иванов"_s + QChar(0xFFFF) << u"Иванов"_s + fffd;
        QTest::newRow("a high surrogate alone") << u"Ива"_s + QChar(0xD83D) + u"нов"_s << u"Ива"_s + fffd + u"нов"_s;
        QTest::newRow("a low surrogate alone") << QChar(0xDE00) + u"Иванов"_s << fffd + u"Иванов"_s;
        // Each refused character gets a replacement of its own, so two in a row give two U+FFFD
        // and the length of the text does not change.
        QTest::newRow("control characters") << u"Ива"_s + QChar(0x1) + QChar(0x1F) + u"нов"_s
                                            << u"Ива"_s + fffd + fffd + u"нов"_s;
        // Both halves of a proper pair together are an allowed character and must survive. A
        // filter that looked at one QChar at a time would destroy each emoji.
        QTest::newRow("a surrogate pair stays") << u"Иванов 😀 и сын"_s << u"Иванов 😀 и сын"_s;
    }

    void charactersXmlRefusesAreReplaced()
    {
        QFETCH(QString, text);
        QFETCH(QString, shown);
        Workbook book;
        Sheet &sheet = book.sheet(1);
        sheet.setCell(1, 1, text);
        sheet.range(u"A2:B2"_s).merge();
        sheet.setCell(2, 1, text);
        // The setup is fetched, changed and set again as a whole, so the other settings keep the
        // values they had.
        PageSetup page = sheet.pageSetup();
        // &L opens the left part of a footer, so the reader should return the text without this
        // mark under "left".
        page.footer = u"&L"_s + text;
        sheet.setPageSetup(page);
        const XlsxDump d = written(book, u"pasted.xlsx"_s);
        QVERIFY2(d.ok(), qPrintable(d.error));
        QCOMPARE(d.text(u"A1"_s), shown);
        QCOMPARE(d.text(u"A2"_s), shown);
        QCOMPARE(d.root[u"print"].toObject()[u"footer"].toObject()[u"left"].toString(), shown);
    }

    // A graduate's surname with U+FFFE in it: the list is built, saved and
    // opened, and the surname shows U+FFFD there.
    void listWithAPastedSurnameOpens()
    {
        TempStore s;
        seedList(s, {"Право", "Экономика"});
        s.exec(uR"(UPDATE "Выпускник" SET "Фамилия" = ? WHERE "Фамилия" = 'Выпускник1')"_s,
               {u"Смир"_s + QChar(0xFFFE) + u"нов"_s});
        Loaded l(s.path);
        QVERIFY2(l.reports.isEmpty(), qPrintable(l.reports.join('\n')));
        // Goes the whole way: builds the list, saves it and hands the path to the opener. The
        // tests find the saved file through the path that the recording opener kept.
        buildGraduateList(*l.dm);
        QCOMPARE(m_opener.opened.size(), 1);
        const XlsxDump d = readXlsx(m_opener.opened[0]);
        QVERIFY2(d.ok(), qPrintable(d.error));
        // "Право" sorts before "Экономика", so the first graduate stands in row 3 and the changed
        // surname in row 4.
        QCOMPARE(d.columnTexts(u"B"_s, 3, 4),
                 (QStringList{u"Выпускник0 И. О."_s, u"Смир"_s + QChar(QChar::ReplacementCharacter) + u"нов И. О."_s}));
    }

    void writerFailureNamesTheFile()
    {
        Workbook book;
        book.sheet(1).setCell(1, 1, u"x"_s);
        // The folder in this path does not exist, so the file cannot be created. The message has
        // to show the full path, written the way the system writes paths.
        const QString path = file(u"нет такой папки/книга.xlsx"_s);
        const QString why = failureOf([&] { writeXlsx(book, path); });
        QVERIFY2(why.contains(QDir::toNativeSeparators(path)), qPrintable(why));
        QVERIFY(!QFile::exists(path));
    }

    // ------------------------------------------------------------ the list

    void graduateList_data()
    {
        // The columns of this table belong together: the n-th entry of columnA and of graduates
        // describes row 3 + n. Rows under a merged cell expect "" in column A, since only the top
        // cell of a merge shows the name.
        QTest::addColumn<QStringList>("specialties"); // of the graduates, in store order
        QTest::addColumn<QStringList>("columnA");     // rows 3.. of the list
        QTest::addColumn<QList<int>>("graduates");    // who stands in rows 3..
        QTest::addColumn<QStringList>("merges");
        QTest::newRow("no graduates") << QStringList{} << QStringList{} << QList<int>{} << QStringList{"A1:B1"};
        QTest::newRow("one graduate") << QStringList{"Банковское дело"} << QStringList{"Банковское дело"}
                                      << QList<int>{0} << QStringList{"A1:B1"};
        QTest::newRow("one specialty")
            << QStringList{"Право", "Право", "Право", "Право"} << QStringList{"Право", "", "", ""}
            << QList<int>{0, 1, 2, 3} << QStringList{"A1:B1", "A3:A6"};
        // Sorted, the single Информатика comes first in row 3, then Право with graduates 0 and 4
        // in rows 4 and 5, then Экономика with 1 and 3 in rows 6 and 7. Within a specialty the
        // graduates keep the order of the store.
        QTest::newRow("two runs of two and a single")
            << QStringList{"Право", "Экономика", "Информатика", "Экономика", "Право"}
            << QStringList{"Информатика", "Право", "", "Экономика", ""} << QList<int>{2, 0, 4, 1, 3}
            << QStringList{"A1:B1", "A4:A5", "A6:A7"};
        // The three spellings stay three cells: "право" in A3:A4, "Право" in A5:A6 and "Право "
        // with its blank alone in row 7.
        QTest::newRow("case and trailing blanks")
            << QStringList{"Право", "право", "Право ", "Право", "право"}
            << QStringList{"право", "", "Право", "", "Право "} << QList<int>{1, 4, 0, 3, 2}
            << QStringList{"A1:B1", "A3:A4", "A5:A6"};
        // A code that matches no specialty shows as empty, just like having none. Graduates 0, 2
        // and 3 therefore share the empty cell A4:A6 below the named ones, in the order of the
        // store.
        QTest::newRow("without a specialty")
            << QStringList{"", "Право", "?", ""} << QStringList{"Право", "", "", ""} << QList<int>{1, 0, 2, 3}
            << QStringList{"A1:B1", "A4:A6"};
    }

    void graduateList()
    {
        QFETCH(QStringList, specialties);
        QFETCH(QStringList, columnA);
        QFETCH(QList<int>, graduates);
        QFETCH(QStringList, merges);
        TempStore s;
        seedList(s, specialties);
        Loaded l(s.path);
        QVERIFY2(l.reports.isEmpty(), qPrintable(l.reports.join('\n')));
        auto &vbip = l.dm->ADOTablevbip;
        // Moves the dataset off its first record, so that the check after the build proves
        // something. Records count from 0, so setRecNo(2) needs at least three of them.
        if (vbip.recordCount() > 2)
            vbip.setRecNo(2);

        const Workbook book = makeGraduateList(*l.dm);
        // The dataset is back on its first record.
        QCOMPARE(vbip.recNo(), vbip.isEmpty() ? -1 : 0);

        const XlsxDump d = written(book, u"list.xlsx"_s);
        QVERIFY2(d.ok(), qPrintable(d.error));
        // The title and the column headings take rows 1 and 2, so n graduates end in row 2 + n.
        // Without graduates this is 2, and the loops that start at row 3 do nothing.
        const int last = 2 + int(specialties.size());
        QCOMPARE(d.root[u"sheets"].toArray().size(), 1);
        QCOMPARE(d.root[u"title"].toString(), u"Список выпускников"_s);
        QCOMPARE(d.maxRow(), last);
        QCOMPARE(d.text(u"A1"_s), u"Список выпускников"_s);
        QCOMPARE(d.text(u"A2"_s), u"Специальность"_s);
        QCOMPARE(d.text(u"B2"_s), u"Выпускник"_s);
        QCOMPARE(d.text(u"C2"_s), u"вывывы"_s);
        QCOMPARE(d.columnTexts(u"A"_s, 3, last), columnA);
        QStringList names;
        for (int g : graduates)
            names << u"Выпускник%1 И. О."_s.arg(g);
        QCOMPARE(d.columnTexts(u"B"_s, 3, last), names);
        QCOMPARE(d.merges(), merges);
        // Column C holds "вывывы" only, and is hidden with width 0.
        for (int r = 1; r <= last; ++r)
            if (r != 2)
                QCOMPARE(d.text(u"C%1"_s.arg(r)), QString());
        QVERIFY(d.column(u"C"_s)[u"hidden"].toBool());
        QVERIFY(d.column(u"C"_s)[u"width"].toDouble() < 0.5);

        verifyBorders(d, u"A1:B%1"_s.arg(last));
        // C2 lies beside the table and must have no border, while the format of row 2 still makes
        // it bold.
        QCOMPARE(d.cell(u"C2"_s)[u"border"].toString(), QString());
        verifyCentred(d, u"A1:B%1"_s.arg(last));
        verifyHeadingRow(d, 1);
        verifyHeadingRow(d, 2);
        QVERIFY(d.cell(u"C2"_s)[u"bold"].toBool());
        QVERIFY(d.row(2)[u"wrap"].toBool());
        QCOMPARE(d.row(2)[u"height"].toDouble(), 50.0);
        QVERIFY(d.column(u"B"_s)[u"wrap"].toBool());
        // Column A as a whole does not wrap; its specialty cells get the setting one by one, which
        // the loop at the end checks.
        QVERIFY(!d.column(u"A"_s)[u"wrap"].toBool());
        for (const char *c : {"A", "B"})
            QVERIFY(qAbs(d.column(QLatin1String(c))[u"width"].toDouble() - 50) < 1);
        // A specialty's cell (merged or not) wraps its name within the width.
        QSet<int> covered;
        for (const QString &m : merges) {
            // Matches only merges that run down column A. The title's A1:B1 does not match, and
            // the loop below it is then skipped.
            const QRegularExpressionMatch run = QRegularExpression(u"^A(\\d+):A(\\d+)$"_s).match(m);
            // Collects the rows under the top cell of a merge: A3:A6 gives 4, 5 and 6. A reader
            // shows no format of their own for these cells, so their wrapping is not checked.
            for (int r = run.hasMatch() ? run.captured(1).toInt() + 1 : 1; run.hasMatch() && r <= run.captured(2).toInt(); ++r)
                covered << r;
        }
        for (int r = 3; r <= last; ++r) {
            QVERIFY(!d.cell(u"A%1"_s.arg(r))[u"bold"].toBool());
            QVERIFY(d.cell(u"B%1"_s.arg(r))[u"wrap"].toBool());
            if (!covered.contains(r))
                QVERIFY2(d.cell(u"A%1"_s.arg(r))[u"wrap"].toBool(), qPrintable(QString::number(r)));
        }
    }

    void graduateListLongSpecialtyName()
    {
        // A specialty name is written up to its 150 characters.
        TempStore s;
        const QString longName = QString(160, u'ж');
        seedList(s, {longName, longName});
        Loaded l(s.path);
        const Workbook book = makeGraduateList(*l.dm);
        // Of the 160 letters put into the store the sheet keeps the first 150. Both graduates are
        // still cut to the same name, so their cells are equal and merge.
        QCOMPARE(book.sheet(1).cell(3, 1), longName.left(150));
        QCOMPARE(mergeAddresses(book.sheet(1)), (QStringList{"A1:B1", "A3:A4"}));

        // On paper the name wraps within column A, which keeps its width,
        // and the two rows of its cell grow to hold its lines (each of the
        // about 4 lines 15 points high; a row without a height is one line).
        const XlsxDump d = written(book, u"long.xlsx"_s);
        QVERIFY2(d.ok(), qPrintable(d.error));
        QVERIFY(d.cell(u"A3"_s)[u"wrap"].toBool());
        QVERIFY(qAbs(d.column(u"A"_s)[u"width"].toDouble() - 50) < 1);
        double height = 0;
        for (int r : {3, 4}) {
            const QJsonValue h = d.row(r)[u"height"];
            // A row without a stored height counts as one line of 15 points. The sum over both
            // rows is what matters, since the merged cell can use the height of either.
            height += h.isNull() || h.isUndefined() ? 15.0 : h.toDouble();
        }
        QVERIFY2(height >= 4 * 15.0, qPrintable(QString::number(height)));
    }

    void numbersKeepThePointUnderRussianSettings()
    {
        // Widths, heights, margins and number cells of both workbooks, as
        // written while the C library formats numbers with a comma. The file
        // is read as raw XML (no decimal comma anywhere a number stands) and
        // by openpyxl, both in the same Russian settings.
        TempStore s;
        seedCards(s);
        Loaded l(s.path);
        Workbook list = makeGraduateList(*l.dm);
        Workbook card = makeGraduateCard(*l.dm, 1);
        // Halves are used on purpose: a whole number looks the same in both styles, while 22.5
        // would turn into "22,5" if it were formatted by the C library's current settings.
        list.sheet(1).row(3).setRowHeight(22.5);
        list.sheet(1).column(2).setColumnWidth(50.5);
        list.sheet(1).setCell(3, 3, u"12"_s);
        for (const auto &[book, name] : {std::pair{&list, u"list.xlsx"_s}, std::pair{&card, u"card.xlsx"_s}}) {
            const QString path = file(name);
            writeXlsx(*book, path);
            QCOMPARE(QByteArray(std::localeconv()->decimal_point), QByteArray(",")); // the program's settings stay
            const XlsxDump d = readXlsx(path);
            QVERIFY2(d.ok(), qPrintable(d.error));
            QVERIFY(d.root[u"print"].toObject()[u"paper"].toInt() == 9);
        }
        // Reads the list once more after the loop, because only this workbook was given the values
        // with a fraction and the number in C3.
        const XlsxDump d = readXlsx(file(u"list.xlsx"_s));
        QCOMPARE(d.row(3)[u"height"].toDouble(), 22.5);
        QVERIFY(qAbs(d.column(u"B"_s)[u"width"].toDouble() - 50.5) < 1);
        QCOMPARE(d.type(u"C3"_s), u"int"_s);
    }

    void fullDiskIsNamed()
    {
        // A file whose writes fail for want of room: the system's full
        // device under the workbook's name.
        QVERIFY(QFileInfo(u"/dev/full"_s).exists());
        const QString path = file(u"полная.xlsx"_s);
        // Each write to /dev/full fails with "no space left", so a full disk can be tested without
        // filling one. Through the link the writer meets it under an ordinary workbook name.
        QCOMPARE(::symlink("/dev/full", QFile::encodeName(path).constData()), 0);
        Workbook book;
        for (int r = 1; r <= 2000; ++r)
            book.sheet(1).setCell(r, 1, u"Выпускник %1"_s.arg(r));
        const QString why = failureOf([&] { writeXlsx(book, path); });
        // The whole text is compared and not just the file name, because the reason, no room on
        // the disk, is what the user needs to know.
        QCOMPARE(why, u"Книгу не удалось записать в файл \"%1\": на диске нет места."_s
                          .arg(QDir::toNativeSeparators(path)));
        // isSymLink looks at the link itself. QFile::exists would follow it to the device and
        // could not tell whether it had been removed. The next line checks that the clean-up took
        // away the link and not its target.
        QVERIFY(!QFileInfo(path).isSymLink()); // what was written is removed
        QVERIFY(QFileInfo(u"/dev/full"_s).exists());
    }

    void listOfAGeneratedStore()
    {
        // Many graduates in 200 specialties: every specialty in the list is
        // one merged cell, the specialties in order, the empty one last.
        TempStore s(false);
        store::createGenerated(s.path, 3000, 0, 200);
        // The store is filled by the generator, so the test connects to it by itself. This has to
        // happen before the first scalar(), which asks the store for its counts.
        s.conn = std::make_unique<db::Connection>(u"fixture"_s, s.path);
        s.conn->open();
        QCOMPARE(s.scalar(uR"(SELECT count(*) FROM "Специальность")"_s).toInt(), 200);
        // count(DISTINCT ...) leaves out NULL, so graduates without a specialty are counted
        // separately below and add one more run if there are any.
        const int named = s.scalar(uR"(SELECT count(DISTINCT "Специальность") FROM "Выпускник")"_s).toInt();
        const bool someWithout =
            s.scalar(uR"(SELECT count(*) FROM "Выпускник" WHERE "Специальность" IS NULL)"_s).toInt() > 0;
        QVERIFY(named > 150);
        const QString noSpecialties = file(u"none.sqlite"_s);
        // Graduates cannot be generated without a single specialty to give them. The call has to
        // fail before it creates the file, which the next line checks.
        QVERIFY_THROWS_EXCEPTION(std::runtime_error, store::createGenerated(noSpecialties, 10, 0, 0));
        QVERIFY(!QFile::exists(noSpecialties));

        Loaded l(s.path);
        const Workbook book = makeGraduateList(*l.dm);
        const Sheet &sheet = book.sheet(1);
        QCOMPARE(sheet.rowCount(), 3002);
        QStringList runs;
        int row = 3;
        while (row <= 3002) {
            // Walks down column A one cell at a time: a merge is crossed in one step to the row
            // after its end, a plain cell by moving one row on. Landing in the middle of a merge
            // would mean that the blocks do not follow one another, so the next line checks that
            // each merge starts at the row reached.
            const std::optional<CellRange> m = sheet.mergeAt(row, 1);
            QVERIFY2(!m || m->firstRow == row, qPrintable(QString::number(row)));
            runs << sheet.cell(row, 1);
            row = m ? m->lastRow + 1 : row + 1;
        }
        QCOMPARE(runs.size(), named + (someWithout ? 1 : 0));
        // As many different texts as runs means that no specialty stands in two separate places,
        // which is the purpose of sorting before merging.
        QCOMPARE(int(QSet<QString>(runs.begin(), runs.end()).size()), int(runs.size()));
        QCOMPARE(runs.last().isEmpty(), someWithout);
        // One merge for the title and one for each run. This also needs at least two graduates in
        // each run, since a single row is not merged; 3000 graduates over 200 specialties make 15
        // on average. Lower the number of graduates with that in mind.
        QCOMPARE(int(sheet.merges().size()), 1 + int(runs.size()));
    }

    // ------------------------------------------------------------ the card

    void graduateCard_data()
    {
        // The lists for the three columns run in step, each entry one row of the card from row 3
        // on. The five headings appear on each card, also when nothing stands under them.
        QTest::addColumn<QVariant>("graduate");  // the key chosen
        QTest::addColumn<int>("pickedRecord");     // the current graduate before the build
        QTest::addColumn<QStringList>("columnA");  // rows 3..
        QTest::addColumn<QStringList>("columnB");
        QTest::addColumn<QStringList>("columnC");
        QTest::addColumn<QStringList>("merges");

        // These texts must match the report letter for letter, as must the list of headings in
        // graduateCard() that decides which rows are expected to be bold.
        const QString lang = u"Знание языков"_s, cert = u"Наличие сертификата"_s,
                      tech = u"Владение офисными технлогиями"_s,
                      practice = u"Прохождение практики"_s, olymp = u"Участие в олимпиаде"_s;
        const QString asoi = u"Автоматизированные системы обработки информации и управления (по отраслям)"_s;
        const QString bank = u"Банковское дело"_s;

        QTest::newRow("one graduate, no details")
            << QVariant(2) << 0 << QStringList{"Сидоров П.", lang, cert, tech, practice, olymp}
            << QStringList{"26.06.2008", "", "", "", "", ""} << QStringList{bank, "", "", "", "", ""}
            << QStringList{"A1:C1", "A4:C4", "A5:C5", "A6:C6", "A7:C7", "A8:C8"};
        // Namesakes: each card is its own graduate's, whichever graduate
        // the dataset stood on.
        QTest::newRow("the first of two namesakes")
            << QVariant(3) << 3
            << QStringList{"Смирнов А. В.", lang, "Английский", cert, tech, practice, olymp}
            << QStringList{"27.06.2006", "", "", "", "", "", ""}
            << QStringList{asoi, "", "", "", "", "", ""}
            << QStringList{"A1:C1", "A4:C4", "A5:C5", "A6:C6", "A7:C7", "A8:C8", "A9:C9"};
        // The card asked for is that of graduate 4 while the dataset stands on record 2, counted
        // from 0. The result has to follow the key and not the current record.
        QTest::newRow("the second of two namesakes")
            << QVariant(4) << 2
            << QStringList{"Смирнов Д. В.", lang, "Немецкий", cert, "Cisco CCNA", tech, practice, olymp}
            << QStringList{"30.06.2009", "", "", "", "", "", "", ""}
            << QStringList{bank, "", "", "", "", "", "", ""}
            << QStringList{"A1:C1", "A4:C4", "A5:C5", "A6:C6", "A7:C7", "A8:C8", "A9:C9", "A10:C10"};
        // Without a key there is no line for a graduate, so the headings move up by one and start
        // in row 3.
        QTest::newRow("nothing picked")
            << QVariant() << 0 << QStringList{lang, cert, tech, practice, olymp} << QStringList{"", "", "", "", ""}
            << QStringList{"", "", "", "", ""}
            << QStringList{"A1:C1", "A3:C3", "A4:C4", "A5:C5", "A6:C6", "A7:C7"};
        QTest::newRow("apostrophe")
            << QVariant(5) << 0 << QStringList{"О'Брайен П.", lang, cert, tech, "Microsoft Excel", practice, olymp}
            << QStringList{"28.06.2005", "", "", "", "", "", ""} << QStringList{bank, "", "", "", "", "", ""}
            << QStringList{"A1:C1", "A4:C4", "A5:C5", "A6:C6", "A7:C7", "A8:C8", "A9:C9"};
        // Lines of languages and certificates are merged over all three columns. Practice and
        // olympiad lines join only A and B, because C holds the mark or the result. The second
        // practice has no mark and leaves C12 empty. The olympiad's name is cut to its first 15
        // characters, "Олимпиада по ин".
        QTest::newRow("every section")
            << QVariant(1) << 0
            << QStringList{"Петров И. С.", lang, "Английский", "Немецкий", cert, "1С:Профессионал", tech, practice,
                           "ООО «Тверь-Софт»", "ЗАО «Информсервис»", olymp, "Олимпиада по ин"}
            << QStringList{"25.06.2007", "", "", "", "", "", "", "", "", "", "", ""}
            << QStringList{asoi, "", "", "", "", "", "", "", "5", "", "", "диплом I степени"}
            << QStringList{"A1:C1", "A4:C4", "A5:C5", "A6:C6", "A7:C7", "A8:C8", "A9:C9", "A10:C10",
                           "A11:B11", "A12:B12", "A13:C13", "A14:B14"};
    }

    void graduateCard()
    {
        QFETCH(QVariant, graduate);
        QFETCH(int, pickedRecord);
        QFETCH(QStringList, columnA);
        QFETCH(QStringList, columnB);
        QFETCH(QStringList, columnC);
        QFETCH(QStringList, merges);
        TempStore s;
        seedCards(s);
        Loaded l(s.path);
        QVERIFY2(l.reports.isEmpty(), qPrintable(l.reports.join('\n')));
        auto &vbip = l.dm->ADOTablevbip;
        vbip.setRecNo(pickedRecord);

        const Workbook book = makeGraduateCard(*l.dm, graduate);

        // Afterwards every graduate is there again, from the first one on.
        QVERIFY(!vbip.isFiltered());
        QCOMPARE(vbip.filter(), QString());
        QCOMPARE(vbip.recordCount(), 5);
        QCOMPARE(vbip.recNo(), 0);
        // The tables with the details were read to their end while the card was built. Each must
        // be back on its first record, so that the next user of the data module starts from a
        // known place. The casts give the differently typed tables one pointer type to loop over.
        for (db::Dataset *details : {static_cast<db::Dataset *>(&l.dm->ADOTablevlad), static_cast<db::Dataset *>(&l.dm->ADOTablenalsert),
                                     static_cast<db::Dataset *>(&l.dm->ADOTablerezpr), static_cast<db::Dataset *>(&l.dm->ADOTableycholimp)})
            QVERIFY2(details->recNo() == 0 && details->bof(), qPrintable(details->name()));

        const XlsxDump d = written(book, u"card.xlsx"_s);
        QVERIFY2(d.ok(), qPrintable(d.error));
        const int last = 2 + int(columnA.size());
        QCOMPARE(d.root[u"title"].toString(), u"Карточка выпускника"_s);
        QCOMPARE(d.maxRow(), last);
        QCOMPARE(d.columnTexts(u"A"_s, 1, 2), (QStringList{"Карточка выпускника", "ФИО"}));
        QCOMPARE(d.columnTexts(u"B"_s, 2, 2), QStringList{"Дата выпуска"});
        QCOMPARE(d.columnTexts(u"C"_s, 2, 2), QStringList{"Специальность"});
        QCOMPARE(d.columnTexts(u"A"_s, 3, last), columnA);
        QCOMPARE(d.columnTexts(u"B"_s, 3, last), columnB);
        QCOMPARE(d.columnTexts(u"C"_s, 3, last), columnC);
        // The dump's merges are compared in text order, where A10:C10 comes before A4:C4, while
        // the table above lists them from top to bottom.
        merges.sort();
        QCOMPARE(d.merges(), merges);

        verifyBorders(d, u"A1:C%1"_s.arg(last));
        verifyCentred(d, u"A1:C%1"_s.arg(last));
        verifyHeadingRow(d, 1);
        verifyHeadingRow(d, 2);
        static const QStringList headings{"Знание языков", "Наличие сертификата", "Владение офисными технлогиями",
                                          "Прохождение практики", "Участие в олимпиаде"};
        for (int r = 3; r <= last; ++r) {
            const bool heading = headings.contains(d.text(u"A%1"_s.arg(r)));
            // Checks both directions: headings are bold, and all other rows from 3 down are not.
            QCOMPARE(d.cell(u"A%1"_s.arg(r))[u"bold"].toBool(), heading);
            if (heading)
                verifyHeadingRow(d, r);
        }
        QCOMPARE(d.row(2)[u"height"].toDouble(), 50.0);
        QVERIFY(d.row(2)[u"wrap"].toBool());
        QVERIFY(d.row(3)[u"wrap"].toBool());
        // Row 3 wraps; a long specialty name there takes two lines.
        QCOMPARE(d.row(3)[u"height"].toDouble(), columnC[0].size() > 40 ? 30.0 : 0.0);
        QVERIFY(d.column(u"B"_s)[u"wrap"].toBool());
        QVERIFY(qAbs(d.column(u"A"_s)[u"width"].toDouble() - 20) < 1);
        QVERIFY(qAbs(d.column(u"B"_s)[u"width"].toDouble() - 20) < 1);
        QVERIFY(qAbs(d.column(u"C"_s)[u"width"].toDouble() - 40) < 1);
        // Practice marks are numbers.
        for (int r = 3; r <= last; ++r)
            if (d.text(u"C%1"_s.arg(r)) == u'5')
                QCOMPARE(d.type(u"C%1"_s.arg(r)), u"int"_s);
    }

    void graduationDates_data()
    {
        QTest::addColumn<QLocale>("locale");
        // Midnight stands for "no time was given", so only the date is shown. Even five seconds
        // past midnight the time appears in full. The form of both parts comes from the locale
        // that is passed in, not from the default one.
        QTest::addColumn<QDateTime>("when");
        QTest::addColumn<QString>("text");
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        const QLocale us(QLocale::English, QLocale::UnitedStates);
        const QDate day(2007, 6, 25);
        QTest::newRow("midnight: the date alone") << ru << QDateTime(day, QTime(0, 0)) << "25.06.2007";
        QTest::newRow("the time with its seconds") << ru << QDateTime(day, QTime(14, 35, 17)) << "25.06.2007 14:35:17";
        QTest::newRow("seconds after midnight") << ru << QDateTime(day, QTime(0, 0, 5)) << "25.06.2007 00:00:05";
        QTest::newRow("12-hour locale") << us << QDateTime(day, QTime(14, 35, 17)) << "6/25/07 2:35:17 PM";
        QTest::newRow("no date") << ru << QDateTime() << "";
    }

    void graduationDates()
    {
        QFETCH(QLocale, locale);
        QFETCH(QDateTime, when);
        QFETCH(QString, text);
        QCOMPARE(graduationDateText(when, locale), text);
    }

    void cardWritesTheTimeOfDay()
    {
        TempStore s;
        seedCards(s);
        // The first name is enough to pick one graduate, since seedCards gives each of the two
        // Смирнов a different one.
        s.exec(uR"(UPDATE "Выпускник" SET "Годвыпуска" = '2006-06-27 14:35:17' WHERE "Имя" = 'Алексей')"_s);
        // A stored time of 00:00:00 must look the same on the card as a date stored without any
        // time.
        s.exec(uR"(UPDATE "Выпускник" SET "Годвыпуска" = '2009-06-30 00:00:00' WHERE "Имя" = 'Дмитрий')"_s);
        Loaded l(s.path);
        for (const auto &[key, text] : {std::pair{3, u"27.06.2006 14:35:17"_s}, std::pair{4, u"30.06.2009"_s}}) {
            const XlsxDump d = written(makeGraduateCard(*l.dm, key), u"time.xlsx"_s);
            QVERIFY2(d.ok(), qPrintable(d.error));
            QCOMPARE(d.text(u"B3"_s), text);
        }
    }

    // The card window lists every graduate by name and graduation date,
    // sorted, so namesakes are told apart; the card is the chosen one's.
    void cardWindowTellsNamesakesApart()
    {
        TempStore s;
        seedCards(s);
        // The second Смирнов has practice of his own; a third, added last,
        // bears the first one's whole name and graduated earlier.
        s.exec(uR"(INSERT INTO "Резульатапрактики" ("Выпускник", "Место", "Прошел") VALUES (4, 2, 4))"_s);
        // Inserted after the five of seedCards, so it gets key 6, which is used further down. It
        // has the same full name as graduate 3 and differs from him by date and specialty.
        s.exec(uR"(INSERT INTO "Выпускник" ("Фамилия", "Имя", "Отчество", "Специальность", "Годвыпуска")
                   VALUES ('Смирнов', 'Алексей', 'Викторович', 80110, '2001-06-20'))"_s);
        RecordingReporter reporter;
        // Set up before the program's objects are created, so that errors reported during their
        // creation are caught as well. The list of errors is checked at the end.
        ReporterScope scope(&reporter);
        createProgramObjects(s.path);
        GraduatePicker *picker = Form17->DBLookupComboBox1;
        QCOMPARE(picker->geometry(), QRect(8, 8, 145, 21));
        // Sorted by name first and by date for equal names, so the graduate of 2001 comes before
        // his namesake of 2006 although he was added last.
        QCOMPARE(picker->lines(), (QStringList{u"О'Брайен Патрик, 28.06.2005"_s, u"Петров Иван Сергеевич, 25.06.2007"_s,
                                               u"Сидоров Пётр, 26.06.2008"_s,
                                               u"Смирнов Алексей Викторович, 20.06.2001"_s,
                                               u"Смирнов Алексей Викторович, 27.06.2006"_s,
                                               u"Смирнов Дмитрий Викторович, 30.06.2009"_s}));
        // Nothing is chosen at the start; a graduate is picked only by the user.
        QCOMPARE(picker->keyValue(), QVariant());

        // The user picks the last line with the keyboard and builds its card.
        for (int i = 0; i < picker->count(); ++i)
            QTest::keyClick(picker, Qt::Key_Down);
        // From no choice, each press moves one line down, so six presses end on the sixth and last
        // line.
        QCOMPARE(picker->currentText(), u"Смирнов Дмитрий Викторович, 30.06.2009"_s);
        QCOMPARE(picker->keyValue().toLongLong(), 4);
        QTest::mouseClick(Form17->Button1, Qt::LeftButton);
        QCOMPARE(m_opener.opened.size(), 1);
        const XlsxDump d = readXlsx(m_opener.opened[0]);
        QVERIFY2(d.ok(), qPrintable(d.error));
        QCOMPARE(d.columnTexts(u"A"_s, 3, 11),
                 (QStringList{"Смирнов Д. В.", "Знание языков", "Немецкий", "Наличие сертификата", "Cisco CCNA",
                              "Владение офисными технлогиями", "Прохождение практики", "ЗАО «Информсервис»",
                              "Участие в олимпиаде"}));
        QCOMPARE(d.text(u"B3"_s), u"30.06.2009"_s);
        // Row 10 is the one practice line of this card: name in 3, language in 4 and 5,
        // certificate in 6 and 7, technology heading in 8, practice heading in 9. A different row
        // count would mean that details of a namesake got in.
        QCOMPARE(d.text(u"C10"_s), u"4"_s);
        QCOMPARE(d.maxRow(), 11);

        // The list is whole again afterwards and the choice kept; the first
        // of the two of one whole name has a card of his own.
        QCOMPARE(picker->count(), 6);
        QCOMPARE(picker->keyValue().toLongLong(), 4);
        picker->setKeyValue(6);
        QCOMPARE(picker->currentIndex(), 3);
        QTest::mouseClick(Form17->Button1, Qt::LeftButton);
        QCOMPARE(m_opener.opened.size(), 2);
        const XlsxDump earlier = readXlsx(m_opener.opened[1]);
        QCOMPARE(earlier.columnTexts(u"A"_s, 3, 4), (QStringList{"Смирнов А. В.", "Знание языков"}));
        QCOMPARE(earlier.text(u"B3"_s), u"20.06.2001"_s);
        // He has no details, so the card is his own line in row 3 and the five headings in rows 4
        // to 8.
        QCOMPARE(earlier.maxRow(), 8);
        QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join('\n')));
        // The program's objects are taken down here, while the store and the reporter they use
        // still exist; both are local and go when the function ends.
        destroyProgramObjects();
    }

    void cardFilterLiftedAfterFailure()
    {
        TempStore s;
        seedCards(s);
        Loaded l(s.path);
        auto &vbip = l.dm->ADOTablevbip;
        // Reading the practice results fails half-way through the card.
        l.dm->ADOTablerezpr.close();
        // The practice table was closed just before, so the build fails after the filter for
        // graduate 1 has been set. The filter must be lifted on this way out too, or the next
        // report would show one graduate only.
        const QString why = failureOf([&] { makeGraduateCard(*l.dm, 1); });
        // The message starts with the name of the table that could not be read, which tells it
        // apart from a failure elsewhere in the build.
        QVERIFY2(why.startsWith(u"ADOTablerezpr: "_s), qPrintable(why));
        QVERIFY(!vbip.isFiltered());
        QCOMPARE(vbip.filter(), QString());
        QCOMPARE(vbip.recordCount(), 5);
        QCOMPARE(vbip.recNo(), 0);
        // The list shows every graduate, not one surname.
        const Workbook list = makeGraduateList(*l.dm);
        // Five graduates under two heading rows make seven rows. A filter left behind would give
        // three.
        QCOMPARE(list.sheet(1).rowCount(), 7);
        QCOMPARE(list.sheet(1).cell(7, 2).isEmpty(), false);
    }

    void cardFilterQuotes()
    {
        QCOMPARE(graduateFilter(4), u"[Код] = 4"_s);
        // 2147483648 is one more than the largest 32-bit int, so the key must be handled as a
        // 64-bit number on its way into the filter text.
        QCOMPARE(graduateFilter(qlonglong(2147483648)), u"[Код] = 2147483648"_s);
        QCOMPARE(graduateFilter(QVariant()), u"[Код] = NULL"_s);
        // A null value that does have a type is valid as a QVariant but still null. It has to give
        // the same filter as no value at all, not a key of 0.
        QCOMPARE(graduateFilter(QVariant(QMetaType(QMetaType::LongLong))), u"[Код] = NULL"_s);
    }

    // ------------------------------------------------------------ saving and opening

    void fileNames_data()
    {
        QTest::addColumn<QString>("title");
        // The first copy has no number in its name; from the second on it is added in brackets
        // after the time.
        QTest::addColumn<int>("copy");
        QTest::addColumn<QString>("name");
        QTest::newRow("list") << "Список выпускников" << 1 << "Список выпускников 2026-12-15 13-05-01.xlsx";
        QTest::newRow("second copy") << "Список выпускников" << 2 << "Список выпускников 2026-12-15 13-05-01 (2).xlsx";
        // Each character that file names do not allow becomes one underscore, so "a/b:c*?" turns
        // into "a_b_c__". Without this the slash would point into another folder.
        QTest::newRow("surname with odd characters")
            << "Карточка выпускника a/b:c*?" << 1 << "Карточка выпускника a_b_c__ 2026-12-15 13-05-01.xlsx";
        QTest::newRow("trailing blank") << "Карточка выпускника " << 1 << "Карточка выпускника 2026-12-15 13-05-01.xlsx";
    }

    void fileNames()
    {
        QFETCH(QString, title);
        QFETCH(int, copy);
        QFETCH(QString, name);
        const QDateTime when(QDate(2026, 12, 15), QTime(13, 5, 1));
        QCOMPARE(workbookFileName(title, when, copy), name);
    }

    void savingNeverReplacesAFile()
    {
        Workbook book;
        book.sheet(1).setCell(1, 1, u"первая"_s);
        // Every name of the next few seconds is taken already.
        const QDateTime now = QDateTime::currentDateTime();
        QStringList taken;
        // The name depends on the second in which the file is saved, which the test cannot know in
        // advance. Taking the names of ten seconds in a row makes sure that saving meets an
        // existing file.
        for (int s = 0; s < 10; ++s) {
            const QString path = QDir(QDir::tempPath()).filePath(workbookFileName(u"Занято"_s, now.addSecs(s)));
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("old");
            taken << path;
        }
        const QString first = saveWorkbook(book, u"Занято"_s);
        const QString second = saveWorkbook(book, u"Занято"_s);
        // Two saves of the same title, even within one second, must give two files.
        QVERIFY(first != second);
        for (const QString &path : {first, second}) {
            // The number in brackets has to be there, since the plain name for that second is
            // taken. The time is matched by its shape only, because it is not known exactly.
            QVERIFY2(QFileInfo(path).fileName().contains(QRegularExpression(
                         uR"(^Занято \d{4}-\d\d-\d\d \d\d-\d\d-\d\d \(\d+\)\.xlsx$)"_s)),
                     qPrintable(path));
            QCOMPARE(QFileInfo(path).absolutePath(), QFileInfo(taken[0]).absolutePath());
            const XlsxDump d = readXlsx(path);
            QVERIFY2(d.ok(), qPrintable(d.error));
            QCOMPARE(d.text(u"A1"_s), u"первая"_s);
        }
        for (const QString &path : taken) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("old"));
        }
        // No half-written files are left behind.
        QCOMPARE(QDir(QDir::tempPath()).entryList({u"*.part"_s}, QDir::Files | QDir::Hidden).size(), 0);
    }

    void missingTempFolderIsReported_data()
    {
        QTest::addColumn<QString>("folder"); // relative to the store's folder
        QTest::newRow("no such folder") << "нет такой папки";
        // The second case uses the store's own file as the temporary "folder". The path exists but
        // cannot hold files, so a check for existence alone would not be enough.
        QTest::newRow("a file, not a folder") << "BD.sqlite";
    }

    void missingTempFolderIsReported()
    {
        QFETCH(QString, folder);
        TempStore s;
        seedList(s, {"Право"});
        Loaded l(s.path);
        const QString missing = QDir(s.dir.path()).filePath(folder);
        const QString workingFolder = QDir::currentPath();
        // Lists hidden files and folders as well, so that a part file left behind or a newly
        // created folder would show up in the comparison.
        const auto storeFolder = [&s] {
            return QDir(s.dir.path()).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot);
        };
        const QStringList before = storeFolder();
        const QByteArray tmpdir = qgetenv("TMPDIR");
        // The program runs in the store's folder, as it does when started
        // there.
        QVERIFY(QDir::setCurrent(s.dir.path()));
        qputenv("TMPDIR", QFile::encodeName(missing));
        // failureOf catches the error, so the next two lines put TMPDIR and the working folder
        // back before the first check that could end the test early. Keep the checks on the result
        // below them; otherwise one failure here would upset the tests that follow.
        const QString why = failureOf([&] { buildGraduateList(*l.dm); });
        qputenv("TMPDIR", tmpdir);
        QVERIFY(QDir::setCurrent(workingFolder));

        QVERIFY2(why.contains(u'"' + QDir::toNativeSeparators(missing) + u'"'), qPrintable(why));
        QVERIFY(m_opener.opened.isEmpty());
        // Nothing was written next to the store, nor anywhere else.
        QCOMPARE(storeFolder(), before);
        // The missing folder must not have been created on the way: either there is still nothing
        // at that path, or it is the store's file from the second row.
        QVERIFY(!QFileInfo::exists(missing) || QFileInfo(missing).isFile());
    }

    void staleParts_data()
    {
        // "%1" in a name stands for the process id of its writer.
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("writer"); // "ended", "running" or "this"
        QTest::addColumn<int>("ageSecs");    // since its last change
        QTest::addColumn<bool>("removed");
        // The ages stand well away from the limits they test. After 5 seconds a file is kept even
        // if its writer has ended, after 300 seconds it goes if the writer has ended, and after
        // two hours it goes even if the process id is in use, since the system may have given that
        // id to another program.
        const QString part = u".vypusknik-%1-aB3xZ9.xlsx.part"_s;
        QTest::newRow("writer ended minutes ago") << part << "ended" << 300 << true;
        QTest::newRow("writer ended, file just changed") << part << "ended" << 5 << false;
        QTest::newRow("writer still running") << part << "running" << 300 << false;
        QTest::newRow("writer's id running for hours") << part << "running" << 2 * 3600 << true;
        QTest::newRow("written by this process") << part << "this" << 300 << false;
        // Without a process id in the name nobody can tell whether the writer still runs, so only
        // the long limit applies: kept after five minutes, removed after two hours.
        QTest::newRow("without a process id, recent") << ".vypusknik-aB3xZ9.xlsx.part" << "ended" << 300 << false;
        QTest::newRow("without a process id, hours old") << ".vypusknik-aB3xZ9.xlsx.part" << "ended" << 2 * 3600 << true;
        // The last three names each miss the pattern in one place: no .part at the end, another
        // beginning, or something after .part. They must stay however old they are.
        QTest::newRow("a saved workbook") << ".vypusknik-%1-aB3xZ9.xlsx" << "ended" << 2 * 3600 << false;
        QTest::newRow("another program's part file") << ".other-%1-aB3xZ9.xlsx.part" << "ended" << 2 * 3600 << false;
        QTest::newRow("a longer name") << ".vypusknik-%1-aB3xZ9.xlsx.part.bak" << "ended" << 2 * 3600 << false;
    }

    void staleParts()
    {
        QFETCH(QString, name);
        QFETCH(QString, writer);
        QFETCH(int, ageSecs);
        QFETCH(bool, removed);
        QProcess process;
        qint64 pid = QCoreApplication::applicationPid();
        if (writer != u"this") {
            // A real process supplies a real id: sleeping for 60 seconds it outlasts the check,
            // and with 0 it ends at once. Waiting for its end makes sure the id is free before the
            // file is judged.
            process.start(u"/bin/sleep"_s, {writer == u"running" ? "60" : "0"});
            QVERIFY(process.waitForStarted());
            pid = process.processId();
            if (writer == u"ended")
                QVERIFY(process.waitForFinished());
        }
        QTemporaryDir folder;
        // Two of the names have no place for an id, and arg() is left out for them.
        const QString path = folder.filePath(name.contains(u"%1") ? name.arg(pid) : name);
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("PK");
        // Written out before the time is set. Data still waiting in the buffer would reach the
        // disk on closing and give the file a fresh change time.
        QVERIFY(file.flush());
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(file.setFileTime(now.addSecs(-ageSecs), QFileDevice::FileModificationTime));
        file.close();
        // A folder of a part file's name is never taken for one.
        QVERIFY(QDir(folder.path()).mkdir(u".vypusknik-1-aB3xZ9.xlsx.part"_s));

        // The same `now` is used for the file's age and for the judgement, so a slow run cannot
        // shift a file over a limit. The result is the number of files removed, and the folder
        // with the fitting name does not count.
        QCOMPARE(removeStalePartFiles(folder.path(), now), removed ? 1 : 0);
        QCOMPARE(QFileInfo::exists(path), !removed);
        QVERIFY(QFileInfo(folder.filePath(u".vypusknik-1-aB3xZ9.xlsx.part"_s)).isDir());
        if (process.state() != QProcess::NotRunning) {
            // Reached by the rows with a running writer; without it the process would still be
            // running when its QProcess object is destroyed.
            process.kill();
            process.waitForFinished();
        }
    }

    void savingRemovesStaleParts()
    {
        QProcess ended;
        ended.start(u"/bin/true"_s, {});
        QVERIFY(ended.waitForStarted());
        const qint64 endedPid = ended.processId();
        QVERIFY(ended.waitForFinished());
        const QDir tmp(QDir::tempPath());
        const QString stale = tmp.filePath(u".vypusknik-%1-Qw12Er.xlsx.part"_s.arg(endedPid));
        // Made from the program's own template, so the name carries the id of this process. Six
        // letters stand in for the part that is normally filled in at random when the file is
        // created.
        const QString own = tmp.filePath(partFileTemplate().replace(u"XXXXXX"_s, u"Ty34Ui"_s));
        for (const QString &path : {stale, own}) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Ten minutes old, past the short limit. The stale file and the own one therefore
            // differ only in whether their writer still runs.
            QVERIFY(f.setFileTime(QDateTime::currentDateTime().addSecs(-600), QFileDevice::FileModificationTime));
        }
        Workbook book;
        book.sheet(1).setCell(1, 1, u"x"_s);
        const QString saved = saveWorkbook(book, u"Уборка"_s);
        QVERIFY(QFile::exists(saved));
        QVERIFY(!QFile::exists(stale));
        QVERIFY(QFile::exists(own));
        // The temporary folder is shared by all tests, so the files made here are removed again.
        QVERIFY(QFile::remove(own));
        QVERIFY(QFile::remove(saved));
    }

    // ------------------------------------------------------------ printing

    void workbooksReadyToPrint_data()
    {
        QTest::addColumn<QString>("report");
        QTest::newRow("graduate list") << "list";
        QTest::newRow("graduate card") << "card";
    }

    void workbooksReadyToPrint()
    {
        QFETCH(QString, report);
        TempStore s;
        seedCards(s);
        Loaded l(s.path);
        const Workbook book =
            report == u"list" ? makeGraduateList(*l.dm) : makeGraduateCard(*l.dm, 1);
        const XlsxDump d = written(book, report + u"-print.xlsx"_s);
        QVERIFY2(d.ok(), qPrintable(d.error));
        const QJsonObject print = d.root[u"print"].toObject();
        QCOMPARE(print[u"paper"].toInt(), 9); // A4
        QVERIFY(print[u"fit_to_page"].toBool());
        QCOMPARE(print[u"fit_width"].toInt(), 1);
        // The default of -1 keeps a missing value apart from a real 0. Only the 0 says that the
        // height is free while the width is fitted to one page.
        QCOMPARE(print[u"fit_height"].toInt(-1), 0); // as many pages tall as needed
        // Rows 1 and 2, the title and the column headings, are repeated at the top of each printed
        // page.
        QCOMPARE(print[u"title_rows"].toString(), u"$1:$2"_s);
        const QJsonObject footer = print[u"footer"].toObject();
        // The parts are joined because the test does not care where in the footer a code stands.
        // &A prints the sheet's name and &P the page number.
        const QString footerText = footer[u"left"].toString() + footer[u"center"].toString() + footer[u"right"].toString();
        QVERIFY2(footerText.contains(u"&A"_s) && footerText.contains(u"&P"_s),
                 qPrintable(footerText));
    }

    void pageSetupIsKeptOrRefused()
    {
        Workbook book;
        Sheet &sheet = book.sheet(1);
        sheet.setCell(1, 1, u"x"_s);
        // A sheet without a setup of its own prints the reader's default way.
        const XlsxDump plain = written(book, u"plain-print.xlsx"_s);
        QVERIFY2(plain.ok(), qPrintable(plain.error));
        const QJsonObject print = plain.root[u"print"].toObject();
        QVERIFY(print[u"paper"].isNull());
        QVERIFY(!print[u"fit_to_page"].toBool());
        QVERIFY(print[u"title_rows"].isNull());
        QVERIFY(print[u"footer"].toObject()[u"left"].isNull());

        PageSetup good;
        // A single title row is a valid choice, so first and last may be equal. This setup is also
        // the one that must still be in place after all the refusals.
        good.titleFirstRow = good.titleLastRow = 3;
        sheet.setPageSetup(good);
        // Each refusal starts from a fresh default setup with one thing spoilt, so the reason for
        // it can only be that one change.
        const auto refused = [&sheet](const std::function<void(PageSetup &)> &spoil) {
            PageSetup bad;
            spoil(bad);
            return !failureOf([&] { sheet.setPageSetup(bad); }).isEmpty();
        };
        QVERIFY(refused([](PageSetup &p) { p.fitToPagesWide = -1; }));
        QVERIFY(refused([](PageSetup &p) { p.fitToPagesTall = 40000; }));
        QVERIFY(refused([](PageSetup &p) { p.titleFirstRow = 3, p.titleLastRow = 2; }));
        // Only the last title row is given and the first stays at its default. Title rows have to
        // be set as a pair.
        QVERIFY(refused([](PageSetup &p) { p.titleLastRow = 2; }));
        QVERIFY(refused([](PageSetup &p) { p.titleFirstRow = 1, p.titleLastRow = kMaxRows + 1; }));
        // One character more than the 255 that a footer may have.
        QVERIFY(refused([](PageSetup &p) { p.footer = QString(256, u'x'); }));
        QVERIFY(sheet.pageSetup() == good);
    }

    void buildingOpensTheSavedList()
    {
        TempStore s;
        seedList(s, {"Право", "Экономика", "Право"});
        Loaded l(s.path);
        buildGraduateList(*l.dm);
        QCOMPARE(m_opener.opened.size(), 1);
        const QString path = m_opener.opened[0];
        // The title is followed by the time of saving; "20" is the beginning of the year and does
        // not tie the test to a date.
        QVERIFY2(QFileInfo(path).fileName().startsWith(u"Список выпускников 20"_s), qPrintable(path));
        QVERIFY(QFileInfo(path).fileName().endsWith(u".xlsx"_s));
        QCOMPARE(QDir(QFileInfo(path).absolutePath()).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
        const XlsxDump d = readXlsx(path);
        QVERIFY2(d.ok(), qPrintable(d.error));
        // Two graduates of Право come first and share one merged cell, so its second row reads as
        // empty.
        QCOMPARE(d.columnTexts(u"A"_s, 3, 5), (QStringList{"Право", "", "Экономика"}));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void unopenableWorkbookIsReportedWithItsFile()
    {
        TempStore s;
        seedCards(s);
        Loaded l(s.path);
        // The workbook is built and saved as usual, and only the last step, showing it, fails. The
        // message must then tell the user where the file is.
        m_opener.succeed = false;
        const QString why = failureOf([&] { buildGraduateCard(*l.dm, 4); });
        QCOMPARE(m_opener.opened.size(), 1);
        const QString path = m_opener.opened[0];
        QVERIFY2(why.contains(QDir::toNativeSeparators(path)) && why.contains(u".xlsx"_s), qPrintable(why));
        // The title of a card includes the short name of its graduate, so saved cards can be told
        // apart by file name.
        QVERIFY2(QFileInfo(path).fileName().startsWith(u"Карточка выпускника Смирнов Д. В. 20"_s), qPrintable(path));
        // The file stays on the disk after the failure, complete and readable, so that the user
        // can open it by hand.
        QVERIFY(QFile::exists(path));
        QCOMPARE(readXlsx(path).text(u"A3"_s), u"Смирнов Д. В."_s);
        QVERIFY(!l.dm->ADOTablevbip.isFiltered());
        QCOMPARE(l.dm->ADOTablevbip.filter(), QString());
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    // ------------------------------------------------------------ busy cursor and progress

    void busyCursorAndProgressDialog()
    {
        // Turns null by itself when the dialog is deleted. After the block this proves that the
        // dialog is gone and not just hidden, without touching freed memory.
        QPointer<QProgressDialog> shown;
        {
            // The second argument is how long a build may take before the dialog appears. With 0
            // it is due at once, yet it is created only when progress is reported, so there is
            // none right after the constructor.
            BusyProgress progress(u"Список выпускников"_s, std::chrono::milliseconds(0));
            QVERIFY(QApplication::overrideCursor());
            QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
            QVERIFY(!progress.dialog());
            progress.beginStage(u"Чтение…"_s, 10);
            for (int i = 1; i <= 10; ++i)
                progress.advance(i);
            shown = progress.dialog();
            QVERIFY(shown);
            QVERIFY(shown->isVisible());
            QCOMPARE(shown->windowTitle(), u"Список выпускников"_s);
            QCOMPARE(shown->labelText(), u"Чтение…"_s);
            QCOMPARE(shown->value(), shown->maximum());
        }
        QVERIFY(!shown);
        // The wait cursor is set in the constructor and taken back when the object ends. Overrides
        // are stacked in Qt, so one that was not taken back would leave the whole program with the
        // busy cursor.
        QCOMPARE(QApplication::overrideCursor(), nullptr);
    }

    void shortBuildShowsNoDialog()
    {
        // The delay of one hour cannot run out during the test, so however many steps are reported
        // no dialog may appear. The wait cursor is there from the start all the same.
        BusyProgress progress(u"Список выпускников"_s, std::chrono::hours(1));
        progress.beginStage(u"Чтение…"_s, 100000);
        for (int i = 1; i <= 100000; ++i)
            progress.advance(i);
        QVERIFY(!progress.dialog());
        QCOMPARE(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }

    void cursorComesBackAfterAFailure()
    {
        TempStore s;
        seedCards(s);
        Loaded l(s.path);
        // Closing the table makes the build fail as soon as it reads the graduates. The cursor
        // must be restored on this path too, and no file may have been handed to the opener.
        l.dm->ADOTablevbip.close();
        const QString why = failureOf([&] { buildGraduateList(*l.dm); });
        QVERIFY2(why.startsWith(u"ADOTablevbip: "_s), qPrintable(why));
        QCOMPARE(QApplication::overrideCursor(), nullptr);
        QVERIFY(m_opener.opened.isEmpty());
    }
};

// Creates a QApplication, which the windows, dialogs and cursors tested here need, and runs the
// slots of the class. The .moc file below is needed because the class with Q_OBJECT is defined in
// a .cpp file and not in a header.
QTEST_MAIN(TestWorkbooks)
#include "test_workbooks.moc"
