// A full disk under the store file: a post, an insert or a delete is told in
// the program's Russian sentence first (SQLite's words after it), the record
// stays as the user left it, nothing reaches the file, and once there is
// room again the same post goes through. The disk is a real one, a small
// tmpfs mounted for the test where mounting is allowed. The words for
// SQLite's failures are checked on their own too, case by case.
#include "data/datamodule.h"
#include "db/sqlite/sqlite_error_text.h"
#include "small_disk.h"
#include "store_fixture.h"

#include <sqlite3.h>

#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace Qt::StringLiterals;

// Runs two data-driven tests, each fed by the slot of the same name ending in _data. One passes
// fixed SQLite codes to errorText and compares whole strings, touching no disk. The other opens
// the data module on a demo store, fills the disk and runs one change twice, before and after the
// space is freed. Between the two runs it compares the dataset's own state with rows read through
// a second connection, so what the user sees and what the file holds are checked separately.
class TestStoreFullDisk : public QObject {
    Q_OBJECT

private slots:
    void sqliteFailuresInWords_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("told");
        const QString path = u"/дом/BD.sqlite"_s;
        QTest::newRow("full disk") << SQLITE_FULL << u"database or disk is full"_s << path
                                   << u"Не удалось записать в файл базы данных \"/дом/BD.sqlite\": на диске нет места. "
                                      u"(database or disk is full)"_s;
        // With an empty path the quoted name and the space before it drop out, and the colon
        // follows the words directly.
        QTest::newRow("full disk, the file not named") << SQLITE_FULL << u"database or disk is full"_s << QString()
            << u"Не удалось записать в файл базы данных: на диске нет места. (database or disk is full)"_s;
        // The write and read codes are extended ones: 778 and 266 share the low byte 10, which is
        // SQLITE_IOERR, and both expect the same sentence.
        QTest::newRow("write error") << SQLITE_IOERR_WRITE << u"disk I/O error"_s << path
                                     << u"Не удалось прочитать или записать файл базы данных \"/дом/BD.sqlite\": "
                                        u"ошибка ввода-вывода. (disk I/O error)"_s;
        QTest::newRow("read error") << SQLITE_IOERR_READ << u"disk I/O error"_s << path
                                    << u"Не удалось прочитать или записать файл базы данных \"/дом/BD.sqlite\": "
                                       u"ошибка ввода-вывода. (disk I/O error)"_s;
        // The path is given here too, yet the expected text equals the input words: neither a
        // sentence nor a file name may be added.
        QTest::newRow("a refused row keeps SQLite's words")
            << SQLITE_CONSTRAINT_UNIQUE << u"UNIQUE constraint failed: Город.Код"_s << path
            << u"UNIQUE constraint failed: Город.Код"_s;
        QTest::newRow("a locked store keeps SQLite's words")
            << SQLITE_BUSY << u"database is locked"_s << path << u"database is locked"_s;
    }

    void sqliteFailuresInWords()
    {
        QFETCH(int, code);
        QFETCH(QString, words);
        QFETCH(QString, path);
        QFETCH(QString, told);
        QCOMPARE(db::sqlite::errorText(code, words, path), told);
    }

    void fullDiskIsToldAndLosesNothing_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("an edited graduate posted") << u"edit"_s;
        QTest::newRow("a new graduate posted") << u"insert"_s;
        QTest::newRow("a graduate deleted") << u"delete"_s;
    }

    void fullDiskIsToldAndLosesNothing()
    {
        QFETCH(QString, change);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        // Declared after dir and before dm, so on leaving the test the data module is destroyed
        // first, then the disk, then the folder holding it.
        SmallDisk disk(dir.filePath(u"disk"_s), "2m");
        if (!disk.mounted())
            QSKIP(qPrintable(u"a small file system cannot be mounted here (%1): the words are checked above"_s.arg(
                disk.whyNot())));
        const QString path = dir.filePath(u"disk/BD.sqlite"_s);
        store::createDemo(path);

        QStringList reports;
        auto dm = std::make_unique<TDataModule1>([&](const QString &m) { reports << m; }, path);
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'\n')));
        db::Dataset &graduates = dm->ADOTablevbip;
        db::Field *surname = graduates.fieldByName(u"Фамилия"_s);
        const int before = graduates.recordCount();
        // With a second graduate present, the later check of the current key can tell a cursor
        // that stayed from one that moved on.
        QVERIFY(before > 1);
        graduates.first();
        const QVariant firstKey = graduates.currentRecordKey();
        const QString firstSurname = surname->value().toString();
        // The graduates in the file, as "key surname".
        const auto storedSurnames = [&path] {
            // A fresh connection on each call reads what the file holds, not the values waiting in
            // the dataset's edit buffer.
            db::Connection reader(u"reader"_s, path);
            reader.open();
            auto stmt =
                reader.store()->prepare(u"SELECT \"Код\", \"Фамилия\" FROM \"Выпускник\" ORDER BY \"Код\""_s);
            stmt->execute();
            QStringList rows;
            while (stmt->next())
                rows << stmt->value(0).toString() + u' ' + stmt->value(1).toString();
            return rows;
        };
        const QStringList storedBefore = storedSurnames();

        // The demo store, the data module's opening and the first reading all come before this,
        // while there is still room.
        disk.fill();
        // Holds only the final step, because it runs twice: edit() or append() and the field
        // values stay outside, so the second run must post the record left pending by the first.
        std::function<void()> write;
        if (change == u"edit"_s) {
            graduates.edit();
            surname->setValue(u"Полнодисков"_s);
            write = [&] { graduates.post(); };
        } else if (change == u"insert"_s) {
            graduates.append();
            surname->setValue(u"Полнодисков"_s);
            graduates.fieldByName(u"Имя"_s)->setValue(u"Иван"_s);
            write = [&] { graduates.post(); };
        } else {
            write = [&] { graduates.remove(); };
        }
        // The dataset's name comes first, then the sentence with the store's path, then SQLite's
        // words in brackets.
        QCOMPARE(storeFailureOf(write),
                 u"ADOTablevbip: Не удалось записать в файл базы данных \"%1\": на диске нет места. "
                 u"(database or disk is full)"_s.arg(path));
        // Nothing lost: the record stays as the user left it, the store as
        // it was.
        if (change == u"delete"_s) {
            // A delete has no pending values to keep; instead the graduate must still be counted
            // and still be the current one.
            QCOMPARE(graduates.state(), db::DatasetState::Browse);
            QCOMPARE(graduates.recordCount(), before);
            QCOMPARE(graduates.currentRecordKey(), firstKey);
        } else {
            QCOMPARE(graduates.state(), change == u"edit"_s ? db::DatasetState::Edit : db::DatasetState::Insert);
            QCOMPARE(surname->value().toString(), u"Полнодисков"_s);
        }
        // Space is freed before the file is read again, so the reader itself never works on a full
        // disk.
        disk.free();
        QCOMPARE(storedSurnames(), storedBefore);

        // With room again the same action goes through.
        QCOMPARE(storeFailureOf(write), QString());
        QCOMPARE(graduates.state(), db::DatasetState::Browse);
        const QStringList after = storedSurnames();
        QStringList expected = storedBefore;
        // Built in the same "key surname" form as the stored rows. For key 7, an edit turns "7
        // Old" into "7 Полнодисков" and a delete drops "7 Old". The check below keeps indexOf from
        // giving -1 to replace. An inserted row is expected last, which relies on its key being
        // the highest, as rows are ordered by key.
        const QString first = firstKey.toString() + u' ' + firstSurname;
        QVERIFY(expected.contains(first));
        if (change == u"edit"_s)
            expected.replace(expected.indexOf(first), firstKey.toString() + u" Полнодисков"_s);
        else if (change == u"insert"_s)
            expected << graduates.currentRecordKey().toString() + u" Полнодисков"_s;
        else
            expected.removeOne(first);
        QCOMPARE(after, expected);
        // The failed write was told to its caller alone: the data module's message handler must
        // have received nothing.
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'\n')));
    }
};

// The class is declared in a .cpp file, so its moc output has to be included here, after the
// class.
QTEST_MAIN(TestStoreFullDisk)
#include "test_store_full_disk.moc"
