// The data module over a real store: loading and its failures, moving,
// editing, master and detail, lookups, the filter, queries, optimistic
// locking and the store's own rules.
#include "data/datamodule.h"
#include "store_fixture.h"

#include <QFile>
#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

using db::DatasetState;

namespace {

// Fills a fresh store with a small set of rows whose keys and gaps the tests below count on.
// Graduates get keys 1 to 3 in this order; specialty 999 and language 7 exist nowhere, so their
// lookups must come out empty. Tests then load one or two data modules over the store, act on
// their datasets and read the result back with plain SQL, which tells what was really stored from
// what is merely buffered.
void seed(TempStore &s)
{
    s.exec(u"INSERT INTO \"Специальность\" VALUES (230103, 'Автоматизированные системы обработки информации'), "
                          u"(80110, 'Экономика и бухгалтерский учёт')"_s);
    s.exec(u"INSERT INTO \"Язык\" (\"Наименование\") VALUES ('Английский'), ('Немецкий')"_s);
    s.exec(u"INSERT INTO \"Город\" (\"Наименование\") VALUES ('Пермь')"_s);
    s.exec(u"INSERT INTO \"Олимпиада\" (\"Наименование\", \"Город\", \"Внутриколеджа\") "
                          u"VALUES ('Олимпиада по информатике', 1, TRUE)"_s);
    // The rows differ on purpose: one surname in capitals for comparisons that ignore case, a date
    // with and one without a time, a missing patronymic and a missing date.
    s.exec(u"INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\", \"Отчество\", \"Специальность\", "
                          u"\"Среднийбалл\", \"Годвыпуска\") VALUES "
                          u"('Иванов', 'Иван', 'Иванович', 230103, 4.5, '2007-06-25'), "
                          u"('Петров', 'Пётр', NULL, 80110, 5, '2008-06-20 00:00:00'), "
                          u"('ИВАНОВА', 'Анна', 'Сергеевна', 999, 4, NULL)"_s);
    // Graduate 1 has languages 1 and 2, graduate 2 has language 1, and graduate 3 has the
    // unmatched 7. That makes four rows, the base for the counts in the master and detail tests.
    s.exec(u"INSERT INTO \"Владениеязыком\" (\"Выпскник\", \"Язык\") VALUES (1, 1), (2, 1), (1, 2), (3, 7)"_s);
    s.exec(u"INSERT INTO \"Участиеволимп\" (\"Выпускник\", \"Олимпиада\", \"Результат\") VALUES (1, 1, 'диплом I степени')"_s);
    // Graduate 1 has two results, 5 and 4, graduate 2 has one, and graduate 3 none. A join with
    // the graduates therefore lists the first one twice.
    s.exec(u"INSERT INTO \"Резульатапрактики\" (\"Выпускник\", \"Место\", \"Прошел\") VALUES (1, 1, 5), (1, 1, 4), (2, 1, 3)"_s);
}

// Builds a data module and collects what it reports. The list is declared before the module
// because reports already arrive while the module is being constructed.
struct Loaded {
    QStringList reports;
    std::unique_ptr<TDataModule1> dm;
    explicit Loaded(const QString &path)
    {
        dm = std::make_unique<TDataModule1>([this](const QString &m) { reports << m; }, path);
    }
};

} // namespace

// Each slot seeds its own store, so tests may change rows freely. What they share is the default
// locale, set once before the first of them.
class TestDataModule : public QObject {
    Q_OBJECT
private slots:
    // Sets the decimal comma and day-first dates that the texts in these tests use. A test that
    // switches the locale has to put this one back.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void loadsEveryDatasetOnItsFirstRow()
    {
        TempStore s;
        seed(s);
        Loaded l(s.path);
        QVERIFY2(l.reports.isEmpty(), qPrintable(l.reports.join('\n')));
        // Checked one by one and by name, so a failure tells which dataset stayed closed.
        for (db::Dataset *ds : l.dm->datasetsInLoadOrder())
            QVERIFY2(ds->isActive(), qPrintable(ds->name()));
        auto &vbip = l.dm->ADOTablevbip;
        QCOMPARE(vbip.recordCount(), 3);
        QCOMPARE(vbip.fieldByName("Фамилия")->asString(), u"Иванов"_s);
        // A loaded dataset stands on row 0 with the begin flag set and, as there are rows, the end
        // flag clear.
        QVERIFY(vbip.bof());
        QVERIFY(!vbip.eof());
        // Details are restricted to the first graduate once it opened.
        QCOMPARE(shownColumn(l.dm->ADOTablevlad, "TOWN"), (QStringList{"Английский", "Немецкий"}));
        QCOMPARE(l.dm->ADOTablerezpr.recordCount(), 2);
        // Queries hold the results of their first texts.
        QCOMPARE(l.dm->ADOQuery1.recordCount(), 0);
        QCOMPARE(l.dm->ADOQuery2.recordCount(), 3);
        // The join carries two key columns, one for each table, told apart by the table name in
        // the field name. Editing its rows later depends on both.
        QCOMPARE(l.dm->ADOQuery2.fieldByName("Выпускник.Код")->asInteger(), 1);
        QCOMPARE(l.dm->ADOQuery2.fieldByName("Резульатапрактики.Код")->asInteger(), 1);
        QCOMPARE(l.dm->ADOQuery3.fieldByName("Expr1000")->asFloat(), 4.5);
        // Grid columns: visible fields and their titles.
        QStringList titles;
        // Hidden fields such as keys are skipped, so the list is what a grid would show, in field
        // order.
        for (const auto &f : l.dm->ADOQuery1.fields())
            if (f->isVisible())
                titles << f->displayLabel();
        QCOMPARE(titles, (QStringList{"Фамилия", "Имя", "Отчество", "Специальность", "Дата выпуска", "Средний балл"}));
        titles.clear();
        for (const auto &f : l.dm->ADOQuery2.fields())
            if (f->isVisible())
                titles << f->displayLabel();
        QCOMPARE(titles, (QStringList{"Фамилия", "Имя", "Отчество", "Дата выпуска", "Средний балл", "Выпускник"}));
    }

    void missingStoreGivesTwentyReportsAndRetriesLater()
    {
        // The argument false yields a path with no store behind it, so loading has to fail.
        TempStore s(false);
        Loaded l(s.path);
        const bool server = storesOnServer();
        // A server that cannot be reached is tried once and reported once.
        QCOMPARE(l.reports.size(), server ? 1 : 20);
        // The server's report must name both the absent database and the connection file; the file
        // store's must name the file it did not find.
        for (const QString &r : l.reports)
            QVERIFY2(server ? r.contains(s.database->name() + "_missing") && r.contains("BD.connection")
                            : r.startsWith("Could not find file '") && r.contains("BD.sqlite"),
                     qPrintable(r));
        for (db::Dataset *ds : l.dm->datasetsInLoadOrder())
            QVERIFY(!ds->isActive());
        if (!server)
            QVERIFY(!QFile::exists(s.path)); // nothing was created
        // Using a dataset that failed to open raises an error that starts with the dataset's name,
        // so the user can tell which one it was.
        QVERIFY(storeFailureOf([&] { l.dm->ADOTablevbip.first(); }).startsWith("ADOTablevbip: "));
        // Once the store is there, opening a dataset tries the connection again.
        if (server) {
            // The path already points at a database with this name, so creating it and running the
            // schema makes that same path valid without building a new data module.
            pgtest::adminExec(u"CREATE DATABASE \"%1_missing\""_s.arg(s.database->name()));
            QFile schema(":/store/schema_pg.sql");
            QVERIFY(schema.open(QIODevice::ReadOnly));
            auto made = db::makeStore(s.path);
            made->open();
            made->execScript(QString::fromUtf8(schema.readAll()));
        } else {
            store::createEmpty(s.path);
        }
        // Opening one dataset is enough to bring the shared connection back; nothing else is
        // called to reconnect.
        l.dm->ADOTablevbip.open();
        QVERIFY(l.dm->ADOTablevbip.isActive());
        QVERIFY(l.dm->ADOConnection1.isOpen());
        // The server answering again opens every dataset that stayed closed.
        if (server)
            for (db::Dataset *ds : l.dm->datasetsInLoadOrder())
                QVERIFY2(ds->isActive(), qPrintable(ds->name()));
    }

    void openFailures_data()
    {
        // Each row gives the damage as SQL statements, the dataset expected to fail and a part of
        // the message. An empty message means the dataset must open in spite of the change.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("dataset");
        QTest::addColumn<QString>("message");
        QTest::newRow("not a database") << "garbage" << "ADOTablevbip" << "file is not a database";
        // The server words the failure itself, while the file store puts the dataset's name in
        // front, so the expected text depends on the kind of store.
        QTest::newRow("missing table") << "DROP TABLE \"Язык\"" << "ADOTableezbik"
                                       << (storesOnServer() ? "не выполнил запрос: relation \"Язык\" does not exist"
                                                            : "ADOTableezbik: no such table: Язык");
        QTest::newRow("missing column")
            << "ALTER TABLE \"Выпускник\" DROP COLUMN \"Имя\"" << "ADOTablevbip" << "ADOTablevbip: Field 'Имя' not found";
        // The dropped column is "Прошел", but the message speaks of "Результат": the report uses
        // the field's name, which here differs from its column's.
        QTest::newRow("missing labelled column")
            << "ALTER TABLE \"Резульатапрактики\" DROP COLUMN \"Прошел\"" << "ADOTablerezpr"
            << "ADOTablerezpr: Field 'Результат' not found";
        // The old column is renamed out of the way and a new one takes its name, which changes the
        // type with statements that both kinds of store accept.
        QTest::newRow("type mismatch")
            << "ALTER TABLE \"Выпускник\" RENAME COLUMN \"Среднийбалл\" TO \"x\"; "
               "ALTER TABLE \"Выпускник\" ADD COLUMN \"Среднийбалл\" VARCHAR(10)"
            << "ADOTablevbip" << "ADOTablevbip: Type mismatch for field 'Среднийбалл', expecting: Float actual: WideString";
        // Integer kinds are interchangeable, as are floating-point kinds.
        QTest::newRow("other integer and real kinds")
            << "ALTER TABLE \"Выпускник\" RENAME COLUMN \"Специальность\" TO \"x\"; "
               "ALTER TABLE \"Выпускник\" ADD COLUMN \"Специальность\" SMALLINT; "
               "ALTER TABLE \"Выпускник\" RENAME COLUMN \"Среднийбалл\" TO \"y\"; "
               "ALTER TABLE \"Выпускник\" ADD COLUMN \"Среднийбалл\" NUMERIC(5,2)"
            << "ADOTablevbip" << "";
    }

    void openFailures()
    {
        QFETCH(QString, setup);
        QFETCH(QString, dataset);
        QFETCH(QString, message);
        TempStore s;
        seed(s);
        if (setup == "garbage") {
            if (storesOnServer())
                QSKIP("a file that is no store is a matter of the file store only");
            // The connection is closed before the file is overwritten. SQLite's -wal and -shm
            // companions go too, as they belong to the old content and could otherwise be read
            // along with the new file.
            s.conn.reset();
            QFile::remove(s.path + "-wal");
            QFile::remove(s.path + "-shm");
            QFile f(s.path);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // These 8192 bytes do not begin with SQLite's header, so the file is refused as no
            // database.
            f.write(QByteArray(8192, 'x'));
        } else if (!setup.isEmpty()) {
            // Statements run one at a time, which is why the setup texts separate them with "; ".
            for (const QString &stmt : setup.split("; "))
                s.exec(stmt);
        }
        // Loaded after the damage is done, since the datasets open during construction.
        Loaded l(s.path);
        db::Dataset *target = nullptr;
        for (db::Dataset *ds : l.dm->datasetsInLoadOrder())
            if (ds->name() == dataset)
                target = ds;
        QVERIFY(target);
        if (message.isEmpty()) {
            QVERIFY2(l.reports.isEmpty(), qPrintable(l.reports.join('\n')));
            QVERIFY(target->isActive());
            return;
        }
        QVERIFY(!target->isActive());
        // One cause can bring several reports, because other datasets may rest on the same table,
        // so the text may stand in any of them.
        QVERIFY2(std::any_of(l.reports.begin(), l.reports.end(), [&](const QString &r) { return r.contains(message); }),
                 qPrintable(l.reports.join('\n')));
        if (setup != "garbage") {
            // Only the datasets over the broken table fail.
            QVERIFY(l.dm->ADOTablegor.isActive());
        }
    }

    void movesAndFlags()
    {
        TempStore s;
        seed(s);
        Loaded l(s.path);
        auto &ds = l.dm->ADOTablevbip;
        // The record number and both flags expected after the operation. Steps build on each
        // other, so their order matters.
        struct Step { const char *op; int recNo; bool bof; bool eof; };
        // Arriving at row 0 with prior leaves the begin flag clear; the next prior cannot move and
        // sets it. The end works the same way: next onto row 2 keeps it clear and one more next
        // sets it.
        const Step steps[] = {
            {"first", 0, true, false}, {"prior", 0, true, false}, {"next", 1, false, false},
            {"prior", 0, false, false}, {"prior", 0, true, false}, {"last", 2, false, true},
            {"next", 2, false, true}, {"prior", 1, false, false}, {"next", 2, false, false},
            {"next", 2, false, true},
        };
        for (const Step &st : steps) {
            const QByteArray op(st.op);
            if (op == "first") ds.first();
            else if (op == "last") ds.last();
            else if (op == "next") ds.next();
            else ds.prior();
            QVERIFY2(ds.recNo() == st.recNo && ds.bof() == st.bof && ds.eof() == st.eof,
                     qPrintable(QString("%1: recNo %2 bof %3 eof %4").arg(st.op).arg(ds.recNo()).arg(ds.bof()).arg(ds.eof())));
        }
        // The loop the workbooks use visits each row once.
        QStringList names;
        // The loop relies on the end flag coming up only after a next that finds no row. With
        // three rows the third next sets it, so the last row is still visited.
        for (ds.first(); !ds.eof(); ds.next())
            names << ds.fieldByName("Фамилия")->asString();
        QCOMPARE(names, (QStringList{"Иванов", "Петров", "ИВАНОВА"}));
        // An empty dataset has both flags set.
        auto &empty = l.dm->ADOTablepr;
        QVERIFY(empty.isEmpty() && empty.bof() && empty.eof());
        empty.next();
        QVERIFY(empty.bof() && empty.eof());
    }

    void editingStates()
    {
        TempStore s;
        seed(s);
        Loaded l(s.path);
        auto &gor = l.dm->ADOTablegor;
        // The field pointer is taken once and used through posts, cancels and a refresh: it stands
        // for the column of whichever record is current.
        auto *name = gor.fieldByName("Наименование");

        // A changed record is posted by a move.
        gor.edit();
        name->setValue("Екатеринбург");
        // There is a single city, so the move has nowhere to go, and the change must be posted all
        // the same.
        gor.next();
        QCOMPARE(gor.state(), DatasetState::Browse);
        QCOMPARE(s.scalar("SELECT \"Наименование\" FROM \"Город\" WHERE \"Код\" = 1").toString(), u"Екатеринбург"_s);

        // An unchanged new record is dropped by a move; a changed one is stored.
        gor.insert();
        // A new record counts at once: one stored city and one unposted make 2. Moving away from
        // it untouched brings the count back to 1.
        QCOMPARE(gor.recordCount(), 2);
        gor.first();
        QCOMPARE(gor.recordCount(), 1);
        gor.append();
        name->setValue("Пермь");
        gor.first();
        QCOMPARE(gor.recordCount(), 2);
        QCOMPARE(s.scalar("SELECT count(*) FROM \"Город\"").toInt(), 2);

        // Delete of a new record only discards it.
        gor.insert();
        name->setValue("Не сохранять");
        // The record is discarded although it holds a typed name, because remove acts on it before
        // it has reached the store.
        gor.remove();
        QCOMPARE(gor.state(), DatasetState::Browse);
        QCOMPARE(s.scalar("SELECT count(*) FROM \"Город\"").toInt(), 2);

        // Cancel restores the stored value.
        gor.edit();
        name->setValue("Другое");
        gor.cancel();
        QCOMPARE(name->asString(), u"Екатеринбург"_s);

        // Edit on an empty dataset starts a new record.
        auto &pr = l.dm->ADOTablepr;
        pr.edit();
        QCOMPARE(pr.state(), DatasetState::Insert);
        pr.cancel();
        QVERIFY(pr.isEmpty());

        // Refresh reads changes made elsewhere and keeps the current record.
        gor.last();
        // The key and not the position identifies the record across the refresh, since rows added
        // elsewhere may shift positions.
        const qint64 key = gor.fieldByName("Код")->asInteger();
        s.exec("INSERT INTO \"Город\" (\"Наименование\") VALUES ('Казань')");
        // Changes the current city behind the dataset's back. After the refresh the same key must
        // be current and show the new name, with three cities in all.
        s.exec("UPDATE \"Город\" SET \"Наименование\" = 'Новое' WHERE \"Код\" = ?", {key});
        gor.refresh();
        QCOMPARE(gor.recordCount(), 3);
        QCOMPARE(gor.fieldByName("Код")->asInteger(), key);
        QCOMPARE(name->asString(), u"Новое"_s);

        // Keys are never reused: the new row after a delete gets a fresh one.
        gor.last();
        const qint64 lastKey = gor.fieldByName("Код")->asInteger();
        gor.remove();
        gor.append();
        name->setValue("Омск");
        gor.post();
        // The row with the highest key has just been deleted. A store that took the highest
        // remaining key plus one would hand out that number again, and old references could then
        // point at the new city.
        QVERIFY(gor.fieldByName("Код")->asInteger() > lastKey);
    }

    void fieldConversions_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("error");
        // The whole text must be a number: the leading "23" in "23a" does not count as a partial
        // success.
        QTest::newRow("integer") << "Специальность" << "23a" << "'23a' is not a valid integer value for field 'Специальность'";
        QTest::newRow("float") << "Среднийбалл" << "4,5,1" << "'4,5,1' is not a valid floating point value for field 'Среднийбалл'";
        // The comma is the decimal separator of the Russian locale set at the start of the run.
        QTest::newRow("float ok") << "Среднийбалл" << "4,75" << "";
        QTest::newRow("integer ok") << "Специальность" << "230103" << "";
    }

    void fieldConversions()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        QFETCH(QString, error);
        TempStore s;
        seed(s);
        Loaded l(s.path);
        auto &vbip = l.dm->ADOTablevbip;
        vbip.edit();
        db::Field *f = vbip.fieldByName(field);
        // Remembered to show that a refused text leaves the field as it was and does not empty it.
        const QVariant before = f->value();
        QString got;
        try {
            f->setAsString(text);
        } catch (const db::ConvertError &e) {
            got = e.message();
        }
        QCOMPARE(got, error);
        // Good or bad, a conversion must not end the edit.
        QCOMPARE(vbip.state(), DatasetState::Edit);
        if (!error.isEmpty())
            QCOMPARE(f->value(), before);
        else
            QCOMPARE(f->asString(), text);
    }

    void textIsCutToSizeAndReadOnlyFieldsRefuse()
    {
        TempStore s;
        seed(s);
        Loaded l(s.path);
        auto &vbip = l.dm->ADOTablevbip;
        vbip.edit();
        vbip.fieldByName("Фамилия")->setValue(QString(60, QChar(u'ж')));
        // A long text is shortened to the field's size of 50 without an error, unlike a bad
        // number.
        QCOMPARE(vbip.fieldByName("Фамилия")->asString().size(), 50);
        // The dataset is in edit here, so the refusal comes from the key field itself and not from
        // the state.
        QCOMPARE(storeFailureOf([&] { vbip.fieldByName("Код")->setValue(5); }),
                 u"ADOTablevbip: Field 'Код' cannot be modified"_s);
        vbip.cancel();
        QCOMPARE(storeFailureOf([&] { vbip.fieldByName("Имя")->setValue("x"); }),
                 u"ADOTablevbip: Dataset not in edit or insert mode"_s);
        QCOMPARE(storeFailureOf([&] { vbip.fieldByName("Нет"); }), u"ADOTablevbip: Field 'Нет' not found"_s);
        // Dates come back from ISO text, with or without a time.
        QCOMPARE(vbip.fieldByName("Годвыпуска")->value().toDateTime(), QDateTime(QDate(2007, 6, 25), QTime(0, 0)));
        vbip.next();
        QCOMPARE(vbip.fieldByName("Годвыпуска")->value().toDateTime(), QDateTime(QDate(2008, 6, 20), QTime(0, 0)));
        vbip.edit();
        vbip.fieldByName("Годвыпуска")->setValue(QDateTime(QDate(2009, 7, 1), QTime(0, 0)));
        vbip.post();
        // A value at midnight is stored as the plain date, with no time part behind it.
        QCOMPARE(s.scalar("SELECT \"Годвыпуска\" FROM \"Выпускник\" WHERE \"Код\" = 2").toString(), u"2009-07-01"_s);
    }

    void masterAndDetail()
    {
        TempStore s;
        seed(s);
        Loaded l(s.path);
        auto &vbip = l.dm->ADOTablevbip;
        auto &vlad = l.dm->ADOTablevlad;
        auto *lang = vlad.fieldByName("Язык");

        // Restriction follows the master.
        vbip.next();
        // Graduate 2 has one language row. No call is made on the detail: it follows the master's
        // move by itself.
        QCOMPARE(shownColumn(vlad, "TOWN"), QStringList{"Английский"});
        vbip.next();
        QCOMPARE(vlad.recordCount(), 1);
        QCOMPARE(vlad.fieldByName("TOWN")->asString(), QString()); // key 7 matches no language

        // A new detail row takes the graduate's key without the user typing it.
        vbip.first();
        vlad.append();
        // The link key is filled in as the row is added, before anything is typed.
        QCOMPARE(vlad.fieldByName("Выпскник")->asInteger(), 1);
        lang->setValue(2);
        // Moving the master posts the detail row first.
        vbip.next();
        // Two seeded rows and the new one make 3. It had to be posted before the master moved,
        // while graduate 1 was still the one it belongs to.
        QCOMPARE(s.scalar("SELECT count(*) FROM \"Владениеязыком\" WHERE \"Выпскник\" = 1").toInt(), 3);
        vbip.prior();
        QCOMPARE(vlad.recordCount(), 3);

        // An unchanged new detail row is dropped by a master move.
        vlad.insert();
        // The key filled in by the dataset does not count as a change, so the row is still
        // untouched and is dropped.
        vbip.next();
        vbip.prior();
        QCOMPARE(vlad.recordCount(), 3);

        // A master post settles a pending detail edit.
        vlad.edit();
        // The detail edit is left pending on purpose. Posting the master must store it too, which
        // the Browse state afterwards shows.
        lang->setValue(1);
        vbip.edit();
        vbip.fieldByName("Имя")->setValue("Иоанн");
        vbip.post();
        QCOMPARE(vlad.state(), DatasetState::Browse);

        // No detail row without a stored graduate: while the master is new...
        vbip.append();
        QCOMPARE(vlad.recordCount(), 0);
        // The new graduate has no key yet, so there is nothing a detail row could refer to. The
        // refusal must not disturb either dataset: the detail stays in Browse and the master in
        // Insert.
        const QString refused = storeFailureOf([&] { vlad.insert(); });
        QVERIFY2(refused.startsWith("ADOTablevlad: ") && refused.contains("master"), qPrintable(refused));
        QCOMPARE(vlad.state(), DatasetState::Browse);
        QCOMPARE(vbip.state(), DatasetState::Insert); // the graduate being typed is kept
        vbip.fieldByName("Фамилия")->setValue("Сидоров");
        vbip.post();
        vlad.insert(); // now it is stored
        // Posting gave the graduate a key, and the same insert now succeeds and takes it over.
        QCOMPARE(vlad.fieldByName("Выпскник")->asInteger(), vbip.fieldByName("Код")->asInteger());
        vlad.cancel();

        // ... and while there are no graduates at all.
        TempStore empty;
        Loaded e(empty.path);
        QVERIFY(e.dm->ADOTablevlad.isEmpty());
        // Editing an empty dataset normally starts a new record, so this way in must be refused as
        // well.
        QVERIFY(!storeFailureOf([&] { e.dm->ADOTablevlad.edit(); }).isEmpty());
        QCOMPARE(empty.scalar("SELECT count(*) FROM \"Владениеязыком\"").toInt(), 0);
    }

    void deletingAGraduateDeletesItsDetails()
    {
        TempStore s;
        seed(s);
        Loaded l(s.path);
        auto &vbip = l.dm->ADOTablevbip;
        // Removes graduate 1, who has rows in all three detail tables. Each table is then checked
        // in the store itself.
        vbip.remove();
        QCOMPARE(s.scalar("SELECT count(*) FROM \"Владениеязыком\" WHERE \"Выпскник\" = 1").toInt(), 0);
        QCOMPARE(s.scalar("SELECT count(*) FROM \"Резульатапрактики\" WHERE \"Выпускник\" = 1").toInt(), 0);
        QCOMPARE(s.scalar("SELECT count(*) FROM \"Участиеволимп\"").toInt(), 0);
        // After the removal the following graduate is current and the details show that graduate's
        // rows.
        QCOMPARE(vbip.fieldByName("Фамилия")->asString(), u"Петров"_s);
        QCOMPARE(shownColumn(l.dm->ADOTablevlad, "TOWN"), QStringList{"Английский"});
        // With the master closed the restriction is lifted: no orphans left.
        vbip.close();
        // With no master the detail lists all rows. Those of graduates 2 and 3 remain, and none of
        // graduate 1.
        QCOMPARE(shownColumn(l.dm->ADOTablevlad, "Выпскник"), (QStringList{"2", "3"}));
    }

    void lookups()
    {
        TempStore s;
        seed(s);
        // Replaces the name with one longer than the lookup field. The 15 characters kept are
        // "Олимпиада", a space, "по", a space and "пр".
        s.exec("UPDATE \"Олимпиада\" SET \"Наименование\" = 'Олимпиада по программированию'");
        Loaded l(s.path);
        auto &vbip = l.dm->ADOTablevbip;
        QCOMPARE(vbip.fieldByName("TO")->asString(), u"Автоматизированные системы обработки информации"_s);
        // Cut to the field's size.
        QCOMPARE(l.dm->ADOTableycholimp.fieldByName("TOWN")->asString(), u"Олимпиада по пр"_s);
        QCOMPARE(l.dm->ADOTablerezpr.fieldByName("ww")->asString(), u"отлично"_s);
        // No match.
        vbip.last();
        // The last graduate has specialty 999, which no row carries, so the looked-up name is null
        // and no error is raised.
        QVERIFY(vbip.fieldByName("TO")->isNull());
        // A new key shows its name at once, while still in edit.
        vbip.edit();
        vbip.fieldByName("Специальность")->setValue(80110);
        // The name follows the key typed into the buffer; nothing has been posted.
        QCOMPARE(vbip.fieldByName("TO")->asString(), u"Экономика и бухгалтерский учёт"_s);
        vbip.cancel();
        // A closed lookup dataset gives empty values.
        vbip.first();
        l.dm->ADOTablespec.close();
        // Closing the list dataset empties the name without touching the graduate's own record.
        QVERIFY(vbip.fieldByName("TO")->isNull());
        // Locate moves the list dataset to a key.
        l.dm->ADOTablespec.open();
        QVERIFY(l.dm->ADOTablespec.locate("Код", 80110));
        QCOMPARE(l.dm->ADOTablespec.recNo(), 1);
        // A search that finds nothing leaves the current record where it was, so row 1 stays
        // current.
        QVERIFY(!l.dm->ADOTablespec.locate("Код", 5));
        QCOMPARE(l.dm->ADOTablespec.recNo(), 1);
    }

    void filter()
    {
        TempStore s;
        seed(s);
        // The doubled quote is SQL's way to put one apostrophe into the name. The filter text
        // below uses the same rule.
        s.exec("UPDATE \"Выпускник\" SET \"Фамилия\" = 'О''Брайен' WHERE \"Код\" = 3");
        Loaded l(s.path);
        auto &vbip = l.dm->ADOTablevbip;
        vbip.last();
        vbip.setFiltered(false);
        vbip.setFilter("[Фамилия] = 'О''Брайен'");
        QCOMPARE(vbip.recordCount(), 3); // not on yet
        // Switching on narrows the records and moves to the first one left, hence the begin flag.
        vbip.setFiltered(true);
        QCOMPARE(vbip.recordCount(), 1);
        QCOMPARE(vbip.fieldByName("Код")->asInteger(), 3);
        QVERIFY(vbip.bof());
        // Details follow the filtered master.
        QCOMPARE(shownColumn(l.dm->ADOTablevlad, "Язык"), QStringList{"7"});
        // Changing the text while on posts a pending edit first.
        vbip.edit();
        vbip.fieldByName("Имя")->setValue("Шон");
        // The edited graduate does not match the new filter and leaves the view, so the change has
        // to be stored before that. The lowercase "петров" also finds "Петров": the comparison
        // ignores case.
        vbip.setFilter("[Фамилия] = 'петров'");
        QCOMPARE(s.scalar("SELECT \"Имя\" FROM \"Выпускник\" WHERE \"Код\" = 3").toString(), u"Шон"_s);
        QCOMPARE(shownColumn(vbip, "Фамилия"), QStringList{"Петров"});
        vbip.setFilter("[Фамилия] = ''");
        // No surname is an empty text, so no graduate is left, and without a current master the
        // details are empty as well.
        QVERIFY(vbip.isEmpty());
        QVERIFY(l.dm->ADOTablevlad.isEmpty());
        // Off: every graduate again, on the first.
        vbip.setFiltered(false);
        vbip.setFilter("");
        QCOMPARE(vbip.recordCount(), 3);
        QCOMPARE(vbip.recNo(), 0);
        QCOMPARE(shownColumn(l.dm->ADOTablevlad, "Язык"), (QStringList{"1", "2"}));
        // A malformed expression is refused when switched on.
        vbip.setFilter("[Фамилия] = 'x");
        // The missing closing quote passes while the filter is off, because the text is first read
        // when it is switched on. After the refusal the filter must stay off.
        QVERIFY(storeFailureOf([&] { vbip.setFiltered(true); }).startsWith("ADOTablevbip: "));
        QVERIFY(!vbip.isFiltered());
    }

    void queriesWithParameters()
    {
        TempStore s;
        seed(s);
        Loaded l(s.path);
        auto &q = l.dm->ADOQuery1;
        struct Case { QString pattern; QStringList surnames; };
        // The query adds "%" to the pattern, so each case is a search by beginning. "_е" asks for
        // е as second letter, and "%а" for an а anywhere, since wildcards in the value keep their
        // meaning. The case with a quote matches nothing, as a bound value is compared and not run
        // as SQL.
        const Case cases[] = {
            {"ив", {"Иванов", "ИВАНОВА"}},
            {"ИВАНОВ", {"Иванов", "ИВАНОВА"}},
            {"", {"Иванов", "Петров", "ИВАНОВА"}},
            {"_е", {"Петров"}},
            {"%а", {"Иванов", "ИВАНОВА"}},
            {"'; DROP TABLE \"Выпускник\"; --", {}},
        };
        for (const Case &c : cases) {
            q.close();
            q.setSql("select * from Выпускник where Фамилия like ? || '%'");
            QCOMPARE(q.paramCount(), 1);
            q.setParam(0, c.pattern);
            q.open();
            QCOMPARE(shownColumn(q, "Фамилия"), c.surnames);
        }
        // The quote case above must have left the table and its three rows in place.
        QCOMPARE(s.scalar("SELECT count(*) FROM \"Выпускник\"").toInt(), 3);
        // The lookup of a query's specialty, cut to 20 characters.
        q.close();
        q.setParam(0, "Иванов");
        q.open();
        QCOMPARE(q.fieldByName("TT")->asString(), u"Автоматизированные с"_s);
        // An aggregate over no rows is empty, not zero.
        auto &avg = l.dm->ADOQuery3;
        avg.close();
        // No graduate has specialty 1. The aggregate still yields one row, and its value is null.
        avg.setSql("select avg(Среднийбалл) as \"Expr1000\" from Выпускник where Специальность = ?");
        avg.setParam(0, 1);
        avg.open();
        QCOMPARE(avg.recordCount(), 1);
        QVERIFY(avg.fieldByName("Expr1000")->isNull());
    }

    void editingQueryResults()
    {
        TempStore s;
        seed(s);
        Loaded l(s.path);
        // One table: the row goes back to its graduate by key.
        auto &q1 = l.dm->ADOQuery1;
        q1.close();
        q1.setSql("select * from Выпускник where Среднийбалл >= ?");
        // The grades are 4.5, 5 and 4, so the first two graduates qualify and the last row is
        // Петров.
        q1.setParam(0, 4.5);
        q1.open();
        QCOMPARE(shownColumn(q1, "Фамилия"), (QStringList{"Иванов", "Петров"}));
        QVERIFY(q1.canModify());
        q1.last();
        q1.edit();
        q1.fieldByName("Имя")->setValue("Павел");
        q1.post();
        QCOMPARE(s.scalar("SELECT \"Имя\" FROM \"Выпускник\" WHERE \"Код\" = 2").toString(), u"Павел"_s);
        // Deleting a graduate there deletes it as the graduate window would.
        q1.remove();
        QCOMPARE(s.scalar("SELECT count(*) FROM \"Выпускник\" WHERE \"Код\" = 2").toInt(), 0);
        // His practice result goes with him. From here on the practice table holds the two rows of
        // graduate 1.
        QCOMPARE(s.scalar("SELECT count(*) FROM \"Резульатапрактики\" WHERE \"Выпускник\" = 2").toInt(), 0);

        // The join: each column to its own table; the graduate listed twice
        // shows the change in both rows.
        auto &q2 = l.dm->ADOQuery2;
        q2.close();
        // Both keys are selected under names of their own, so that each changed column can be
        // written to the right row of its own table.
        q2.setSql("select distinct Выпускник.Код as \"Выпускник.Код\", Фамилия, Имя, Отчество, Специальность, "
                  "Среднийбалл, Годвыпуска, Резульатапрактики.Код as \"Резульатапрактики.Код\", "
                  "Резульатапрактики.Выпускник, Место, Прошел from Выпускник, Резульатапрактики "
                  "where Выпускник.Код = Резульатапрактики.Выпускник and Прошел >= ?");
        // Results 5 and 4 both pass, so graduate 1 appears twice.
        q2.setParam(0, 4);
        q2.open();
        QCOMPARE(shownColumn(q2, "Фамилия"), (QStringList{"Иванов", "Иванов"}));
        q2.edit();
        q2.fieldByName("Фамилия")->setValue("Иваненко");
        // This changes the first result from 5 to 3 while the surname goes to the other table,
        // both with one post. The smallest and largest results are then 3 and 4.
        q2.fieldByName("Прошел")->setValue(3);
        q2.post();
        QCOMPARE(s.scalar("SELECT \"Фамилия\" FROM \"Выпускник\" WHERE \"Код\" = 1").toString(), u"Иваненко"_s);
        QCOMPARE(s.scalar("SELECT min(\"Прошел\") || ',' || max(\"Прошел\") FROM \"Резульатапрактики\" WHERE \"Выпускник\" = 1").toString(),
                 u"3,4"_s);
        // Still two rows, although the first no longer meets the query's condition: after a post
        // the rows are brought up to date, not selected again.
        QCOMPARE(shownColumn(q2, "Фамилия"), (QStringList{"Иваненко", "Иваненко"}));
        // The second row can be changed too: it was not left stale.
        q2.next();
        q2.edit();
        q2.fieldByName("Фамилия")->setValue("Иванов");
        q2.post();
        // A failure in one table writes nothing to the other.
        s.exec("UPDATE \"Резульатапрактики\" SET \"Прошел\" = 2 WHERE \"Код\" = 2");
        q2.edit();
        q2.fieldByName("Имя")->setValue("Никто");
        q2.fieldByName("Прошел")->setValue(5);
        QCOMPARE(storeFailureOf([&] { q2.post(); }), u"ADOQuery2: "_s + db::kRowNotFoundText);
        // The name had no conflict of its own, but it shares the post with the stale result. Both
        // are stored or neither.
        QCOMPARE(s.scalar("SELECT \"Имя\" FROM \"Выпускник\" WHERE \"Код\" = 1").toString(), u"Иван"_s);
        q2.cancel();
        // Delete removes the practice result, never the graduate.
        q2.remove();
        // The delete goes through although the result was changed elsewhere, and the graduate in
        // the same joined row stays.
        QCOMPARE(s.scalar("SELECT count(*) FROM \"Резульатапрактики\" WHERE \"Код\" = 2").toInt(), 0);
        QCOMPARE(s.scalar("SELECT count(*) FROM \"Выпускник\" WHERE \"Код\" = 1").toInt(), 1);

        // The average is read only.
        QVERIFY(!l.dm->ADOQuery3.canModify());
        QVERIFY(!storeFailureOf([&] { l.dm->ADOQuery3.edit(); }).isEmpty());
    }

    void likeFoldsCaseWithoutBlowingUp()
    {
        TempStore s;
        seed(s);
        // Forty equal letters are the worst case for a matcher that goes back at each "%": it
        // could place the letters of the pattern in a vast number of ways before giving up.
        const QString name = QString(40, QChar(u'а'));
        s.exec("INSERT INTO \"Выпускник\" (\"Фамилия\") VALUES (?)", {name});
        struct Case { QString sql; QVariantList params; int count; };
        // The last two cases test ESCAPE: behind "!" the percent sign is an ordinary character, so
        // '100%' matches and '1000' does not. Their text is constant, so the answer is either all
        // four rows or none.
        const Case cases[] = {
            {"\"Фамилия\" LIKE 'ив%'", {}, 2},
            {"\"Фамилия\" LIKE '%ОВ'", {}, 2},
            {"\"Фамилия\" LIKE '_ванова'", {}, 1},
            {"\"Фамилия\" LIKE ?", {"%а%а%а%а%а%а%а%а%а%а%а%а%я"}, 0},
            {"\"Фамилия\" LIKE ?", {"%а%а%а%а%а%а%а%а%а%а%а%а%а"}, 1},
            {"'100%' LIKE '100!%' ESCAPE '!'", {}, 4}, // every row
            {"'1000' LIKE '100!%' ESCAPE '!'", {}, 0},
        };
        for (const Case &c : cases)
            QCOMPARE(s.scalar("SELECT count(*) FROM \"Выпускник\" WHERE " + c.sql, c.params).toInt(), c.count);
    }

    void masterEditAndCancelKeepOrSettleDetailRows()
    {
        TempStore s;
        seed(s);
        Loaded l(s.path);
        auto &vbip = l.dm->ADOTablevbip;
        auto &vlad = l.dm->ADOTablevlad;
        // A new language row survives the graduate going into edit...
        vlad.append();
        vlad.fieldByName("Язык")->setValue(2);
        // Going into edit keeps the graduate's key, so the detail row has no reason to be settled
        // yet.
        vbip.edit();
        QCOMPARE(vlad.state(), DatasetState::Insert);
        // Two stored languages and the unposted one.
        QCOMPARE(vlad.recordCount(), 3);
        // ... and is stored when the graduate's edit is cancelled.
        vbip.cancel();
        QCOMPARE(vlad.state(), DatasetState::Browse);
        QCOMPARE(s.scalar("SELECT count(*) FROM \"Владениеязыком\" WHERE \"Выпскник\" = 1").toInt(), 3);

        // A pending detail row when the master closes: settled, no stale new row.
        vlad.append();
        vbip.close();
        QCOMPARE(vlad.state(), DatasetState::Browse);
        // The row just added was untouched and is dropped. With the master closed all rows show:
        // four seeded and the one stored above.
        QCOMPARE(vlad.recordCount(), 5);
        // Nothing is pending any more, so this must change nothing. A leftover new record would
        // lower the count.
        vlad.cancel();
        QCOMPARE(vlad.recordCount(), 5);

        // A detail reopened follows the master's current record.
        vbip.open();
        vlad.close();
        // The master moves while the detail is closed. On opening, the detail must take up the
        // current graduate and then follow the move back to graduate 1, who now has the languages
        // 1, 2 and 2.
        vbip.next();
        vlad.open();
        vbip.prior();
        QCOMPARE(shownColumn(vlad, "Язык"), (QStringList{"1", "2", "2"}));
    }

    void conversionsInOtherLocales()
    {
        TempStore s;
        seed(s);
        Loaded l(s.path);
        auto &vbip = l.dm->ADOTablevbip;
        vbip.edit();
        struct Case { QLocale locale; QString text; double grade; QString date; QDate expected; };
        // Years of two digits are expected in the current century. Integer division drops the last
        // two digits, so 2031 gives 2000 and "05" means 2005.
        const int century = QDate::currentDate().year() / 100 * 100;
        const Case cases[] = {
            {QLocale(QLocale::English, QLocale::UnitedStates), "4.5", 4.5, "6/12/05", QDate(century + 5, 6, 12)},
            {QLocale(QLocale::German, QLocale::Germany), "4,5", 4.5, "12.06.05", QDate(century + 5, 6, 12)},
            {QLocale(QLocale::Russian, QLocale::Russia), "4,5", 4.5, "12.06.2005", QDate(2005, 6, 12)},
        };
        for (const Case &c : cases) {
            // The fields convert by the default locale in force at each call, so the same open
            // dataset can be tested under all three.
            QLocale::setDefault(c.locale);
            vbip.fieldByName("Среднийбалл")->setAsString(c.text);
            QCOMPARE(vbip.fieldByName("Среднийбалл")->asFloat(), c.grade);
            vbip.fieldByName("Годвыпуска")->setAsString(c.date);
            QCOMPARE(vbip.fieldByName("Годвыпуска")->value().toDate(), c.expected);
            // What the field shows reads back as the same date.
            const QString shown = vbip.fieldByName("Годвыпуска")->asString();
            // Shown text is fed back in because an edit control does just that: a form that lost
            // the century would change the date on leaving the field.
            vbip.fieldByName("Годвыпуска")->setAsString(shown);
            QCOMPARE(vbip.fieldByName("Годвыпуска")->value().toDate(), c.expected);
        }
        // A group separator is no decimal separator.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // In this locale the comma groups thousands. Ignoring it would turn 4,5 into 45, so the
        // text is refused.
        QVERIFY(storeFailureOf([&] { vbip.fieldByName("Среднийбалл")->setAsString("4,5"); }).contains("not a valid floating point"));
        // Puts back the locale that initTestCase set, as it is not set again for later tests.
        QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    }

    void optimisticLocking()
    {
        TempStore s;
        seed(s);
        // Two data modules over one store stand for two users. Each keeps the rows as it read
        // them.
        Loaded a(s.path);
        Loaded b(s.path);
        auto &ga = a.dm->ADOTablevbip;
        auto &gb = b.dm->ADOTablevbip;

        // Different columns of one row: both succeed.
        ga.edit();
        ga.fieldByName("Имя")->setValue("Иван-А");
        gb.edit();
        gb.fieldByName("Отчество")->setValue("Отчество-Б");
        ga.post();
        // Succeeds although the row has changed since it was read: a post writes its own changed
        // columns, and the other user's column does not stand in its way.
        gb.post();
        QCOMPARE(s.scalar("SELECT \"Имя\" || '/' || \"Отчество\" FROM \"Выпускник\" WHERE \"Код\" = 1").toString(),
                 u"Иван-А/Отчество-Б"_s);

        // The same column: the second post fails, stays in edit, and the first value survives.
        ga.edit();
        ga.fieldByName("Фамилия")->setValue("Первый");
        gb.edit();
        gb.fieldByName("Фамилия")->setValue("Второй");
        ga.post();
        // The surname read was "Иванов", but the store now has "Первый", so the update finds no
        // row with the old value and reports that.
        QCOMPARE(storeFailureOf([&] { gb.post(); }), u"ADOTablevbip: "_s + db::kRowNotFoundText);
        QCOMPARE(gb.state(), DatasetState::Edit);
        // The typed value is kept, so the user can copy it or try again after the refusal.
        QCOMPARE(gb.fieldByName("Фамилия")->asString(), u"Второй"_s);
        QCOMPARE(s.scalar("SELECT \"Фамилия\" FROM \"Выпускник\" WHERE \"Код\" = 1").toString(), u"Первый"_s);
        gb.cancel();
        // The cancel only drops the typed value; the refresh is what fetches the other user's
        // surname.
        gb.refresh();
        QCOMPARE(gb.fieldByName("Фамилия")->asString(), u"Первый"_s);

        // A row deleted elsewhere can be neither changed nor deleted again.
        gb.last();
        ga.last();
        ga.remove();
        // Editing works on the buffered copy, so the missing row is noticed no sooner than at the
        // post.
        gb.edit();
        gb.fieldByName("Имя")->setValue("Кто-то");
        QCOMPARE(storeFailureOf([&] { gb.post(); }), u"ADOTablevbip: "_s + db::kRowNotFoundText);
        QCOMPARE(gb.state(), DatasetState::Edit);
        gb.cancel();
        QCOMPARE(storeFailureOf([&] { gb.remove(); }), u"ADOTablevbip: "_s + db::kRowNotFoundText);
        // A refused delete must not take the row out of the buffer, so all three stay listed.
        QCOMPARE(gb.recordCount(), 3);
    }

    void storeRulesAreReported()
    {
        TempStore s;
        seed(s);
        Loaded l(s.path);
        auto &spec = l.dm->ADOTablespec;
        // A duplicate specialty code is refused; the record stays in insert.
        spec.append();
        // Specialty codes are typed by the user and not handed out by the store, so a duplicate
        // can occur here.
        spec.fieldByName("Код")->setValue(230103);
        spec.fieldByName("Наименование")->setValue("Дубликат");
        const QString message = storeFailureOf([&] { spec.post(); });
        QVERIFY2(message.startsWith("ADOTablespec: ")
                     && message.contains(storesOnServer() ? "violates unique constraint" : "UNIQUE"),
                 qPrintable(message));
        QCOMPARE(spec.state(), DatasetState::Insert);
        // The corrected code is posted with the name typed before, which shows that the refusal
        // kept the record.
        spec.fieldByName("Код")->setValue(230105);
        spec.post();
        QCOMPARE(s.scalar("SELECT \"Наименование\" FROM \"Специальность\" WHERE \"Код\" = 230105").toString(),
                 u"Дубликат"_s);
    }
};

// These tests show no widgets, so the run needs no graphical application object.
QTEST_GUILESS_MAIN(TestDataModule)
#include "test_datamodule.moc"
