// The store file under the running program: replaced or removed (a later
// post is refused and nothing reaches the file now under the name, nor its
// next start), copied over in place (reading it again is refused too), and
// held locked by another program at start-up (the data
// module's datasets do not each wait for the lock).
#include "data/datamodule.h"
#include "store_fixture.h"

#include <sqlite3.h>

#include <QFile>
#include <QTest>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

QByteArray contents(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A second store file with rows of its own, fully checkpointed.
void makeReplacement(const QString &path)
{
    store::createEmpty(path);
    db::Connection c(u"other"_s, path);
    c.open();
    c.exec(u"INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\") VALUES ('Замена', 'Первая'), ('Замена', 'Вторая')"_s);
    c.exec(u"PRAGMA wal_checkpoint(TRUNCATE)"_s);
}

} // namespace

class TestStoreFile : public QObject {
    Q_OBJECT

private slots:
    void replacedOrRemovedStoreTakesNoWrite_data()
    {
        QTest::addColumn<bool>("removeFirst");
        QTest::newRow("moved over") << false;
        QTest::newRow("removed, then a copy restored") << true;
    }

    void replacedOrRemovedStoreTakesNoWrite()
    {
        QFETCH(bool, removeFirst);
        TempStore s;
        s.exec(u"INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\") VALUES ('Прежний', 'Иван')"_s);
        s.conn.reset();
        const QString other = s.dir.filePath(u"other.sqlite"_s);
        const QString copy = s.dir.filePath(u"copy.sqlite"_s);
        makeReplacement(other);
        QVERIFY(QFile::copy(other, copy));
        const QByteArray replacement = contents(other);

        QStringList reports;
        auto dm = std::make_unique<TDataModule1>([&](const QString &m) { reports << m; }, s.path);
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join('\n')));
        db::Dataset &ds = dm->ADOTablevbip;
        db::Field *surname = ds.fieldByName(u"Фамилия"_s);
        ds.first();
        // A write before the swap goes through as usual.
        ds.edit();
        surname->setValue(u"Прежний-2"_s);
        ds.post();

        if (removeFirst) {
            QVERIFY(QFile::remove(s.path));
        } else {
            QCOMPARE(std::rename(QFile::encodeName(other).constData(), QFile::encodeName(s.path).constData()), 0);
        }

        const QString refused = u"ADOTablevbip: Файл базы данных \"%1\" заменён или удалён, пока программа "
                                u"работала; перезапустите программу."_s
                                    .arg(s.path);
        ds.edit();
        surname->setValue(u"Записанная"_s);
        QCOMPARE(storeFailureOf([&] { ds.post(); }), refused);
        QCOMPARE(ds.state(), db::DatasetState::Edit);
        QCOMPARE(surname->value().toString(), u"Записанная"_s);

        if (removeFirst) {
            QVERIFY(QFile::copy(copy, s.path));
            QCOMPARE(storeFailureOf([&] { ds.post(); }), refused);
        }
        // Inserting and deleting are refused alike.
        ds.cancel();
        ds.append();
        ds.fieldByName(u"Имя"_s)->setValue(u"Новая"_s);
        QCOMPARE(storeFailureOf([&] { ds.post(); }), refused);
        ds.cancel();
        QCOMPARE(storeFailureOf([&] { ds.remove(); }), refused);
        QCOMPARE(contents(s.path), replacement);

        dm.reset(); // the program ends
        QCOMPARE(contents(s.path), replacement);
        for (const char *suffix : {"-wal", "-shm", "-journal"})
            QVERIFY2(!QFile::exists(s.path + QLatin1String(suffix)), suffix);

        // The next start finds the replacement whole, with its own rows only.
        reports.clear();
        dm = std::make_unique<TDataModule1>([&](const QString &m) { reports << m; }, s.path);
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join('\n')));
        QStringList names;
        db::Dataset &again = dm->ADOTablevbip;
        for (int i = 0; i < again.recordCount(); ++i)
            names << again.valueAt(i, again.fieldByName(u"Фамилия"_s)).toString() + u' '
                    + again.valueAt(i, again.fieldByName(u"Имя"_s)).toString();
        QCOMPARE(names, (QStringList{u"Замена Первая"_s, u"Замена Вторая"_s}));
        dm.reset();
        db::Connection check(u"check"_s, s.path);
        check.open();
        auto stmt = check.store()->prepare(u"PRAGMA integrity_check"_s);
        stmt->execute();
        QVERIFY(stmt->next());
        QCOMPARE(stmt->value(0).toString(), u"ok"_s);
    }

    // A backup copied over the store (the same file, the same folder) while
    // the data module has it open: reading it again is refused as writing
    // is, rather than showing the connection's cached pages of the old file
    // mixed with pages of the copy.
    void copiedOverStoreIsNotRead()
    {
        TempStore s;
        s.exec(u"INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\") VALUES ('Прежний', 'Иван')"_s);
        s.conn.reset();
        const QString other = s.dir.filePath(u"other.sqlite"_s);
        makeReplacement(other);
        const QByteArray replacement = contents(other);

        QStringList reports;
        auto dm = std::make_unique<TDataModule1>([&](const QString &m) { reports << m; }, s.path);
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join('\n')));
        db::Dataset &ds = dm->ADOTablevbip;
        QVERIFY(shownColumn(ds, u"Фамилия"_s).contains(u"Прежний"_s));
        QCOMPARE(storeFailureOf([&] { ds.refresh(); }), QString());

        // Copied over in place, as cp does.
        QFile target(s.path);
        QVERIFY(target.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(target.write(replacement), replacement.size());
        target.close();

        QCOMPARE(storeFailureOf([&] { ds.refresh(); }),
                 u"ADOTablevbip: Файл базы данных \"%1\" заменён или удалён, пока программа работала; "
                 u"перезапустите программу."_s.arg(s.path));
        QVERIFY(!shownColumn(ds, u"Фамилия"_s).contains(u"Замена"_s));
        dm.reset();
        QCOMPARE(contents(s.path), replacement);
    }

    void lockedStoreIsWaitedForOnceAtStartUp()
    {
        TempStore s;
        s.conn.reset();
        sqlite3 *holder = nullptr;
        QCOMPARE(sqlite3_open_v2(QFile::encodeName(s.path).constData(), &holder, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
        // Exclusive locking mode: in WAL mode only this keeps readers out.
        QCOMPARE(sqlite3_exec(holder, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);

        QStringList reports;
        TDataModule1 dm([&](const QString &m) { reports << m; }, s.path);
        QCOMPARE(dm.ADOConnection1.openAttempts(), 1);
        QCOMPARE(reports.size(), 20);
        const QString first = reports.first();
        QVERIFY2(first.startsWith(u"Cannot open the database file '%1': "_s.arg(s.path))
                     && first.contains(u"locked"_s),
                 qPrintable(first));
        for (const QString &r : reports)
            QCOMPARE(r, first);
        QVERIFY(!dm.ADOTablevbip.isActive());

        // Once the other program lets go, opening a dataset tries again.
        sqlite3_close_v2(holder);
        dm.ADOTablevbip.open();
        QVERIFY(dm.ADOTablevbip.isActive());
        QCOMPARE(dm.ADOConnection1.openAttempts(), 2);
    }
};

QTEST_MAIN(TestStoreFile)
#include "test_store_file.moc"
