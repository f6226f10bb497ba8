// Copying stores (every row, keys, counters, refusing a target that is not
// empty, nothing left behind on failure) and the store tool's commands, on
// files.

#include "store_making/store_copy.h"
#include "store_making/store_maker.h"
#include "store_making/store_tables.h"
#include "store_rows.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// The names in the order of kStoreTables, which is also the order in which the copy is expected to
// report its tables.
QStringList tableNames()
{
    QStringList names;
    for (const store::StoreTable &table : store::kStoreTables)
        names << QString::fromUtf16(table.name);
    return names;
}

// Tests take this list before and after a call that must fail; equal lists mean that no file or
// folder was added or removed.
QStringList folderEntries(const QString &path)
{
    return QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
}

// A file that cannot be opened gives an empty array, the same as an empty file does.
QByteArray fileBytes(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Runs the store tool; returns its exit code and what it printed.
struct ToolRun {
    // Stays -1 when the tool did not finish, which matches none of the codes 0, 1 and 2 that the
    // tests expect.
    int exitCode = -1;
    QString out;
    QString err;
};

// Waits up to two minutes. A tool that cannot start or does not end in time gives the default
// ToolRun with empty texts, so the caller's check of the exit code fails.
ToolRun runTool(const QStringList &args)
{
    QProcess process;
    process.start(QString::fromUtf8(VYP_STORE_TOOL), args);
    ToolRun run;
    if (!process.waitForFinished(120000))
        return run;
    run.exitCode = process.exitCode();
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

} // namespace

// The tests share one temporary folder, which goes away with the object. Since earlier tests leave
// their stores in it, a test for leftovers compares the folder's listing before and after instead
// of expecting an empty folder.
class TestStoreCopy : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    int m_counter = 0;

    // Only makes up a name and creates no file, because the makers and the copy refuse a path that
    // exists. The counter goes up first, so the names begin with store_1.sqlite.
    QString freshPath() { return m_dir.filePath(u"store_%1.sqlite"_s.arg(++m_counter)); }

    // A demo store with a deleted graduate (keys with a gap and a counter
    // past the highest key) and a graduate with empty fields.
    QString editedDemo()
    {
        const QString path = freshPath();
        store::createDemo(path);
        const auto s = openStore(path);
        // The demo's 40 graduates have the keys 1 to 40. Deleting 7 leaves a gap, and deleting 40
        // leaves the counter above the highest key, so the graduate inserted next gets 41 and not
        // 40 again.
        s->exec(uR"(DELETE FROM "Выпускник" WHERE "Код" IN (7, 40))"_s);
        s->exec(uR"(INSERT INTO "Выпускник" ("Фамилия", "Имя") VALUES (?, ?))"_s, {u"Ёлкина"_s, u"Дарья"_s});
        s->close();
        return path;
    }

private slots:
    void initTestCase() { QVERIFY(m_dir.isValid()); }

    // Checks the copy from three sides: the tables told to the callback, the counts returned, and
    // the rows read back from both stores.
    void copiesEveryRowWithItsKey()
    {
        const QString source = editedDemo();
        const QString target = freshPath();
        QStringList told;
        const QList<store::TableCount> counts =
            store::copyInto(source, target, [&told](const store::TableCount &c) { told << c.table; });
        // The callback hears of each table once, in the order of kStoreTables.
        QCOMPARE(told, tableNames());

        const auto from = openStore(source);
        const auto to = openStore(target);
        QCOMPARE(counts.size(), qsizetype(store::kStoreTables.size()));
        for (const store::TableCount &count : counts) {
            const QStringList rows = storeRows(*from, count.table);
            // The count is held against the source's rows, so a copy that lost rows and counted
            // only what it wrote would fail here too.
            QCOMPARE(count.rows, rows.size());
            QCOMPARE(storeRows(*to, count.table), rows);
        }
        // The source has 39 graduates, so a copy that numbered rows afresh would not have a key
        // 41. Finding the surname there shows that keys are carried over.
        QCOMPARE(storeValue(*to, uR"(SELECT "Фамилия" FROM "Выпускник" WHERE "Код" = 41)"_s).toString(), u"Ёлкина"_s);
        // A field never filled in has to arrive as NULL, not as 0 or an empty text.
        QVERIFY(storeValue(*to, uR"(SELECT "Специальность" FROM "Выпускник" WHERE "Код" = 41)"_s).isNull());
        QCOMPARE(storeValue(*to, uR"(SELECT count(*) FROM "Выпускник" WHERE "Код" IN (7, 40))"_s).toInt(), 0);

        // A new row continues after the highest key copied.
        to->exec(uR"(INSERT INTO "Выпускник" ("Фамилия") VALUES (?))"_s, {u"Новый"_s});
        // The highest key copied is 41. A counter left at its start, or set from the number of
        // rows (39), would not give 42.
        QCOMPARE(to->lastInsertedKey(), 42);
        to->exec(uR"(INSERT INTO "Участиеволимп" ("Выпускник") VALUES (41))"_s);
        // The expected key comes from the source, which the inserts above do not touch, so its
        // highest key is still the highest one copied.
        QCOMPARE(to->lastInsertedKey(), storeValue(*from, uR"(SELECT max("Код") FROM "Участиеволимп")"_s).toLongLong() + 1);
    }

    void copyOfCopyIsTheSame()
    {
        // file -> file -> file: nothing drifts (dates, flags, reals, text).
        const QString first = freshPath();
        const QString second = freshPath();
        const QString third = freshPath();
        // 300 graduates, and 400 rows in each of the detail tables.
        store::createGenerated(first, 300, 400);
        store::copyInto(first, second);
        store::copyInto(second, third);
        const auto a = openStore(first);
        const auto c = openStore(third);
        // Compares the two ends of the chain directly, so a change made by either copy shows up.
        for (const QString &table : tableNames())
            QCOMPARE(storeRows(*c, table), storeRows(*a, table));
    }

    void refusesExistingTarget()
    {
        const QString source = editedDemo();
        // A store, even an empty one, and a file that is no store at all.
        const QString empty = freshPath();
        // Has the tables but no graduates, so a check for data alone would not be enough to refuse
        // it.
        store::createEmpty(empty);
        const QString other = freshPath();
        QFile file(other);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a store\n");
        // Closing writes out the buffered text; otherwise the bytes read below as the state before
        // the copy could be incomplete.
        file.close();
        for (const QString &target : {empty, other}) {
            const QByteArray before = fileBytes(target);
            QVERIFY_THROWS_EXCEPTION(std::runtime_error, store::copyInto(source, target));
            // An exception alone would not show that the target was left as it was, so its bytes
            // are compared as well.
            QCOMPARE(fileBytes(target), before);
        }
    }

    // spoil is a script run on a good source store, and cause is text that the copy's error
    // message must contain.
    void failureLeavesNothingBehind_data()
    {
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QString>("cause");
        // Foreign keys are switched off first, or SQLite could refuse the insert itself. Graduate
        // 999 cannot exist, as the highest key in the edited demo is 41.
        QTest::newRow("a detail row of no graduate")
            << uR"(PRAGMA foreign_keys = OFF; INSERT INTO "Владениеязыком" ("Код", "Выпскник", "Язык") VALUES (500, 999, 1))"_s
            << u"Таблица «Владениеязыком», строка с кодом 500: в столбце «Выпскник» код 999, а строки с таким кодом "
               u"в таблице «Выпускник» нет"_s;
        QTest::newRow("a table missing") << uR"(DROP TABLE "Участиеволимп")"_s << u"Участиеволимп"_s;
    }
    void failureLeavesNothingBehind()
    {
        QFETCH(QString, spoil);
        QFETCH(QString, cause);
        const QString source = editedDemo();
        {
            // The block ends the connection's life before the copy opens the same file.
            const auto s = openStore(source);
            s->execScript(spoil);
            s->close();
        }
        // Taken once the source is in place, so that only what the copy adds or removes can make a
        // difference.
        const QStringList before = folderEntries(m_dir.path());
        const QString target = m_dir.filePath(u"never.sqlite"_s);
        // A plain try block instead of QVERIFY_THROWS_EXCEPTION, because the message has to be
        // read too.
        try {
            store::copyInto(source, target);
            QFAIL("the copy went through");
        } catch (const std::runtime_error &e) {
            const QString message = QString::fromUtf8(e.what());
            // The message has to name both the target that was not made and the reason in the
            // source.
            QVERIFY2(message.contains(u"never.sqlite"_s) && message.contains(cause), qPrintable(message));
        }
        // Covers the target itself and also any temporary or journal file the copy may have used
        // beside it.
        QCOMPARE(folderEntries(m_dir.path()), before);
    }

    // A damaged file can read back changed rows without an error: here a
    // page of the graduates lists one row twice and loses another. The copy
    // refuses it after SQLite's quick check and makes nothing.
    void refusesDamagedSource()
    {
        const QString source = freshPath();
        store::createGenerated(source, 300, 300);
        int page = 0;
        {
            const auto s = openStore(source);
            // SQLite keeps here the number of the page at the top of the table's tree. Pages count
            // from 1, so page 3 of a file with 4096-byte pages starts at byte 8192.
            page = int(storeValue(*s, uR"(SELECT rootpage FROM sqlite_schema WHERE name = 'Выпускник')"_s).toLongLong());
        }
        QByteArray bytes = fileBytes(source);
        // The file header holds the page size in bytes 16 and 17, high byte first: 0x10 and 0x00
        // give 4096.
        const int pageSize = (quint8(bytes[16]) << 8) | quint8(bytes[17]);
        // Down the leftmost children to a leaf: interior pages (5) name
        // their first child in their first cell.
        qsizetype at = qsizetype(page - 1) * pageSize;
        while (bytes[at] == 5) {
            // An interior page has a header of 12 bytes, so its first cell pointer stands at 12
            // and 13. It counts from the start of the page.
            const int cell = (quint8(bytes[at + 12]) << 8) | quint8(bytes[at + 13]);
            const qsizetype child = qsizetype(at - (at % pageSize) + cell);
            // The cell begins with the child's page number in four bytes, high byte first. The
            // quint8 casts keep bytes above 127 from turning negative.
            page = (quint8(bytes[child]) << 24) | (quint8(bytes[child + 1]) << 16) | (quint8(bytes[child + 2]) << 8)
                   | quint8(bytes[child + 3]);
            at = qsizetype(page - 1) * pageSize;
        }
        // The patch below counts on a leaf's layout: a header of 8 bytes, then two-byte cell
        // pointers, the first at 8 and 9 and the second at 10 and 11. On another kind of page it
        // would damage something else.
        QCOMPARE(int(bytes[at]), 13); // a leaf of the table
        // The second cell pointer made the first: row 1 twice, row 2 gone.
        bytes[at + 10] = bytes[at + 8];
        bytes[at + 11] = bytes[at + 9];
        QFile damaged(source);
        // WriteOnly empties the file first, so all of it is written back, with the same length and
        // two bytes changed.
        QVERIFY(damaged.open(QIODevice::WriteOnly));
        damaged.write(bytes);
        damaged.close();

        const QStringList before = folderEntries(m_dir.path());
        const QString target = m_dir.filePath(u"from-damaged.sqlite"_s);
        try {
            store::copyInto(source, target);
            QFAIL("the copy went through");
        } catch (const std::runtime_error &e) {
            const QString message = QString::fromUtf8(e.what());
            // The message must say that the file is damaged and name the check that found it, so a
            // failure for another reason does not pass.
            QVERIFY2(message.contains(u"повреждён"_s) && message.contains(u"quick_check"_s), qPrintable(message));
        }
        QCOMPARE(folderEntries(m_dir.path()), before);
    }

    // The store tool's copy of a source whose tables are not the schema's,
    // or whose rows refer to rows that are not there: refused in Russian,
    // naming the table and column (and the row), and nothing is made.
    void toolRefusesASourceUnlikeTheSchema_data()
    {
        // spoil is the script that makes the source unfit; said lists the pieces of text that must
        // all appear in the tool's error output.
        QTest::addColumn<QString>("spoil");
        QTest::addColumn<QStringList>("said");
        QTest::newRow("graduates without the graduation date")
            << uR"(ALTER TABLE "Выпускник" DROP COLUMN "Годвыпуска")"_s
            << QStringList{u"В таблице «Выпускник» хранилища"_s, u"нет столбца «Годвыпуска»"_s};
        QTest::newRow("graduates without the surname")
            << uR"(ALTER TABLE "Выпускник" DROP COLUMN "Фамилия")"_s
            << QStringList{u"В таблице «Выпускник» хранилища"_s, u"нет столбца «Фамилия»"_s};
        // The new column is given values, so a copy that skipped it would lose data without a
        // word.
        QTest::newRow("an extra column")
            << uR"(ALTER TABLE "Язык" ADD COLUMN "Примечание" TEXT; UPDATE "Язык" SET "Примечание" = 'важно')"_s
            << QStringList{u"В таблице «Язык» хранилища"_s, u"есть столбец «Примечание», которого нет в схеме программы"_s};
        // Two rows dangle, 901 pointing at 777 and 902 at 778. The message has to name the first
        // and give the number of such rows in the table, 2.
        QTest::newRow("a dangling key")
            << uR"(PRAGMA foreign_keys = OFF;
                   INSERT INTO "Резульатапрактики" ("Код", "Выпускник", "Место", "Прошел") VALUES (901, 777, 1, 5);
                   INSERT INTO "Резульатапрактики" ("Код", "Выпускник", "Место", "Прошел") VALUES (902, 778, 1, 4))"_s
            << QStringList{u"Таблица «Резульатапрактики», строка с кодом 901: в столбце «Выпускник» код 777, а строки "
                           u"с таким кодом в таблице «Выпускник» нет (таких строк в таблице «Резульатапрактики»: 2)"_s};
    }
    void toolRefusesASourceUnlikeTheSchema()
    {
        QFETCH(QString, spoil);
        QFETCH(QStringList, said);
        const QString source = editedDemo();
        {
            const auto s = openStore(source);
            s->execScript(spoil);
            s->close();
        }
        const QStringList before = folderEntries(m_dir.path());
        const QString target = m_dir.filePath(u"Копия.sqlite"_s);
        const ToolRun run = runTool({u"copy"_s, source, target});
        // 1 stands for a refused job; a wrong command line gives 2, as toolCommands checks.
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.out, QString());
        for (const QString &text : said)
            QVERIFY2(run.err.contains(text), qPrintable(run.err));
        // SQLite's own wording about a failed constraint must not reach the user in place of the
        // Russian explanation.
        QVERIFY2(!run.err.contains(u"constraint"_s, Qt::CaseInsensitive), qPrintable(run.err));
        QCOMPARE(folderEntries(m_dir.path()), before);
    }

    // The references the copy checks are the schema's own.
    void referencesAreTheSchemas()
    {
        const QString path = freshPath();
        store::createEmpty(path);
        const auto s = openStore(path);
        QStringList inSchema;
        for (const store::StoreTable &table : store::kStoreTables) {
            const QString name = QString::fromUtf16(table.name);
            // The result's columns are the parent table (0), the child's column (1) and the
            // parent's column (2). A line then reads like "Выпускник.Специальность ->
            // Специальность.Код".
            const std::unique_ptr<db::Statement> list =
                s->prepare(u"SELECT \"table\", \"from\", \"to\" FROM pragma_foreign_key_list(?)"_s);
            list->bind(0, name);
            list->execute();
            while (list->next())
                inSchema << name + u'.' + list->value(1).toString() + u" -> "_s + list->value(0).toString() + u'.'
                        + list->value(2).toString();
        }
        QStringList declared;
        // A declared reference names no parent column, so the code adds "Код". A foreign key of
        // the schema that pointed at another column would therefore show up as a difference.
        for (const store::StoreReference &r : store::kStoreReferences)
            declared << QString::fromUtf16(r.table) + u'.' + QString::fromUtf16(r.column) + u" -> "_s
                    + QString::fromUtf16(r.parent) + u".Код"_s;
        // Only the set of references matters, not the order in which either side lists them, so
        // both are sorted.
        inSchema.sort();
        declared.sort();
        QCOMPARE(declared, inSchema);
    }

    // SQLite can create a file merely by opening its path, so the listing also catches a source
    // that came into being by being looked for.
    void missingSourceMakesNothing()
    {
        const QStringList before = folderEntries(m_dir.path());
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
                                 store::copyInto(m_dir.filePath(u"no such.sqlite"_s), m_dir.filePath(u"new.sqlite"_s)));
        QCOMPARE(folderEntries(m_dir.path()), before);
    }

    void toolCommands()
    {
        const QString demo = m_dir.filePath(u"Демо.sqlite"_s);
        ToolRun run = runTool({u"create"_s, u"--demo"_s, demo});
        QCOMPARE(run.exitCode, 0);
        QVERIFY(run.out.contains(u"Демо.sqlite"_s));
        // The path is taken by now, so creating again is refused with 1, even without --demo.
        QCOMPARE(runTool({u"create"_s, demo}).exitCode, 1);

        // toolRefusesASourceUnlikeTheSchema uses this name too; it is free here because those
        // copies must leave nothing.
        const QString copy = m_dir.filePath(u"Копия.sqlite"_s);
        run = runTool({u"copy"_s, demo, copy});
        QCOMPARE(run.exitCode, 0);
        // One line per table with its count, then the total.
        const QStringList lines = run.out.split(u'\n', Qt::SkipEmptyParts);
        // The extra line is the total.
        QCOMPARE(lines.size(), qsizetype(store::kStoreTables.size()) + 1);
        // Lines follow kStoreTables, where the graduates are the eleventh table. simplified()
        // folds the padding between name and count into one space.
        QCOMPARE(lines[10].simplified(), u"Выпускник 40"_s);
        QVERIFY2(lines.last().startsWith(u"Скопировано строк: 320,"_s), qPrintable(lines.last()));
        QCOMPARE(runTool({u"copy"_s, demo, copy}).exitCode, 1);
        QCOMPARE(runTool({u"copy"_s, m_dir.filePath(u"нет.sqlite"_s), m_dir.filePath(u"x.sqlite"_s)}).exitCode, 1);
        QVERIFY(!QFileInfo::exists(m_dir.filePath(u"x.sqlite"_s)));

        // In turn: no command, an unknown one, a missing target, an unknown option, one path too
        // many, no path to create, and a count that is not a number.
        const QList<QStringList> bad = {{}, {u"move"_s}, {u"copy"_s, demo}, {u"copy"_s, u"--all"_s, demo, copy},
                                        {u"copy"_s, demo, copy, copy}, {u"create"_s}, {u"create"_s, u"--graduates"_s, u"x"_s, copy}};
        for (const QStringList &args : bad) {
            run = runTool(args);
            // A wrong command line gives exit code 2 and the usage text among the errors.
            QVERIFY2(run.exitCode == 2 && run.err.contains(u"Использование:"_s), qPrintable(args.join(u' ')));
        }
        run = runTool({u"--help"_s});
        QVERIFY(run.exitCode == 0 && run.out.contains(u"vypusknik-store copy SOURCE TARGET"_s));
        // Every command's explanation, and its continuation lines, start in
        // one column.
        QSet<qsizetype> columns;
        for (const QString &line : run.out.split(u'\n')) {
            if (line.startsWith(u"  vypusknik-store "_s)) {
                // Three spaces in a row mark the end of the command. A line without them has no
                // explanation of its own and adds no column.
                const qsizetype gap = line.indexOf(u"   "_s);
                if (gap >= 0)
                    columns.insert(line.indexOf(QRegularExpression(u"\\S"_s), gap));
            } else if (line.startsWith(u"      "_s)) {
                columns.insert(line.indexOf(QRegularExpression(u"\\S"_s)));
            }
        }
        // The set keeps each starting column once, so one entry means that all agree. It also
        // fails when no explanation was found at all.
        QCOMPARE(columns.size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestStoreCopy)
#include "test_store_copy.moc"
