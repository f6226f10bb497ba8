// A table the user may only read (a server role granted only SELECT on it,
// a store file that cannot be written): the datasets over it open
// read-only, and the program's own controls start no edit on them (the
// navigator's writing buttons disabled, typing refused), instead of a
// "permission denied" box at every post. Tables the role may write stay
// writable.
#include "controls/db_check_box.h"
#include "controls/db_edit.h"
#include "controls/db_grid.h"
#include "controls/db_lookup_combo.h"
#include "controls/db_navigator.h"
#include "data/datamodule.h"
#include "key_input.h"
#include "pg_server.h"
#include "recording_reporter.h"
#include "store_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QProcess>
#include <QTest>

using namespace Qt::StringLiterals;
using db::DatasetState;

namespace {

// Makes the store's fixture put its stores on the server while it lives.
struct OnServer {
    // The variable belongs to the whole process, so this object has to exist before the TempStore
    // that is meant to land on the server.
    OnServer() { qputenv("VYP_TEST_STORE", "server"); }
    // The variable is removed, not put back to an earlier value, so the test that follows starts
    // without it.
    ~OnServer() { qunsetenv("VYP_TEST_STORE"); }
};

// A file even root cannot open for writing while it lives.
struct Immutable {
    QString path;
    // True only when the flag was really set; the destructor clears the flag only then, and the
    // test skips itself otherwise.
    bool made = false;
    explicit Immutable(QString p) : path(std::move(p))
    {
        // execute() waits for the tool and returns its exit code, or a negative number when it
        // cannot be started. A missing tool, a lacking right and a file system without the flag
        // thus all leave made false.
        made = QProcess::execute(u"chattr"_s, {u"+i"_s, path}) == 0;
    }
    ~Immutable()
    {
        if (made)
            QProcess::execute(u"chattr"_s, {u"-i"_s, path});
    }
};

} // namespace

class TestReadOnlyTables : public QObject {
    Q_OBJECT
private slots:
    // One role gets both kinds of right, and one window shows both kinds of table, so the test
    // proves that writing is decided table by table and not for the connection as a whole.
    void readOnlyRoleOnTheServer()
    {
        OnServer onServer;
        TempStore store;
        store.exec(u"INSERT INTO \"Город\" (\"Код\", \"Наименование\") VALUES (1, 'Томск')"_s);
        // The second specialty gives the lookup list a row other than the graduate's own, so the
        // check of the combo box has something to tell apart.
        store.exec(u"INSERT INTO \"Специальность\" VALUES (230103, 'Программирование'), (5, 'Экономика')"_s);
        store.exec(u"INSERT INTO \"Выпускник\" (\"Код\", \"Фамилия\", \"Специальность\") VALUES (1, 'Иванов', 230103)"_s);
        // The row leaves out "Внутриколеджа", which the last check expects to be still NULL after
        // the click on the check box.
        store.exec(u"INSERT INTO \"Олимпиада\" (\"Код\", \"Наименование\", \"Город\") VALUES (1, 'Кубок', 1)"_s);
        // A clerk who may read everything and write the cities only.
        const QString role = store.database->name() + u"_reader"_s;
        // Roles belong to the whole server, not to one database; the database's name in the role's
        // name keeps it apart from those of other test databases.
        pgtest::adminExec(u"CREATE ROLE \"%1\" LOGIN"_s.arg(role));
        // "ALL TABLES" covers only the tables that exist at this moment, so the grants come after
        // the store is made. They run on the fixture's own connection, inside its database.
        store.conn->store()->execScript(u"GRANT SELECT ON ALL TABLES IN SCHEMA public TO \"%1\";"
                                        "GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO \"%1\";"
                                        "GRANT INSERT, UPDATE, DELETE ON \"Город\" TO \"%1\";"_s.arg(role));

        RecordingReporter reporter;
        ReporterScope scope(&reporter);
        // The role is added to the locator as one more connection parameter. The data module works
        // as the clerk, while the fixture keeps its own connection, through which the stored rows
        // are checked below.
        auto dm = std::make_unique<TDataModule1>([&](const QString &m) { reporter.errors << m; },
                                                 store.path + u" user="_s + role);
        QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join(u'\n')));
        // Checked first, because a table that failed to open would make the next check say nothing
        // about rights.
        QVERIFY(dm->ADOTablevbip.isActive());
        QVERIFY(!dm->ADOTablevbip.canModify());
        QVERIFY(!dm->ADOTableolimp.canModify());
        QVERIFY(dm->ADOTablegor.canModify());

        // Declared after the data module, so when a failed check returns early the window and its
        // controls go first, while the data sources they point at still exist.
        QDialog window;
        auto *surname = new DBEdit(&window);
        surname->setDataSource(&dm->DataSourcevbip);
        surname->setDataField(u"Фамилия"_s);
        auto *specialty = new DBLookupComboBox(&window);
        specialty->move(0, 25);
        specialty->setDataSource(&dm->DataSourcevbip);
        specialty->setDataField(u"Специальность"_s);
        // The graduate's field holds a code and the list source supplies the name: 230103 matches
        // "Код" 230103, shown as "Программирование".
        specialty->setListSource(&dm->DataSourcespec);
        specialty->setKeyField(u"Код"_s);
        specialty->setListField(u"Наименование"_s);
        auto *inside = new DBCheckBox(&window);
        inside->move(0, 50);
        inside->setDataSource(&dm->DataSourceolimp);
        inside->setDataField(u"Внутриколеджа"_s);
        inside->setValueChecked(u"True"_s);
        inside->setValueUnchecked(u"False"_s);
        auto *grid = new DBGrid(&window);
        grid->move(0, 75);
        grid->resize(300, 80);
        grid->setDataSource(&dm->DataSourcevbip);
        auto *nav = new DBNavigator(&window);
        nav->move(0, 160);
        nav->setDataSource(&dm->DataSourcevbip);
        auto *city = new DBEdit(&window);
        city->move(0, 190);
        city->setDataSource(&dm->DataSourcegor);
        city->setDataField(u"Наименование"_s);
        auto *cityNav = new DBNavigator(&window);
        cityNav->move(0, 215);
        cityNav->setDataSource(&dm->DataSourcegor);
        window.resize(320, 250);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // Only in the active window does setFocus() give a control the focus at once.
        QApplication::setActiveWindow(&window);

        // The navigator moves and re-reads, but offers nothing that writes.
        const QList<DBNavigator::Button> writing{DBNavigator::Insert, DBNavigator::Delete, DBNavigator::Edit,
                                                 DBNavigator::Post, DBNavigator::Cancel};
        for (const DBNavigator::Button b : writing) {
            QVERIFY2(!nav->button(b)->isEnabled(), qPrintable(QString::number(int(b))));
            // For the cities the three buttons that start a change are on, while Post and Cancel
            // are off because no edit is under way yet.
            QVERIFY2(cityNav->button(b)->isEnabled() == (b == DBNavigator::Insert || b == DBNavigator::Delete
                                                         || b == DBNavigator::Edit),
                     qPrintable(QString::number(int(b))));
        }
        // Guards against passing the loop above with a navigator that is disabled altogether.
        QVERIFY(nav->button(DBNavigator::Refresh)->isEnabled());

        // Typing, erasing and pasting into the edit change nothing.
        surname->setFocus();
        // The single comparison after these steps catches each of them: typing and erasing let
        // through would leave "Иваново", a paste let through "Петров".
        QTest::keyClick(surname, Qt::Key_End);
        typeText(surname, u"ов"_s);
        QTest::keyClick(surname, Qt::Key_Backspace);
        QApplication::clipboard()->setText(u"Петров"_s);
        surname->selectAll();
        QTest::keyClick(surname, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(surname->text(), u"Иванов"_s);
        // The lookup combo box, the check box and the grid start no edit.
        specialty->setFocus();
        QTest::keyClick(specialty, Qt::Key_Down);
        QCOMPARE(dm->ADOTablevbip.fieldByName(u"Специальность"_s)->value().toInt(), 230103);
        QTest::mouseClick(inside, Qt::LeftButton);
        QCOMPARE(dm->DataSourceolimp.state(), DatasetState::Browse);
        grid->setFocus();
        typeText(grid, u"П"_s);
        QTest::keyClick(grid, Qt::Key_Insert);
        QTest::keyClick(grid, Qt::Key_Down);
        QCOMPARE(dm->DataSourcevbip.state(), DatasetState::Browse);
        // Still one record, so neither Insert nor Down past the only row has added another.
        QCOMPARE(dm->ADOTablevbip.recordCount(), 1);
        // Re-reading works.
        QTest::mouseClick(nav->button(DBNavigator::Refresh), Qt::LeftButton);
        QCOMPARE(surname->text(), u"Иванов"_s);

        // The table the role may write is written as ever.
        city->setFocus();
        QTest::keyClick(city, Qt::Key_End);
        typeText(city, u"ск"_s);
        // No Edit button was pressed: the typing itself has to start the edit and so enable Post,
        // since a click on a disabled button does nothing. "Томск" with "ск" at its end gives
        // "Томскск".
        QTest::mouseClick(cityNav->button(DBNavigator::Post), Qt::LeftButton);
        QCOMPARE(store.scalar(u"SELECT \"Наименование\" FROM \"Город\" WHERE \"Код\" = 1"_s).toString(), u"Томскск"_s);

        // Nothing was reported, nothing else stored.
        QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join(u'\n')));
        QCOMPARE(store.scalar(u"SELECT \"Фамилия\" FROM \"Выпускник\" WHERE \"Код\" = 1"_s).toString(), u"Иванов"_s);
        QCOMPARE(store.scalar(u"SELECT count(*) FROM \"Выпускник\""_s).toInt(), 1);
        QVERIFY(store.scalar(u"SELECT \"Внутриколеджа\" FROM \"Олимпиада\" WHERE \"Код\" = 1"_s).isNull());
        // The controls go in the reverse order of their making, before the data module. A deleted
        // child leaves its parent's list, so the window does not delete it again.
        delete cityNav;
        delete city;
        delete nav;
        delete grid;
        delete inside;
        delete specialty;
        delete surname;
    }

    // A store file SQLite can only open for reading.
    void storeFileThatCannotBeWritten()
    {
        // No OnServer lives here, so the store is a file.
        TempStore store;
        store.exec(u"INSERT INTO \"Город\" (\"Код\", \"Наименование\") VALUES (1, 'Томск')"_s);
        store.conn.reset(); // closed, its log written into the file
        // Locked only now, since the insert and the closing of the connection still write to the
        // file.
        Immutable locked(store.path);
        if (!locked.made)
            QSKIP("chattr +i is not available on this file system: no file root cannot write");

        RecordingReporter reporter;
        ReporterScope scope(&reporter);
        auto dm = std::make_unique<TDataModule1>([&](const QString &m) { reporter.errors << m; }, store.path);
        // Opening a store that cannot be written must not count as an error; it only makes the
        // tables read-only.
        QVERIFY2(reporter.errors.isEmpty(), qPrintable(reporter.errors.join(u'\n')));
        QVERIFY(dm->ADOTablegor.isActive());
        QVERIFY(!dm->ADOTablegor.canModify());
        QDialog window;
        auto *city = new DBEdit(&window);
        city->setDataSource(&dm->DataSourcegor);
        city->setDataField(u"Наименование"_s);
        auto *nav = new DBNavigator(&window);
        nav->move(0, 30);
        nav->setDataSource(&dm->DataSourcegor);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        QVERIFY(!nav->button(DBNavigator::Insert)->isEnabled());
        QVERIFY(!nav->button(DBNavigator::Edit)->isEnabled());
        QVERIFY(nav->button(DBNavigator::Refresh)->isEnabled());
        city->setFocus();
        typeText(city, u"ск"_s);
        QCOMPARE(city->text(), u"Томск"_s);
        QCOMPARE(dm->DataSourcegor.state(), DatasetState::Browse);
        // No message means the typing was refused before anything was sent to the store, not after
        // a failed write.
        QVERIFY(reporter.errors.isEmpty());
        delete nav;
        delete city;
        // The controls are gone, so the data module can close its store here; the flag is cleared
        // later, when locked goes out of scope.
        dm.reset();
    }
};

// Makes the QApplication that widgets, focus and clipboard need, then runs the private slots in
// the order of their declaration.
QTEST_MAIN(TestReadOnlyTables)
#include "test_read_only_tables.moc"
