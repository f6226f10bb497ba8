// The soak's checker on histories made by hand: each thing it must find is
// found, and what the desks were rightly told passes.
#include "soak_check.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace soak;

namespace {

QJsonObject fields(std::initializer_list<std::pair<QString, QString>> values)
{
    QJsonObject o;
    for (const auto &[k, v] : values)
        o.insert(k, v);
    return o;
}

QJsonObject start(int desk, qint64 t, int inst = 0)
{
    return {{u"ev"_s, u"start"_s}, {u"desk"_s, desk}, {u"inst"_s, inst}, {u"t"_s, double(t)}};
}

// An insert has no key yet: key 0 is written as an empty string, and the key the store gave comes
// with the outcome. The edit's start and its posting are separate times, so a row can place
// another desk's write between them. The event's own time is that of the posting.
QJsonObject write(int desk, int id, const QString &act, const QString &table, qint64 key, const QJsonObject &vals,
                  const QJsonObject &seen, qint64 editUs, qint64 postUs)
{
    return {{u"ev"_s, u"write"_s}, {u"desk"_s, desk},          {u"inst"_s, 0},
            {u"id"_s, id},         {u"act"_s, act},            {u"table"_s, table},
            {u"key"_s, key ? QString::number(key) : QString()}, {u"vals"_s, vals},
            {u"seen"_s, seen},     {u"te"_s, double(editUs)}, {u"tp"_s, double(postUs)},
            {u"t"_s, double(postUs)}};
}

// Without a key given, the outcome carries "0", as for a refused or uncertain write.
QJsonObject outcome(int desk, int id, const QString &what, qint64 t, qint64 key = 0)
{
    return {{u"ev"_s, u"outcome"_s}, {u"desk"_s, desk}, {u"inst"_s, 0},           {u"id"_s, id},
            {u"outcome"_s, what},   {u"t"_s, double(t)}, {u"key"_s, QString::number(key)}};
}

// The other two names are fixed, so graduates differ by surname alone and graduate("Новый") equals
// the values of kNewGraduate below.
RowFields graduate(const QString &surname)
{
    return {{u"Фамилия"_s, surname}, {u"Имя"_s, u"Иван"_s}, {u"Отчество"_s, u"Ильич"_s}};
}

// A store of one graduate (key 1) and a language of his (key 5), with the
// surname given, and any more graduates.
Rows store(const QString &surname, const QMap<qint64, QString> &more = {}, bool withDetail = true)
{
    Rows rows;
    // Makes an entry for each tracked table, so those left empty are present, as in the result of
    // readStore.
    for (const TableSpec &spec : trackedTables())
        rows[spec.table];
    // An empty surname leaves out graduate 1 and, further down, his language too: the store as it
    // looks after his deletion.
    if (!surname.isEmpty())
        rows[u"Выпускник"_s].insert(1, graduate(surname));
    for (auto it = more.begin(); it != more.end(); ++it)
        rows[u"Выпускник"_s].insert(it.key(), graduate(it.value()));
    if (withDetail && !surname.isEmpty())
        rows[u"Владениеязыком"_s].insert(5, {{u"Выпскник"_s, u"1"_s}, {u"Язык"_s, u"2"_s}});
    return rows;
}

const QString G = u"Выпускник"_s;
const QJsonObject kNewGraduate = fields({{u"Фамилия"_s, u"Новый"_s}, {u"Имя"_s, u"Иван"_s}, {u"Отчество"_s, u"Ильич"_s}});

} // namespace

class TestSoakCheck : public QObject {
    Q_OBJECT
private slots:
    // Qt Test runs the slot of the same name once for each row made here. Events are the desks'
    // histories, office the faults, final the store at the end and shown the rows desk 0 displays.
    // The times are small made-up numbers on one scale, so only their order counts.
    void findsWhatTheDesksWereNotTold_data()
    {
        QTest::addColumn<QList<QJsonObject>>("events");
        QTest::addColumn<QList<QJsonObject>>("office");
        QTest::addColumn<Rows>("final");
        QTest::addColumn<Rows>("shown");
        QTest::addColumn<QString>("found"); // empty: nothing to find

        // An update of the surname of graduate 1, from the value the desk saw to a new one.
        const auto edit = [](int desk, int id, const QString &to, const QString &seen, qint64 te, qint64 tp) {
            return write(desk, id, u"update"_s, G, 1, fields({{u"Фамилия"_s, to}}), fields({{u"Фамилия"_s, seen}}), te, tp);
        };
        QList<QJsonObject> none;
        QTest::newRow("a posted change is stored") << QList{start(0, 1), edit(0, 1, u"Петров"_s, u"Иванов"_s, 10, 20),
                                                           outcome(0, 1, u"posted"_s, 30)}
                                                   << none << store(u"Петров"_s) << store(u"Петров"_s) << QString();
        // The store still has the initial surname though the desk was told its change was posted.
        QTest::newRow("a posted change is missing")
            << QList{start(0, 1), edit(0, 1, u"Петров"_s, u"Иванов"_s, 10, 20), outcome(0, 1, u"posted"_s, 30)} << none
            << store(u"Иванов"_s) << store(u"Иванов"_s) << u"none of what the desks were told"_s;
        // Refused means not written, so the new surname in the store can't be explained by what
        // the desk was told.
        QTest::newRow("a refused change left a trace")
            << QList{start(0, 1), edit(0, 1, u"Петров"_s, u"Иванов"_s, 10, 20), outcome(0, 1, u"refused"_s, 30)} << none
            << store(u"Петров"_s) << store(u"Петров"_s) << u"none of what the desks were told"_s;
        QTest::newRow("a cancelled change left a trace")
            << QList{start(0, 1), edit(0, 1, u"Петров"_s, u"Иванов"_s, 10, 20), outcome(0, 1, u"cancelled"_s, 30)}
            << none << store(u"Петров"_s) << store(u"Петров"_s) << u"none of what the desks were told"_s;
        // After an uncertain outcome both ends are right: this row has the new surname stored, the
        // next one the old.
        QTest::newRow("an uncertain change stored")
            << QList{start(0, 1), edit(0, 1, u"Петров"_s, u"Иванов"_s, 10, 20), outcome(0, 1, u"uncertain"_s, 30)}
            << none << store(u"Петров"_s) << store(u"Петров"_s) << QString();
        QTest::newRow("an uncertain change not stored")
            << QList{start(0, 1), edit(0, 1, u"Петров"_s, u"Иванов"_s, 10, 20), outcome(0, 1, u"uncertain"_s, 30)}
            << none << store(u"Иванов"_s) << store(u"Иванов"_s) << QString();
        // There is no outcome event at all, as the desk died first; the change may then be in the
        // store without being a finding.
        QTest::newRow("a desk killed while posting") << QList{start(0, 1), edit(0, 1, u"Петров"_s, u"Иванов"_s, 10, 20)}
                                                     << none << store(u"Петров"_s) << store(u"Петров"_s) << QString();
        // Desk 1 began at 40, after the first change was acknowledged at 30, and saw its value, so
        // replacing it is no loss.
        QTest::newRow("a change replaced by a later acknowledged one")
            << QList{start(0, 1), start(1, 1), edit(0, 1, u"Петров"_s, u"Иванов"_s, 10, 20),
                     outcome(0, 1, u"posted"_s, 30), edit(1, 1, u"Сидоров"_s, u"Петров"_s, 40, 50),
                     outcome(1, 1, u"posted"_s, 60)}
            << none << store(u"Сидоров"_s) << store(u"Сидоров"_s) << QString();
        // Desk 0 began its edit at 10 and saw Иванов, but posted at 100, after desk 1's change was
        // acknowledged at 40. Both were told their change was posted, yet Сидоров was overwritten
        // by a desk that never saw it.
        QTest::newRow("a lost update")
            << QList{start(0, 1), start(1, 1), edit(0, 1, u"Петров"_s, u"Иванов"_s, 10, 100),
                     edit(1, 1, u"Сидоров"_s, u"Иванов"_s, 20, 30), outcome(1, 1, u"posted"_s, 40),
                     outcome(0, 1, u"posted"_s, 110)}
            << none << store(u"Петров"_s) << store(u"Петров"_s) << u"lost update"_s;
        // The outcome names key 2, and the store has no such row.
        QTest::newRow("a posted insert is missing")
            << QList{start(0, 1), write(0, 1, u"insert"_s, G, 0, kNewGraduate, {}, 10, 20),
                     outcome(0, 1, u"posted"_s, 30, 2)}
            << none << store(u"Иванов"_s) << store(u"Иванов"_s) << u"missing"_s;
        // Key 2 is the acknowledged row; key 3 holds the same values and is the one nobody was
        // told of.
        QTest::newRow("a posted insert stored twice")
            << QList{start(0, 1), write(0, 1, u"insert"_s, G, 0, kNewGraduate, {}, 10, 20),
                     outcome(0, 1, u"posted"_s, 30, 2)}
            << none << store(u"Иванов"_s, {{2, u"Новый"_s}, {3, u"Новый"_s}})
            << store(u"Иванов"_s, {{2, u"Новый"_s}, {3, u"Новый"_s}}) << u"no desk was told of it"_s;
        // The desk got no key, so row 3 can be tied to this insert only by its values.
        QTest::newRow("an uncertain insert stored once")
            << QList{start(0, 1), write(0, 1, u"insert"_s, G, 0, kNewGraduate, {}, 10, 20),
                     outcome(0, 1, u"uncertain"_s, 30)}
            << none << store(u"Иванов"_s, {{3, u"Новый"_s}}) << store(u"Иванов"_s, {{3, u"Новый"_s}}) << QString();
        // One uncertain insert accounts for one row at most, so the second copy is a finding.
        QTest::newRow("an uncertain insert stored twice")
            << QList{start(0, 1), write(0, 1, u"insert"_s, G, 0, kNewGraduate, {}, 10, 20),
                     outcome(0, 1, u"uncertain"_s, 30)}
            << none << store(u"Иванов"_s, {{3, u"Новый"_s}, {4, u"Новый"_s}})
            << store(u"Иванов"_s, {{3, u"Новый"_s}, {4, u"Новый"_s}}) << u"no desk was told of it"_s;
        // The second write keeps the edit time 10 and the same values: it is the same edit posted
        // again, at 40. One row, under the acknowledged key 3, is the right end.
        QTest::newRow("an uncertain insert posted again, stored once")
            << QList{start(0, 1), write(0, 1, u"insert"_s, G, 0, kNewGraduate, {}, 10, 20),
                     outcome(0, 1, u"uncertain"_s, 30), write(0, 2, u"insert"_s, G, 0, kNewGraduate, {}, 10, 40),
                     outcome(0, 2, u"posted"_s, 50, 3)}
            << none << store(u"Иванов"_s, {{3, u"Новый"_s}}) << store(u"Иванов"_s, {{3, u"Новый"_s}}) << QString();
        // Here the first attempt was stored as well, so the user has a duplicate: key 3 is
        // acknowledged, key 4 is not.
        QTest::newRow("an uncertain insert posted again, stored twice")
            << QList{start(0, 1), write(0, 1, u"insert"_s, G, 0, kNewGraduate, {}, 10, 20),
                     outcome(0, 1, u"uncertain"_s, 30), write(0, 2, u"insert"_s, G, 0, kNewGraduate, {}, 10, 40),
                     outcome(0, 2, u"posted"_s, 50, 3)}
            << none << store(u"Иванов"_s, {{3, u"Новый"_s}, {4, u"Новый"_s}})
            << store(u"Иванов"_s, {{3, u"Новый"_s}, {4, u"Новый"_s}}) << u"no desk was told of it"_s;
        // Only the graduate's deletion is in the history; the language row with key 5 must be
        // accepted as gone along with him.
        QTest::newRow("a deleted graduate with his details gone")
            << QList{start(0, 1), write(0, 1, u"delete"_s, G, 1, {}, {}, 10, 20), outcome(0, 1, u"posted"_s, 30)}
            << none << store(QString()) << store(QString()) << QString();
        QTest::newRow("a deleted graduate still there")
            << QList{start(0, 1), write(0, 1, u"delete"_s, G, 1, {}, {}, 10, 20), outcome(0, 1, u"posted"_s, 30)}
            << none << store(u"Иванов"_s) << store(u"Иванов"_s) << u"deletion was acknowledged"_s;
        // No desk wrote anything, and graduate 1 is still there, so nothing explains the loss of
        // his row 5.
        QTest::newRow("a detail lost while its graduate stays")
            << QList{start(0, 1)} << none << store(u"Иванов"_s, {}, false) << store(u"Иванов"_s, {}, false)
            << u"Владениеязыком/5 is missing"_s;
        // The restore runs from 500 to 510 and names backup "b", which the test fills with the
        // initial store. Writes at 10 to 30 fall before it, those at 550 to 610 after it.
        const QJsonObject restore{{u"ev"_s, u"fault"_s}, {u"kind"_s, u"restore"_s}, {u"backup"_s, u"b"_s},
                                  {u"from"_s, 500.0},    {u"done"_s, 510.0},       {u"t"_s, 510.0}};
        // The change acknowledged at 30 is undone by the restore at 500, so finding the old
        // surname is right.
        QTest::newRow("the restored backup's values")
            << QList{start(0, 1), edit(0, 1, u"Петров"_s, u"Иванов"_s, 10, 20), outcome(0, 1, u"posted"_s, 30)}
            << QList{restore} << store(u"Иванов"_s) << store(u"Иванов"_s) << QString();
        // Desk 0 started at 1 and was still running when the store was replaced, so an
        // acknowledgement at 610 is a finding even though the final store holds the value.
        QTest::newRow("a write acknowledged after a restore")
            << QList{start(0, 1), edit(0, 1, u"Петров"_s, u"Иванов"_s, 550, 600), outcome(0, 1, u"posted"_s, 610)}
            << QList{restore} << store(u"Петров"_s) << store(u"Петров"_s) << u"restored from a backup"_s;
        // The edit starts at 40, after the deletion was acknowledged at 30, so no overlap of the
        // two can excuse the acknowledgement at 60.
        QTest::newRow("a change acknowledged after the row's deletion")
            << QList{start(0, 1), start(1, 1), write(0, 1, u"delete"_s, G, 1, {}, {}, 10, 20),
                     outcome(0, 1, u"posted"_s, 30), edit(1, 1, u"Петров"_s, u"Иванов"_s, 40, 50),
                     outcome(1, 1, u"posted"_s, 60)}
            << none << store(u"Петров"_s) << store(u"Петров"_s) << u"acknowledged after its deletion"_s;
        // The restore brings row 1 back, and desk 1 starts at 520, after it was done at 510. Its
        // change is therefore an ordinary one, unlike that of a desk running since before the
        // restore.
        QTest::newRow("a change of a deleted row that a restored backup brought back")
            << QList{start(0, 1), write(0, 1, u"delete"_s, G, 1, {}, {}, 10, 20), outcome(0, 1, u"posted"_s, 30),
                     start(1, 520), edit(1, 1, u"Петров"_s, u"Иванов"_s, 550, 600), outcome(1, 1, u"posted"_s, 610)}
            << QList{restore} << store(u"Петров"_s) << store(u"Петров"_s) << QString();
        // A refusal with the message that the database file was replaced or deleted while the
        // program ran. The refused change leaves no trace in these rows, so they test only whether
        // the message was justified.
        const auto refusedAsReplaced = [](qint64 t) {
            QJsonObject o = outcome(0, 1, u"refused"_s, t);
            o.insert(u"told"_s, QJsonArray{u"ADOTablevbip: Файл базы данных \"/o/BD.sqlite\" заменён или удалён, пока "
                                           u"программа работала; перезапустите программу."_s});
            return o;
        };
        QTest::newRow("told the store was replaced, no backup restored")
            << QList{start(0, 1), edit(0, 1, u"Петров"_s, u"Иванов"_s, 10, 20), refusedAsReplaced(30)} << none
            << store(u"Иванов"_s) << store(u"Иванов"_s) << u"but no backup was restored since it started"_s;
        QTest::newRow("told the store was replaced, a backup restored before")
            << QList{start(0, 1), edit(0, 1, u"Петров"_s, u"Иванов"_s, 550, 600), refusedAsReplaced(610)}
            << QList{restore} << store(u"Иванов"_s) << store(u"Иванов"_s) << QString();
        // The fault stopped at taking the backup: it has no backup name and no done time, so it
        // must not count as a restore that would justify the message.
        const QJsonObject noBackup{{u"ev"_s, u"fault"_s}, {u"kind"_s, u"restore"_s}, {u"failed"_s, u"backup"_s},
                                   {u"from"_s, 500.0}, {u"t"_s, 500.0}};
        QTest::newRow("told the store was replaced, the backup could not be taken")
            << QList{start(0, 1), edit(0, 1, u"Петров"_s, u"Иванов"_s, 550, 600), refusedAsReplaced(610)}
            << QList{noBackup} << store(u"Иванов"_s) << store(u"Иванов"_s)
            << u"but no backup was restored since it started"_s;
        // The desk started at 520, after the restore was done at 510, so it opened the restored
        // store and that restore can't justify the message.
        QTest::newRow("told the store was replaced, the backup restored before the desk started")
            << QList{start(0, 520), edit(0, 1, u"Петров"_s, u"Иванов"_s, 550, 600), refusedAsReplaced(610)}
            << QList{restore} << store(u"Иванов"_s) << store(u"Иванов"_s)
            << u"but no backup was restored since it started"_s;
        // The store is as it should be; only the rows shown by desk 0 differ from it.
        QTest::newRow("a desk that shows other rows")
            << QList{start(0, 1)} << none << store(u"Иванов"_s) << store(u"Петров"_s) << u"desk 0 shows other rows"_s;
    }

    void findsWhatTheDesksWereNotTold()
    {
        QFETCH(QList<QJsonObject>, events);
        QFETCH(QList<QJsonObject>, office);
        QFETCH(Rows, final);
        QFETCH(Rows, shown);
        QFETCH(QString, found);
        CheckInput in;
        in.deskEvents = events;
        in.officeEvents = office;
        // Each row starts from the same store, graduate Иванов with his language, and backup "b"
        // is equal to it. A row of the table that needs another starting point would need a column
        // of its own.
        in.initial = store(u"Иванов"_s);
        in.backups.insert(u"b"_s, store(u"Иванов"_s));
        in.final = final;
        in.deskRows.insert(0, shown);
        const QList<Violation> violations = check(in);
        QStringList texts;
        for (const Violation &v : violations)
            texts << v.text;
        // A row with no expected text must give no violations at all. Otherwise one of the texts
        // has to contain the expected part; further violations beside it don't fail the row, but
        // all are printed when the match fails.
        if (found.isEmpty()) {
            QVERIFY2(violations.isEmpty(), qPrintable(texts.join(u'\n')));
        } else {
            QVERIFY2(!violations.isEmpty(), "nothing found");
            QVERIFY2(texts.join(u'\n').contains(found), qPrintable(texts.join(u'\n')));
        }
    }
};

QTEST_GUILESS_MAIN(TestSoakCheck)
#include "test_soak_check.moc"
