// Desks that follow each other: another connection to the same store (as
// another desk would be) inserts, changes and deletes rows, and the datasets
// of this desk show it without a click, keeping their current record, leaving
// a record in edit alone, and never reading their own changes twice. Runs on
// the file and (test_live_server) on the server.
#include "controls/dataset_table_model.h"
#include "controls/db_grid.h"
#include "data/datamodule.h"
#include "db/store_follower.h"
#include "store_fixture.h"

#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

using db::DatasetState;

namespace {

// Long enough for the file's watch (two looks a second) and a round.
constexpr int kWaitMs = 20000; // a bound for a loaded machine, never a pause

// What a data link hears of re-reads.
class RefreshLink : public db::DataLink {
public:
    int whole = 0;
    int refreshed = 0;
    std::vector<db::RowChanges> changes;
    void rowsRefreshed(const db::RowChanges *c) override
    {
        ++refreshed;
        if (c)
            changes.push_back(*c);
        else
            ++whole;
    }
};

void seedCities(TempStore &s)
{
    for (const QString &name : {u"Архангельск"_s, u"Брянск"_s, u"Владимир"_s})
        s.exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES (?)"_s, {name});
}

// A specialty, the languages "Английский" (1) and "Немецкий" (2), graduates
// of these surnames (keys from 1), and who speaks what: "(graduate,
// language), …".
void seedGraduates(TempStore &s, const QStringList &surnames, const QString &spoken)
{
    s.exec(u"INSERT INTO \"Специальность\" VALUES (230103, 'Программирование')"_s);
    s.exec(u"INSERT INTO \"Язык\" (\"Наименование\") VALUES ('Английский'), ('Немецкий')"_s);
    for (const QString &surname : surnames)
        s.exec(u"INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\", \"Специальность\") VALUES (?, 'Имя', 230103)"_s,
               {surname});
    s.exec(u"INSERT INTO \"Владениеязыком\" (\"Выпскник\", \"Язык\") VALUES "_s + spoken);
}

qint64 currentKey(db::Dataset &ds)
{
    return ds.currentValue(ds.fieldByName(u"Код"_s)).toLongLong();
}

// Waits until the connection's following thread has looked at the store
// twice more and found nothing new, with no round under way or planned:
// whatever others committed before has been told, read and put in place
// (or set aside) by then.
bool settled(db::Connection &conn)
{
    db::StoreFollower *follower = conn.follower();
    const int looks = follower->quietLooks();
    return QTest::qWaitFor([&] { return follower->quietLooks() >= looks + 2 && follower->isIdle(); }, kWaitMs);
}

// One desk: a connection of its own and the city table on it, following
// the store, on the record of "Брянск" (key 2).
struct CityDesk {
    db::Connection conn;
    db::Table cities;
    db::DataSource source;
    RefreshLink link;
    explicit CityDesk(const QString &path)
        : conn(u"desk"_s, path), cities(u"ADOTablegor"_s, &conn, u"Город"_s), source(u"DataSourcegor"_s, &cities)
    {
        link.setDataSource(&source);
        cities.open();
        conn.followStore();
        // Following is under way once its own connection is made.
        QTRY_VERIFY_WITH_TIMEOUT(conn.follower()->isFollowing(), kWaitMs);
        cities.locate(u"Код"_s, 2);
    }
};

} // namespace

class TestLive : public QObject {
    Q_OBJECT
private slots:
    // An insert, an edit and a delete made elsewhere reach a dataset in
    // browse mode; its current record stays current by its key, or, when it
    // was deleted, the next one becomes current; the link hears exactly which
    // rows changed.
    void othersChangesReachABrowsingDataset_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<qint64>("current");
        QTest::addColumn<std::vector<int>>("removed");
        QTest::addColumn<std::vector<int>>("inserted");
        QTest::addColumn<std::vector<int>>("changed");
        QTest::newRow("insert") << u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Галич')"_s
                                << QStringList{u"Архангельск"_s, u"Брянск"_s, u"Владимир"_s, u"Галич"_s} << 2LL
                                << std::vector<int>{} << std::vector<int>{3} << std::vector<int>{};
        QTest::newRow("edit of the current record")
            << u"UPDATE \"Город\" SET \"Наименование\" = 'Брянск-2' WHERE \"Код\" = 2"_s
            << QStringList{u"Архангельск"_s, u"Брянск-2"_s, u"Владимир"_s} << 2LL << std::vector<int>{}
            << std::vector<int>{} << std::vector<int>{1};
        QTest::newRow("delete of the current record") << u"DELETE FROM \"Город\" WHERE \"Код\" = 2"_s
                                                      << QStringList{u"Архангельск"_s, u"Владимир"_s} << 3LL
                                                      << std::vector<int>{1} << std::vector<int>{} << std::vector<int>{};
        QTest::newRow("delete after the current record") << u"DELETE FROM \"Город\" WHERE \"Код\" = 3"_s
                                                            << QStringList{u"Архангельск"_s, u"Брянск"_s} << 2LL
                                                            << std::vector<int>{2} << std::vector<int>{}
                                                            << std::vector<int>{};
        QTest::newRow("delete before the current record") << u"DELETE FROM \"Город\" WHERE \"Код\" = 1"_s
                                                          << QStringList{u"Брянск"_s, u"Владимир"_s} << 2LL
                                                          << std::vector<int>{0} << std::vector<int>{}
                                                          << std::vector<int>{};
    }
    void othersChangesReachABrowsingDataset()
    {
        QFETCH(QString, sql);
        QFETCH(QStringList, names);
        QFETCH(qint64, current);
        QFETCH(std::vector<int>, removed);
        QFETCH(std::vector<int>, inserted);
        QFETCH(std::vector<int>, changed);
        TempStore s;
        seedCities(s);
        CityDesk desk(s.path);
        QCOMPARE(currentKey(desk.cities), 2);

        s.exec(sql);
        QTRY_COMPARE_WITH_TIMEOUT(shownColumn(desk.cities, u"Наименование"_s), names, kWaitMs);
        QCOMPARE(currentKey(desk.cities), current);
        QCOMPARE(desk.cities.state(), DatasetState::Browse);
        QCOMPARE(desk.link.refreshed, 1);
        QCOMPARE(desk.link.changes.size(), size_t(1));
        QCOMPARE(desk.link.changes[0].removed, removed);
        QCOMPARE(desk.link.changes[0].inserted, inserted);
        QCOMPARE(desk.link.changes[0].changed, changed);
    }

    // The record in edit (or a new one in insert) is left alone while
    // others change the table; once it is posted or cancelled the dataset
    // catches up, and what was posted stays.
    void aRecordInEditWaitsForPostOrCancel_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::addColumn<bool>("post");
        QTest::addColumn<QStringList>("names");
        QTest::newRow("edit, posted") << false << true
                                      << QStringList{u"Архангельск"_s, u"Мой"_s, u"Владимир-2"_s, u"Галич"_s};
        QTest::newRow("edit, cancelled") << false << false
                                         << QStringList{u"Архангельск"_s, u"Брянск"_s, u"Владимир-2"_s, u"Галич"_s};
        QTest::newRow("insert, posted")
            << true << true << QStringList{u"Архангельск"_s, u"Брянск"_s, u"Владимир-2"_s, u"Галич"_s, u"Мой"_s};
        QTest::newRow("insert, cancelled") << true << false
                                           << QStringList{u"Архангельск"_s, u"Брянск"_s, u"Владимир-2"_s, u"Галич"_s};
    }
    void aRecordInEditWaitsForPostOrCancel()
    {
        QFETCH(bool, inserting);
        QFETCH(bool, post);
        QFETCH(QStringList, names);
        TempStore s;
        seedCities(s);
        CityDesk desk(s.path);
        db::Field *name = desk.cities.fieldByName(u"Наименование"_s);
        if (inserting)
            desk.cities.append();
        else
            desk.cities.edit();
        desk.cities.setFieldValue(name, u"Мой"_s);
        const int shown = desk.cities.recordCount();

        s.exec(u"UPDATE \"Город\" SET \"Наименование\" = 'Владимир-2' WHERE \"Код\" = 3"_s);
        s.exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Галич')"_s);
        QTRY_VERIFY_WITH_TIMEOUT(desk.cities.hasChangesWaiting(), kWaitMs);
        QVERIFY(settled(desk.conn));
        QCOMPARE(desk.cities.state(), inserting ? DatasetState::Insert : DatasetState::Edit);
        QCOMPARE(desk.cities.currentValue(name).toString(), u"Мой"_s);
        QCOMPARE(desk.cities.recordCount(), shown);
        QCOMPARE(desk.link.refreshed, 0);

        if (post)
            desk.cities.post();
        else
            desk.cities.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(shownColumn(desk.cities, u"Наименование"_s), names, kWaitMs);
        QVERIFY(!desk.cities.hasChangesWaiting());
        QCOMPARE(desk.cities.state(), DatasetState::Browse);
        // The record posted (or the one that was current) is still current.
        QCOMPARE(name->format(desk.cities.currentValue(name)), post ? u"Мой"_s : u"Брянск"_s);
    }

    // A desk's own posts, inserts and deletes are not read back: no re-read,
    // nothing repainted a second time.
    void ownChangesAreNotReadAgain()
    {
        TempStore s;
        seedCities(s);
        CityDesk desk(s.path);
        db::Field *name = desk.cities.fieldByName(u"Наименование"_s);
        desk.cities.edit();
        desk.cities.setFieldValue(name, u"Брянск-2"_s);
        desk.cities.post();
        desk.cities.append();
        desk.cities.setFieldValue(name, u"Галич"_s);
        desk.cities.post();
        desk.cities.first();
        desk.cities.remove();
        QVERIFY(settled(desk.conn));
        QCOMPARE(desk.conn.follower()->rereads(), 0);
        QCOMPARE(desk.link.refreshed, 0);
        QCOMPARE(shownColumn(desk.cities, u"Наименование"_s), (QStringList{u"Брянск-2"_s, u"Владимир"_s, u"Галич"_s}));

        // What others do afterwards still arrives.
        s.exec(u"UPDATE \"Город\" SET \"Наименование\" = 'Владимир-2' WHERE \"Код\" = 3"_s);
        QTRY_COMPARE_WITH_TIMEOUT(shownColumn(desk.cities, u"Наименование"_s),
                                  (QStringList{u"Брянск-2"_s, u"Владимир-2"_s, u"Галич"_s}), kWaitMs);
    }

    // A commit of others between reading the rows and beginning to follow
    // the store (while the program starts) is not missed.
    void aChangeBeforeFollowingArrives()
    {
        TempStore s;
        seedCities(s);
        db::Connection conn(u"desk"_s, s.path);
        db::Table cities(u"ADOTablegor"_s, &conn, u"Город"_s);
        cities.open();
        s.exec(u"UPDATE \"Город\" SET \"Наименование\" = 'Брянск-2' WHERE \"Код\" = 2"_s);
        QVERIFY(conn.followStore());
        QTRY_COMPARE_WITH_TIMEOUT(shownColumn(cities, u"Наименование"_s),
                                  (QStringList{u"Архангельск"_s, u"Брянск-2"_s, u"Владимир"_s}), kWaitMs);
    }

    // A table whose fields come from the store is read the first time in
    // the order of its key, as every later read is (a server keeps rows
    // changed in place after the others), so a change elsewhere is told as
    // that change, not as a new order.
    void theFirstReadIsInKeyOrder()
    {
        TempStore s;
        seedCities(s);
        s.exec(u"UPDATE \"Город\" SET \"Наименование\" = 'Архангельск-2' WHERE \"Код\" = 1"_s);
        CityDesk desk(s.path);
        QCOMPARE(shownColumn(desk.cities, u"Наименование"_s),
                 (QStringList{u"Архангельск-2"_s, u"Брянск"_s, u"Владимир"_s}));
        s.exec(u"UPDATE \"Город\" SET \"Наименование\" = 'Владимир-2' WHERE \"Код\" = 3"_s);
        QTRY_COMPARE_WITH_TIMEOUT(desk.link.refreshed, 1, kWaitMs);
        QCOMPARE(desk.link.whole, 0);
        QCOMPARE(desk.link.changes.at(0).changed, std::vector<int>{2});
        QCOMPARE(currentKey(desk.cities), 2);
    }

    // A change to a table the dataset does not read repaints nothing.
    void otherTablesRepaintNothing()
    {
        TempStore s;
        seedCities(s);
        CityDesk desk(s.path);
        s.exec(u"INSERT INTO \"Язык\" (\"Наименование\") VALUES ('Английский')"_s);
        // Then one it reads, so the wait has an end.
        s.exec(u"UPDATE \"Город\" SET \"Наименование\" = 'Владимир-2' WHERE \"Код\" = 3"_s);
        QTRY_COMPARE_WITH_TIMEOUT(desk.link.refreshed, 1, kWaitMs);
        QVERIFY(settled(desk.conn));
        QCOMPARE(desk.link.refreshed, 1);
        QCOMPARE(desk.link.changes.at(0).changed, std::vector<int>{2});
    }

    // The data module: graduates, a detail restricted to the current
    // graduate, the names its lookup shows, and the searches' snapshot.
    void theDataModuleFollows()
    {
        TempStore s;
        seedGraduates(s, {u"Иванов"_s, u"Петров"_s}, u"(1, 1), (2, 2)"_s);
        QStringList reports;
        TDataModule1 dm([&](const QString &m) { reports << m; }, s.path);
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'\n')));
        QVERIFY(dm.ADOConnection1.followStore());
        QTRY_VERIFY_WITH_TIMEOUT(dm.ADOConnection1.follower()->isFollowing(), kWaitMs);
        // A search for Иванов: its result is a snapshot.
        dm.ADOQuery1.close();
        dm.ADOQuery1.setParam(0, u"Иванов"_s);
        dm.ADOQuery1.open();
        QCOMPARE(dm.ADOQuery1.recordCount(), 1);
        QCOMPARE(shownColumn(dm.ADOTablevlad, u"TOWN"_s), QStringList{u"Английский"_s});

        // A language for the current graduate and one for the other; the
        // language renamed; a second Иванов.
        s.exec(u"INSERT INTO \"Владениеязыком\" (\"Выпскник\", \"Язык\") VALUES (1, 2), (2, 1)"_s);
        s.exec(u"UPDATE \"Язык\" SET \"Наименование\" = 'Английский язык' WHERE \"Код\" = 1"_s);
        s.exec(u"INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\", \"Специальность\") VALUES ('Иванов', 'Олег', 230103)"_s);
        QTRY_COMPARE_WITH_TIMEOUT(shownColumn(dm.ADOTablevlad, u"TOWN"_s),
                                  (QStringList{u"Английский язык"_s, u"Немецкий"_s}), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(dm.ADOTablevbip.recordCount(), 3, kWaitMs);
        QCOMPARE(currentKey(dm.ADOTablevbip), 1);
        QCOMPARE(dm.ADOQuery1.recordCount(), 1);

        // A language moved to the other graduate leaves this one's grid.
        s.exec(u"UPDATE \"Владениеязыком\" SET \"Выпскник\" = 2 WHERE \"Код\" = 3"_s);
        QTRY_COMPARE_WITH_TIMEOUT(shownColumn(dm.ADOTablevlad, u"TOWN"_s), QStringList{u"Английский язык"_s}, kWaitMs);

        // The current graduate deleted elsewhere: the next one is current,
        // and the detail shows that graduate's languages.
        s.exec(u"DELETE FROM \"Владениеязыком\" WHERE \"Выпскник\" = 1"_s);
        s.exec(u"DELETE FROM \"Выпускник\" WHERE \"Код\" = 1"_s);
        QTRY_COMPARE_WITH_TIMEOUT(currentKey(dm.ADOTablevbip), 2, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(shownColumn(dm.ADOTablevlad, u"TOWN"_s),
                                  (QStringList{u"Немецкий"_s, u"Немецкий"_s, u"Английский язык"_s}), kWaitMs);
        QCOMPARE(dm.ADOQuery1.recordCount(), 1);

        // A detail row in edit stays in edit while the master's table
        // changes elsewhere; the master stays on the record the row belongs
        // to, as it was, until the row is posted, and then catches up.
        dm.ADOTablevlad.edit();
        dm.ADOTablevlad.setFieldValue(dm.ADOTablevlad.fieldByName(u"Язык"_s), 1);
        s.exec(u"UPDATE \"Выпускник\" SET \"Имя\" = 'Петя' WHERE \"Код\" = 2"_s);
        QTRY_VERIFY_WITH_TIMEOUT(dm.ADOTablevbip.hasChangesWaiting(), kWaitMs);
        QCOMPARE(dm.ADOTablevlad.state(), DatasetState::Edit);
        QCOMPARE(currentKey(dm.ADOTablevbip), 2);
        dm.ADOTablevlad.post();
        QTRY_COMPARE_WITH_TIMEOUT(dm.ADOTablevbip.currentValue(dm.ADOTablevbip.fieldByName(u"Имя"_s)).toString(),
                                  u"Петя"_s, kWaitMs);
        QCOMPARE(dm.ADOTablevlad.state(), DatasetState::Browse);
        QCOMPARE(currentKey(dm.ADOTablevbip), 2);
    }

    // What this desk stores through a search's result (a graduate changed
    // or deleted in a search's grid, a practice result changed in the
    // practice search's) reaches the tables this desk follows, as the other
    // desks' changes do: the graduate window, its grids and the workbooks
    // never go on showing what the desk itself changed. The current
    // graduate stays current; the search's result stays as it is.
    void whatASearchStoresReachesTheTables()
    {
        TempStore s;
        seedGraduates(s, {u"Иванов"_s, u"Петров"_s}, u"(1, 1), (2, 2)"_s);
        s.exec(u"INSERT INTO \"Резульатапрактики\" (\"Выпускник\", \"Прошел\") VALUES (1, 4), (2, 5)"_s);
        QStringList reports;
        TDataModule1 dm([&](const QString &m) { reports << m; }, s.path);
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'\n')));
        QVERIFY(dm.ADOConnection1.followStore());
        QTRY_VERIFY_WITH_TIMEOUT(dm.ADOConnection1.follower()->isFollowing(), kWaitMs);
        db::Field *firstName = dm.ADOTablevbip.fieldByName(u"Имя"_s);
        QCOMPARE(currentKey(dm.ADOTablevbip), 1);

        // The current graduate's name changed in the surname search's grid.
        db::Query &bySurname = dm.ADOQuery1;
        bySurname.close();
        bySurname.setParam(0, u"Иванов"_s);
        bySurname.open();
        bySurname.edit();
        bySurname.setFieldValue(bySurname.fieldByName(u"Имя"_s), u"Олег"_s);
        bySurname.post();
        QTRY_COMPARE_WITH_TIMEOUT(dm.ADOTablevbip.currentValue(firstName).toString(), u"Олег"_s, kWaitMs);
        QCOMPARE(currentKey(dm.ADOTablevbip), 1);

        // A practice result changed in the practice search's grid.
        db::Query &byPractice = dm.ADOQuery2;
        QVERIFY(byPractice.locate(u"Резульатапрактики.Код"_s, 1));
        byPractice.edit();
        byPractice.setFieldValue(byPractice.fieldByName(u"Прошел"_s), 3);
        byPractice.post();
        QTRY_COMPARE_WITH_TIMEOUT(shownColumn(dm.ADOTablerezpr, u"Прошел"_s), QStringList{u"3"_s}, kWaitMs);

        // The other graduate deleted in the surname search's grid.
        bySurname.close();
        bySurname.setParam(0, u"Петров"_s);
        bySurname.open();
        bySurname.remove();
        QTRY_COMPARE_WITH_TIMEOUT(shownColumn(dm.ADOTablevbip, u"Фамилия"_s), QStringList{u"Иванов"_s}, kWaitMs);
        QCOMPARE(currentKey(dm.ADOTablevbip), 1);
        QCOMPARE(dm.ADOTablevbip.currentValue(firstName).toString(), u"Олег"_s);
        QCOMPARE(bySurname.recordCount(), 0);
        QCOMPARE(byPractice.recordCount(), 2);
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'\n')));
    }

    // A language renamed, then deleted, in this desk's own directory: the
    // grid that shows the names looked up in it (the graduate window's
    // languages) repaints them at once, as after another desk's change, so
    // it never goes on showing a name that is no longer so.
    void aNameChangedHereRepaintsTheGridsThatLookItUp()
    {
        TempStore s;
        seedGraduates(s, {u"Иванов"_s}, u"(1, 1), (1, 2)"_s);
        QStringList reports;
        TDataModule1 dm([&](const QString &m) { reports << m; }, s.path);
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'\n')));
        DatasetTableModel model;
        model.setDataSource(&dm.DataSourcevlad);
        const int nameColumn = model.columnOf(dm.ADOTablevlad.fieldByName(u"TOWN"_s));
        QCOMPARE(model.index(0, nameColumn).data().toString(), u"Английский"_s);
        QSignalSpy painted(&model, &QAbstractItemModel::dataChanged);
        const auto repainted = [&](int row) {
            return std::any_of(painted.begin(), painted.end(), [&](const QList<QVariant> &args) {
                const QModelIndex from = args.at(0).toModelIndex(), to = args.at(1).toModelIndex();
                return from.row() <= row && row <= to.row() && from.column() <= nameColumn
                    && nameColumn <= to.column();
            });
        };

        db::Table &languages = dm.ADOTableezbik;
        QVERIFY(languages.locate(u"Код"_s, 1));
        languages.edit();
        languages.setFieldValue(languages.fieldByName(u"Наименование"_s), u"Английский язык"_s);
        languages.post();
        QVERIFY(repainted(0));
        QCOMPARE(model.index(0, nameColumn).data().toString(), u"Английский язык"_s);

        painted.clear();
        QVERIFY(languages.locate(u"Код"_s, 2));
        languages.remove();
        QVERIFY(repainted(1));
        QCOMPARE(model.index(1, nameColumn).data().toString(), QString());
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'\n')));
    }

    // A large table is read again in pieces: the rows shown stay as they
    // were until the last piece is read, then change as a whole read would
    // change them. A post here between pieces makes the read start over (a
    // piece read before it would hide it); an edit begun makes it wait.
    void aLargeTableIsReadInPieces()
    {
        constexpr int kRows = 2 * db::Dataset::kRowsPerPiece + 100;
        TempStore s;
        s.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               u"INSERT INTO \"Город\" (\"Наименование\") SELECT 'Город ' || i FROM n"_s,
               {kRows});
        db::Connection conn(u"desk"_s, s.path);
        db::Table cities(u"ADOTablegor"_s, &conn, u"Город"_s);
        db::DataSource source(u"DataSourcegor"_s, &cities);
        RefreshLink link;
        link.setDataSource(&source);
        cities.open();
        db::Field *name = cities.fieldByName(u"Наименование"_s);
        auto nameOf = [&](qint64 key) { return cities.lookup(u"Код"_s, key, u"Наименование"_s).toString(); };
        const QDeadlineTimer expired(0);

        // Elsewhere: the current record changed, a row deleted, one added.
        cities.locate(u"Код"_s, 5000);
        s.exec(u"UPDATE \"Город\" SET \"Наименование\" = 'Пятитысячный' WHERE \"Код\" = 5000"_s);
        s.exec(u"DELETE FROM \"Город\" WHERE \"Код\" = 10"_s);
        s.exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Последний')"_s);
        for (int piece = 0; piece < 2; ++piece) {
            QCOMPARE(cities.rereadFromStoreInPieces(expired), std::nullopt);
            QCOMPARE(cities.recordCount(), kRows);
            QCOMPARE(nameOf(5000), u"Город 5000"_s);
        }
        QCOMPARE(link.refreshed, 0);
        QCOMPARE(cities.rereadFromStoreInPieces(expired), std::optional<bool>(true));
        QCOMPARE(cities.recordCount(), kRows);
        QCOMPARE(currentKey(cities), 5000);
        QCOMPARE(cities.currentValue(name).toString(), u"Пятитысячный"_s);
        QCOMPARE(nameOf(kRows + 1), u"Последний"_s);
        QCOMPARE(link.changes.size(), size_t(1));
        QCOMPARE(link.changes[0].removed, std::vector<int>{9});
        QCOMPARE(link.changes[0].changed, std::vector<int>{4998});
        QCOMPARE(link.changes[0].inserted, std::vector<int>{kRows - 1});

        // A post here after the first piece, to a row that piece held.
        QCOMPARE(cities.rereadFromStoreInPieces(expired), std::nullopt);
        cities.locate(u"Код"_s, 20);
        cities.edit();
        cities.setFieldValue(name, u"Мой"_s);
        cities.post();
        s.exec(u"UPDATE \"Город\" SET \"Наименование\" = 'Чужой' WHERE \"Код\" = 7000"_s);
        std::optional<bool> done;
        for (int calls = 0; !done && calls < 10; ++calls)
            done = cities.rereadFromStoreInPieces(expired);
        QCOMPARE(done, std::optional<bool>(true));
        QCOMPARE(nameOf(20), u"Мой"_s);
        QCOMPARE(nameOf(7000), u"Чужой"_s);
        QCOMPARE(currentKey(cities), 20);

        // An edit begun between pieces: the read waits for post or cancel.
        QCOMPARE(cities.rereadFromStoreInPieces(expired), std::nullopt);
        cities.edit();
        QCOMPARE(cities.rereadFromStoreInPieces(expired), std::optional<bool>(false));
        QVERIFY(cities.hasChangesWaiting());
        QCOMPARE(cities.state(), DatasetState::Edit);
        cities.cancel();
        QCOMPARE(cities.rereadFromStoreInPieces(QDeadlineTimer(QDeadlineTimer::Forever)), std::optional<bool>(false));
        QVERIFY(!cities.hasChangesWaiting());
    }

    // A query that shows a graduate once per language, following the store:
    // a change elsewhere keeps the current record on its graduate.
    void aQueryWithAKeyShownTwiceKeepsItsCurrentRecord()
    {
        TempStore s;
        seedGraduates(s, {u"Иванов"_s, u"Петров"_s, u"Сидоров"_s}, u"(1, 1), (1, 2), (2, 1), (2, 2), (3, 1)"_s);
        db::Connection conn(u"desk"_s, s.path);
        db::Query q(u"ADOQueryLang"_s, &conn);
        q.setSql(u"SELECT g.\"Код\", g.\"Фамилия\", v.\"Язык\" FROM \"Выпускник\" g "
                 u"JOIN \"Владениеязыком\" v ON v.\"Выпскник\" = g.\"Код\" ORDER BY g.\"Код\", v.\"Код\""_s);
        q.setUpdateTable(u"Выпускник"_s);
        q.setFollowsStore(true);
        q.open();
        QCOMPARE(q.recordCount(), 5);
        q.next();
        q.next(); // Петров, his first language
        QCOMPARE(currentKey(q), 2);
        s.exec(u"UPDATE \"Выпускник\" SET \"Фамилия\" = 'Сидоров-2' WHERE \"Код\" = 3"_s);
        QVERIFY(q.rereadFromStore());
        QCOMPARE(shownColumn(q, u"Фамилия"_s).last(), u"Сидоров-2"_s);
        QCOMPARE(currentKey(q), 2);
    }

    // A read in pieces left off (following stopped while it was under way)
    // and taken up again later does not show rows read before others'
    // commits made in between.
    void aReadLeftOffDoesNotShowOlderRows()
    {
        constexpr int kRows = 2 * db::Dataset::kRowsPerPiece + 100;
        TempStore s;
        s.exec(u"WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?) "
               u"INSERT INTO \"Город\" (\"Наименование\") SELECT 'Город ' || i FROM n"_s,
               {kRows});
        db::Connection conn(u"desk"_s, s.path);
        db::Table cities(u"ADOTablegor"_s, &conn, u"Город"_s);
        cities.open();
        auto nameOf = [&](qint64 key) { return cities.lookup(u"Код"_s, key, u"Наименование"_s).toString(); };
        // The first piece is read, then the reading is left off.
        QCOMPARE(cities.rereadFromStoreInPieces(QDeadlineTimer(0)), std::nullopt);
        s.exec(u"UPDATE \"Город\" SET \"Наименование\" = 'Десятый' WHERE \"Код\" = 10"_s);
        s.exec(u"UPDATE \"Город\" SET \"Наименование\" = 'Восьмитысячный' WHERE \"Код\" = 8000"_s);
        QVERIFY(conn.followStore());
        QTRY_COMPARE_WITH_TIMEOUT(nameOf(8000), u"Восьмитысячный"_s, kWaitMs);
        QVERIFY(settled(conn));
        QCOMPARE(nameOf(10), u"Десятый"_s);
    }

    // A burst of single-row commits elsewhere is applied in a few rounds.
    void aBurstIsAppliedInFewRounds()
    {
        TempStore s;
        seedCities(s);
        CityDesk desk(s.path);
        constexpr int kCommits = 300;
        for (int i = 0; i < kCommits; ++i)
            s.exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES (?)"_s, {u"Город %1"_s.arg(i)});
        QTRY_COMPARE_WITH_TIMEOUT(desk.cities.recordCount(), 3 + kCommits, kWaitMs);
        QCOMPARE(currentKey(desk.cities), 2);
        QVERIFY2(desk.conn.follower()->rereads() < 30, qPrintable(QString::number(desk.conn.follower()->rereads())));
    }

    // An operation that holds a dataset's rows (a workbook, a search) sees
    // them stand still while others change the table: the rows read
    // meanwhile wait, and are put in place as soon as the hold ends, without
    // another read.
    void rowsReadWaitForAHoldAndFollowAtOnce()
    {
        TempStore s;
        seedCities(s);
        CityDesk desk(s.path);
        db::StoreFollower *follower = desk.conn.follower();
        const QStringList before = shownColumn(desk.cities, u"Наименование"_s);
        {
            const db::Dataset::RowsHold hold(desk.cities);
            QVERIFY(desk.cities.rowsHeld());
            // One commit, so one round reads both.
            s.conn->store()->savepoint(u"both"_s);
            s.exec(u"UPDATE \"Город\" SET \"Наименование\" = 'Владимир-2' WHERE \"Код\" = 3"_s);
            s.exec(u"DELETE FROM \"Город\" WHERE \"Код\" = 1"_s);
            s.conn->store()->release(u"both"_s);
            QSignalSpy rounds(follower, &db::StoreFollower::applied);
            QTRY_VERIFY_WITH_TIMEOUT(!rounds.isEmpty(), kWaitMs);
            QCOMPARE(follower->waitingResults(), 1);
            QCOMPARE(shownColumn(desk.cities, u"Наименование"_s), before);
            QCOMPARE(desk.link.refreshed, 0);
            QVERIFY(desk.cities.hasChangesWaiting());
        }
        QVERIFY(!desk.cities.rowsHeld());
        // At once: the next time the event loop comes round, without a read.
        QCoreApplication::sendPostedEvents(follower, QEvent::MetaCall);
        QCOMPARE(shownColumn(desk.cities, u"Наименование"_s), (QStringList{u"Брянск"_s, u"Владимир-2"_s}));
        QCOMPARE(follower->waitingResults(), 0);
        QCOMPARE(currentKey(desk.cities), 2);
        QCOMPARE(desk.link.refreshed, 1);
        QVERIFY(!desk.cities.hasChangesWaiting());
    }

    // A master keeps its rows while its detail's record is in edit or
    // insert (moving its current record would settle that record); once the
    // detail's record is cancelled the master's rows follow at once.
    void aMasterWaitsForItsDetailInEdit_data()
    {
        QTest::addColumn<bool>("inserting");
        QTest::newRow("detail in edit") << false;
        QTest::newRow("detail in insert") << true;
    }
    void aMasterWaitsForItsDetailInEdit()
    {
        QFETCH(bool, inserting);
        TempStore s;
        seedGraduates(s, {u"Иванов"_s, u"Петров"_s}, u"(1, 1), (2, 2)"_s);
        QStringList reports;
        TDataModule1 dm([&](const QString &m) { reports << m; }, s.path);
        QVERIFY(dm.ADOConnection1.followStore());
        db::StoreFollower *follower = dm.ADOConnection1.follower();
        QTRY_VERIFY_WITH_TIMEOUT(follower->isFollowing(), kWaitMs);
        db::Table &graduates = dm.ADOTablevbip;
        db::Table &languages = dm.ADOTablevlad;
        db::Field *surname = graduates.fieldByName(u"Фамилия"_s);
        if (inserting)
            languages.append();
        else
            languages.edit();
        languages.setFieldValue(languages.fieldByName(u"Язык"_s), 2);
        // The current graduate deleted elsewhere, the other renamed, in one
        // commit (so one round reads it all).
        QSignalSpy rounds(follower, &db::StoreFollower::applied);
        s.conn->store()->savepoint(u"all"_s);
        s.exec(u"DELETE FROM \"Владениеязыком\" WHERE \"Выпскник\" = 1"_s);
        s.exec(u"DELETE FROM \"Выпускник\" WHERE \"Код\" = 1"_s);
        s.exec(u"UPDATE \"Выпускник\" SET \"Фамилия\" = 'Петров-2' WHERE \"Код\" = 2"_s);
        s.conn->store()->release(u"all"_s);
        QTRY_VERIFY_WITH_TIMEOUT(!rounds.isEmpty() && graduates.hasChangesWaiting(), kWaitMs);
        QCOMPARE(graduates.recordCount(), 2);
        QCOMPARE(currentKey(graduates), 1);
        QCOMPARE(languages.state(), inserting ? DatasetState::Insert : DatasetState::Edit);

        languages.cancel();
        // At once: the next time the event loop comes round, without a read.
        QCoreApplication::sendPostedEvents(follower, QEvent::MetaCall);
        QCOMPARE(graduates.recordCount(), 1);
        QCOMPARE(follower->waitingResults(), 0);
        QCOMPARE(currentKey(graduates), 2);
        QCOMPARE(graduates.currentValue(surname).toString(), u"Петров-2"_s);
        QCOMPARE(shownColumn(languages, u"TOWN"_s), QStringList{u"Немецкий"_s});
        QVERIFY2(reports.isEmpty(), qPrintable(reports.join(u'\n')));
    }

    // Rows of some keys read again replace the versions held, which are
    // dropped: a row changed elsewhere again and again costs no memory.
    void rowsReadAgainByKeyDropTheVersionsTheyReplace()
    {
        TempStore s;
        seedCities(s);
        db::Connection conn(u"desk"_s, s.path);
        db::Table cities(u"ADOTablegor"_s, &conn, u"Город"_s);
        cities.open();
        cities.locate(u"Код"_s, 2);
        for (int i = 0; i < 40; ++i) {
            s.exec(u"UPDATE \"Город\" SET \"Наименование\" = ? WHERE \"Код\" = 2"_s, {u"Брянск-%1"_s.arg(i)});
            QVERIFY(cities.rereadRowsFromStore({2}));
        }
        QCOMPARE(shownColumn(cities, u"Наименование"_s),
                 (QStringList{u"Архангельск"_s, u"Брянск-39"_s, u"Владимир"_s}));
        QCOMPARE(cities.rowsInMemory(), 3);
        s.exec(u"DELETE FROM \"Город\" WHERE \"Код\" = 1"_s);
        s.exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Галич')"_s);
        QVERIFY(cities.rereadRowsFromStore({1, 4}));
        QCOMPARE(shownColumn(cities, u"Наименование"_s), (QStringList{u"Брянск-39"_s, u"Владимир"_s, u"Галич"_s}));
        QCOMPARE(cities.rowsInMemory(), 3);
        QCOMPARE(currentKey(cities), 2);
    }

    // The grid's model: a change elsewhere repaints only the rows it
    // concerns and keeps the current row.
    void theGridRepaintsOnlyWhatChanged()
    {
        TempStore s;
        for (int i = 0; i < 50; ++i)
            s.exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES (?)"_s, {u"Город %1"_s.arg(i)});
        CityDesk desk(s.path);
        DatasetTableModel model;
        model.setDataSource(&desk.source);
        desk.cities.locate(u"Код"_s, 30);
        QCOMPARE(model.currentRow(), 29);
        QSignalSpy painted(&model, &QAbstractItemModel::dataChanged);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);

        // One commit, so one round sees both.
        s.conn->store()->savepoint(u"both"_s);
        s.exec(u"UPDATE \"Город\" SET \"Наименование\" = 'Сорок' WHERE \"Код\" = 40"_s);
        s.exec(u"DELETE FROM \"Город\" WHERE \"Код\" = 10"_s);
        s.conn->store()->release(u"both"_s);
        QTRY_COMPARE_WITH_TIMEOUT(model.rowCount(), 49, kWaitMs);
        const int nameColumn = model.columnOf(desk.cities.fieldByName(u"Наименование"_s));
        QTRY_COMPARE_WITH_TIMEOUT(model.index(38, nameColumn).data().toString(), u"Сорок"_s, kWaitMs);
        QCOMPARE(model.currentRow(), 28); // key 30, one row further up
        QCOMPARE(reset.count(), 0);
        QCOMPARE(removed.count(), 1);
        QCOMPARE(removed.at(0).at(1).toInt(), 9);
        QCOMPARE(inserted.count(), 0);
        for (const auto &args : painted) {
            QCOMPARE(args.at(0).toModelIndex().row(), 38);
            QCOMPARE(args.at(1).toModelIndex().row(), 38);
        }
        QVERIFY(!painted.isEmpty());
    }

    // A grid the user scrolled away from its current row stays where it
    // is when others delete and change rows; its current cell stays on the
    // same record.
    void theGridKeepsItsScrollPosition()
    {
        TempStore s;
        s.conn->store()->savepoint(u"rows"_s);
        for (int i = 0; i < 200; ++i)
            s.exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES (?)"_s, {u"Город %1"_s.arg(i + 1)});
        s.conn->store()->release(u"rows"_s);
        CityDesk desk(s.path);
        DBGrid grid;
        grid.setDataSource(&desk.source);
        grid.resize(300, 200);
        grid.show();
        QVERIFY(QTest::qWaitForWindowExposed(&grid));
        desk.cities.locate(u"Код"_s, 100);
        QCOMPARE(grid.currentIndex().row(), 99);
        QVERIFY(grid.verticalScrollBar()->value() > 50);
        grid.verticalScrollBar()->setValue(20);

        s.conn->store()->savepoint(u"both"_s);
        s.exec(u"DELETE FROM \"Город\" WHERE \"Код\" = 10"_s);
        s.exec(u"UPDATE \"Город\" SET \"Наименование\" = 'Сотый' WHERE \"Код\" = 100"_s);
        s.conn->store()->release(u"both"_s);
        const int nameColumn = grid.model()->columnCount() - 1;
        QTRY_COMPARE_WITH_TIMEOUT(grid.model()->rowCount(), 199, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(grid.model()->index(98, nameColumn).data().toString(), u"Сотый"_s, kWaitMs);
        QCOMPARE(grid.verticalScrollBar()->value(), 20);
        QCOMPARE(grid.currentIndex().row(), 98);
        QCOMPARE(currentKey(desk.cities), 100);
    }
};

QTEST_MAIN(TestLive)
#include "test_live.moc"
