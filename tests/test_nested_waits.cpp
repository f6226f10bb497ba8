// What the program holds while the event loop turns inside one of its own
// operations (a server's statement waited for, a workbook's progress
// dialog) and another desk changes the store meanwhile: every turn sees
// whole datasets (the inspector paints every window and checks every
// dataset then), a detail row being typed for a graduate another desk
// deletes is never dropped without a word, and the graduate list holds each
// graduate once. Runs on the file and (test_nested_waits_server) on the
// server.
#include "app/startup.h"
#include "data/datamodule.h"
#include "db/rowstore.h"
#include "db/store_follower.h"
#include "graduates/graduate_window.h"
#include "recording_reporter.h"
#include "reports/graduate_list.h"
#include "store_fixture.h"
#include "turn_inspector.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Long enough for the file's watch (two looks a second) and a round.
constexpr int kWaitMs = 10000;

// The program with its graduate window shown, over a store of two
// specialties and these graduates (keys from 1), following the store.
struct Program {
    TempStore store;
    RecordingReporter reporter;
    ReporterScope scope{&reporter};
    explicit Program(const QStringList &surnames, const QStringList &more = {})
    {
        store.exec("INSERT INTO \"Специальность\" VALUES (230103, 'Программирование'), (80114, 'Бухгалтерия')");
        store.exec("INSERT INTO \"Язык\" (\"Наименование\") VALUES ('Английский')");
        for (int i = 0; i < surnames.size(); ++i)
            store.exec(u"INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\", \"Отчество\", \"Специальность\") "
                       u"VALUES (?, 'Иван', 'Петрович', ?)"_s,
                       {surnames[i], i % 2 ? 80114 : 230103});
        for (const QString &sql : more)
            store.exec(sql);
        createProgramObjects(store.path);
        Form11->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form11));
    }
    ~Program() { destroyProgramObjects(); }

    db::StoreFollower *follower() { return DataModule1->ADOConnection1.follower(); }

    // The graduates and their five details.
    static std::vector<TurnInspector::Watched> datasets()
    {
        TDataModule1 &dm = *DataModule1;
        return {{&dm.ADOTablevbip, {}},
                {&dm.ADOTablevlad, u"Выпскник"_s},
                {&dm.ADOTablenalsert, u"Выпускник"_s},
                {&dm.ADOTableofistex, u"Выпускник"_s},
                {&dm.ADOTablerezpr, u"Выпускник"_s},
                {&dm.ADOTableycholimp, u"Выпускник"_s},
                {&dm.ADOTablespec, {}}};
    }
};

qint64 currentKey(db::Dataset &ds)
{
    return ds.currentValue(ds.fieldByName(u"Код"_s)).toLongLong();
}

} // namespace

class TestNestedWaits : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // Rows that are not there are a fault, never a value.
    void aCellOutsideTheRowsIsRefused()
    {
        db::RowStore rows;
        rows.reset(2);
        rows.appendNull();
        QCOMPARE(rows.cell(0, 1).kind, db::Cell::Null);
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, rows.cell(1, 0));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, rows.cell(0, 2));
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, rows.cell(-1, 0));
        db::RowStore empty;
        QVERIFY_THROWS_EXCEPTION(std::out_of_range, empty.cell(0, 0));
    }

    // A language row typed (or an existing one edited) for a graduate whom
    // another desk deletes: the graduate window stays on that graduate
    // while the row is in insert or edit, the row stays as typed, posting
    // it says why it cannot be stored, and once it is cancelled the window
    // catches up.
    void aDetailRowTypedForAGraduateDeletedElsewhereIsKept_data()
    {
        QTest::addColumn<bool>("edited");
        QTest::newRow("a new row") << false;
        QTest::newRow("a row edited") << true;
    }
    void aDetailRowTypedForAGraduateDeletedElsewhereIsKept()
    {
        QFETCH(bool, edited);
        Program p({u"Иванов"_s, u"Петров"_s},
                  {u"INSERT INTO \"Язык\" (\"Наименование\") VALUES ('Немецкий')"_s,
                   u"INSERT INTO \"Владениеязыком\" (\"Выпскник\", \"Язык\") VALUES (1, 2)"_s});
        QVERIFY(p.follower());
        TDataModule1 &dm = *DataModule1;
        TurnInspector inspector(Program::datasets());
        inspector.start();
        QCOMPARE(currentKey(dm.ADOTablevbip), 1);
        const db::DatasetState typing = edited ? db::DatasetState::Edit : db::DatasetState::Insert;
        if (edited)
            dm.ADOTablevlad.edit();
        else
            dm.ADOTablevlad.append();
        db::Field *language = dm.ADOTablevlad.fieldByName(u"Язык"_s);
        dm.ADOTablevlad.setFieldValue(language, 1);

        QSignalSpy rounds(p.follower(), &db::StoreFollower::applied);
        p.store.exec("DELETE FROM \"Выпускник\" WHERE \"Код\" = 1");
        QTRY_VERIFY_WITH_TIMEOUT(dm.ADOTablevbip.hasChangesWaiting(), kWaitMs);
        QTRY_VERIFY_WITH_TIMEOUT(!rounds.isEmpty(), kWaitMs);
        QCOMPARE(dm.ADOTablevlad.state(), typing);
        QCOMPARE(dm.ADOTablevlad.currentValue(language).toLongLong(), 1);
        QCOMPARE(currentKey(dm.ADOTablevbip), 1);

        const QString failure = storeFailureOf([&] { dm.ADOTablevlad.post(); });
        QVERIFY2(failure.contains(u"удалена другим пользователем"_s), qPrintable(failure));
        QCOMPARE(dm.ADOTablevlad.state(), typing);
        QCOMPARE(dm.ADOTablevlad.currentValue(language).toLongLong(), 1);

        dm.ADOTablevlad.cancel();
        QTRY_COMPARE_WITH_TIMEOUT(dm.ADOTablevbip.recordCount(), 1, kWaitMs);
        QCOMPARE(currentKey(dm.ADOTablevbip), 2);
        QCOMPARE(dm.ADOTablevlad.recordCount(), 0);
        QCOMPARE(p.store.scalar(u"SELECT count(*) FROM \"Владениеязыком\""_s).toLongLong(), 0);
        QVERIFY2(inspector.turns > 0 && inspector.faults.isEmpty(), qPrintable(inspector.faults.join(u'\n')));
    }

    // The graduate list built while another desk deletes a graduate half
    // way through (the progress dialog lets the event loop run, and the
    // deletion reaches the desk then): each graduate once, no blank line.
    void aListBuiltWhileAGraduateIsDeletedHoldsEachOnce()
    {
        const QStringList surnames{u"Алексеев"_s, u"Борисов"_s, u"Васильев"_s, u"Григорьев"_s, u"Дмитриев"_s,
                                   u"Егоров"_s,   u"Жуков"_s,   u"Зайцев"_s,   u"Ильин"_s,     u"Козлов"_s};
        Program p(surnames);
        QVERIFY(p.follower());
        TurnInspector inspector(Program::datasets());
        inspector.start();
        InspectingProgress progress(inspector);
        bool deleted = false;
        bool reached = false;
        progress.onAdvance = [&](qint64 done) {
            if (done != 5 || deleted)
                return;
            deleted = true;
            const int before = p.follower()->rounds();
            p.store.exec("DELETE FROM \"Выпускник\" WHERE \"Код\" = 2");
            // The deletion reaches the desk while the list is being built.
            reached = QTest::qWaitFor([&] { return p.follower()->rounds() > before; }, kWaitMs);
        };
        const reports::Workbook book = reports::makeGraduateList(*DataModule1, &progress);
        QVERIFY(deleted);
        QVERIFY(reached);

        const reports::Sheet &sheet = book.sheet(1);
        QStringList names;
        for (int row = 3; row <= sheet.rowCount(); ++row)
            names << sheet.cell(row, 2);
        QCOMPARE(names.size(), surnames.size());
        for (const QString &surname : surnames) {
            const auto count = std::count_if(names.begin(), names.end(),
                                             [&](const QString &n) { return n.startsWith(surname + u' '); });
            QVERIFY2(count == 1, qPrintable(surname + u": "_s + QString::number(count) + u"\n"_s + names.join(u'\n')));
        }
        // The desk catches up once the list is built.
        QTRY_COMPARE_WITH_TIMEOUT(DataModule1->ADOTablevbip.recordCount(), surnames.size() - 1, kWaitMs);
        QVERIFY2(inspector.faults.isEmpty(), qPrintable(inspector.faults.join(u'\n')));
    }
};

QTEST_MAIN(TestNestedWaits)
#include "test_nested_waits.moc"
