// The program's windows while another desk changes the store: what the user
// is typing stays as typed, and a window stays on its own record.
#include "app/startup.h"
#include "data/datamodule.h"
#include "db/store_follower.h"
#include "directories/specialty_editor.h"
#include "graduates/graduate_window.h"
#include "controls/db_edit.h"
#include "controls/db_grid.h"
#include "controls/db_lookup_combo.h"
#include "controls/db_navigator.h"
#include "directories/city_editor.h"
#include "controls/lookup_popup.h"
#include "key_input.h"
#include "recording_reporter.h"
#include "store_fixture.h"

#include <QApplication>
#include <QListWidget>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Long enough for the file's watch (two looks a second) and a round.
constexpr int kWaitMs = 20000; // a bound for a loaded machine, never a pause

struct Program {
    TempStore store;
    RecordingReporter reporter;
    ReporterScope scope{&reporter};
    Program()
    {
        store.exec("INSERT INTO \"Специальность\" VALUES (230103, 'Программирование'), (80114, 'Бухгалтерия')");
        store.exec("INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\", \"Специальность\") "
                   "VALUES ('Иванов', 'Иван', 230103), ('Петров', 'Пётр', 80114)");
        createProgramObjects(store.path);
        // Others' commits are seen from here on.
        QTRY_VERIFY_WITH_TIMEOUT(follower() && follower()->isFollowing(), kWaitMs);
        Form11->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form11));
        QApplication::setActiveWindow(Form11);
    }
    ~Program() { destroyProgramObjects(); }

    db::StoreFollower *follower() { return DataModule1->ADOConnection1.follower(); }
};

// Types text at the end of an edit that has the focus.
void typeAtEnd(DBEdit *edit, const QString &text)
{
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_End);
    typeText(edit, text);
}

} // namespace

class TestLiveWindows : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // The graduate's surname half typed while another desk renames a
    // specialty (which the graduate's looked-up specialty name shows): the
    // text typed and the cursor stay as they were, the record in edit.
    void typedTextOutlivesALookupRenamedElsewhere()
    {
        Program p;
        QVERIFY(p.follower());
        typeAtEnd(Form11->DBEdit1, u"ов"_s);
        QCOMPARE(Form11->DBEdit1->text(), u"Ивановов"_s);
        QCOMPARE(DataModule1->ADOTablevbip.state(), db::DatasetState::Edit);
        // The round that brings the new name ends (the names looked up are
        // told after its last dataset).
        bool renamedRoundEnded = false;
        QObject::connect(p.follower(), &db::StoreFollower::applied, Form11, [&] {
            renamedRoundEnded = renamedRoundEnded
                || shownColumn(DataModule1->ADOTablespec, u"Наименование"_s).contains(u"Программирование ЭВМ"_s);
        });
        p.store.exec("UPDATE \"Специальность\" SET \"Наименование\" = 'Программирование ЭВМ' WHERE \"Код\" = 230103");
        QTRY_VERIFY_WITH_TIMEOUT(renamedRoundEnded, kWaitMs);
        QCOMPARE(Form11->DBEdit1->text(), u"Ивановов"_s);
        QCOMPARE(Form11->DBEdit1->cursorPosition(), 8);
        QCOMPARE(DataModule1->ADOTablevbip.state(), db::DatasetState::Edit);
        QVERIFY2(p.reporter.errors.isEmpty(), qPrintable(p.reporter.errors.join(u'\n')));
    }

    // Text selected in the surname while the window browses, and another
    // desk changes the other graduate: the selection stays.
    void aSelectionStaysWhileOtherRowsChange()
    {
        Program p;
        QVERIFY(p.follower());
        DBEdit *surname = Form11->DBEdit1;
        surname->setFocus();
        surname->setSelection(1, 3);
        QCOMPARE(surname->selectedText(), u"ван"_s);
        QSignalSpy rounds(p.follower(), &db::StoreFollower::applied);
        p.store.exec("UPDATE \"Выпускник\" SET \"Имя\" = 'Петя' WHERE \"Фамилия\" = 'Петров'");
        QTRY_VERIFY_WITH_TIMEOUT(!rounds.isEmpty(), kWaitMs);
        QVERIFY(shownColumn(DataModule1->ADOTablevbip, u"Имя"_s).contains(u"Петя"_s));
        QCOMPARE(surname->text(), u"Иванов"_s);
        QCOMPARE(surname->selectedText(), u"ван"_s);
        QCOMPARE(DataModule1->ADOTablevbip.state(), db::DatasetState::Browse);
    }

    // The specialty list dropped down while another desk renames one
    // specialty, adds one and deletes the one highlighted: the open list
    // shows the specialties as they are now, so a record deleted elsewhere
    // cannot be chosen.
    void anOpenListFollowsItsTable()
    {
        Program p;
        QVERIFY(p.follower());
        p.store.exec("INSERT INTO \"Специальность\" VALUES (100801, 'Товароведение')");
        QTRY_COMPARE_WITH_TIMEOUT(DataModule1->ADOTablespec.recordCount(), 3, kWaitMs);
        DBLookupComboBox *box = Form11->DBLookupComboBox1;
        box->dropDown();
        LookupPopup *list = box->popup();
        QVERIFY(list->isVisible());
        const auto lines = [list] {
            QStringList texts;
            for (int i = 0; i < list->lineCount(); ++i)
                texts << list->lineText(i);
            return texts;
        };
        QCOMPARE(lines(), (QStringList{u"Программирование"_s, u"Бухгалтерия"_s, u"Товароведение"_s}));
        list->setHighlightedLine(2);
        QSignalSpy rounds(p.follower(), &db::StoreFollower::applied);
        p.store.exec("UPDATE \"Специальность\" SET \"Наименование\" = 'Бухучёт' WHERE \"Код\" = 80114");
        p.store.exec("INSERT INTO \"Специальность\" VALUES (80110, 'Банковское дело')");
        p.store.exec("DELETE FROM \"Специальность\" WHERE \"Код\" = 100801");
        QTRY_VERIFY_WITH_TIMEOUT(!rounds.isEmpty(), kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(lines(), (QStringList{u"Программирование"_s, u"Бухучёт"_s, u"Банковское дело"_s}),
                                  kWaitMs);
        QVERIFY(list->isVisible());
        QCOMPARE(list->lineKey(list->highlightedLine()).toLongLong(), 80110);
        QTest::keyClick(list->findChild<QListWidget *>(), Qt::Key_Return);
        QVERIFY(!list->isVisible());
        QCOMPARE(box->text(), u"Банковское дело"_s);
        QVERIFY2(p.reporter.errors.isEmpty(), qPrintable(p.reporter.errors.join(u'\n')));
    }

    // The user asked "Delete record?" while another desk deletes that very
    // record: answering yes deletes nothing else (the record that became
    // current meanwhile was never asked about). From a navigator and from
    // a grid.
    void aDeleteAskedAboutARecordGoneElsewhereDeletesNoOther_data()
    {
        QTest::addColumn<bool>("fromGrid");
        QTest::newRow("navigator of the city editor") << false;
        QTest::newRow("grid of languages") << true;
    }

    void aDeleteAskedAboutARecordGoneElsewhereDeletesNoOther()
    {
        QFETCH(bool, fromGrid);
        Program p;
        QVERIFY(p.follower());
        p.store.exec("INSERT INTO \"Город\" (\"Наименование\") VALUES ('Тверь'), ('Ржев'), ('Торжок')");
        p.store.exec("INSERT INTO \"Язык\" (\"Наименование\") VALUES ('Английский'), ('Немецкий')");
        p.store.exec("INSERT INTO \"Владениеязыком\" (\"Выпскник\", \"Язык\") VALUES (1, 1), (1, 2)");
        db::Dataset &rows = fromGrid ? static_cast<db::Dataset &>(DataModule1->ADOTablevlad)
                                     : static_cast<db::Dataset &>(DataModule1->ADOTablegor);
        const QString table = fromGrid ? u"Владениеязыком"_s : u"Город"_s;
        QTRY_COMPARE_WITH_TIMEOUT(rows.recordCount(), fromGrid ? 2 : 3, kWaitMs);
        rows.first();
        if (!fromGrid) {
            Form11->hide();
            Form4->show();
            QVERIFY(QTest::qWaitForWindowExposed(Form4));
            rows.next(); // Ржев
        }
        const qint64 asked = rows.currentRecordKey().toLongLong();
        // The other desk deletes it while the question is open.
        p.reporter.onConfirm = [&] {
            p.store.exec(u"DELETE FROM \"%1\" WHERE \"Код\" = ?"_s.arg(table), {asked});
            QTRY_COMPARE_WITH_TIMEOUT(rows.recordCount(), fromGrid ? 1 : 2, kWaitMs);
        };
        if (fromGrid) {
            Form11->DBGrid1->setFocus();
            QTest::keyClick(Form11->DBGrid1, Qt::Key_Delete, Qt::ControlModifier);
        } else {
            Form4->DBNavigator1->click(DBNavigator::Delete);
        }
        QCOMPARE(p.reporter.confirmations, QStringList{u"Confirm|Delete record?"_s});
        QCOMPARE(p.store.scalar(u"SELECT count(*) FROM \"%1\""_s.arg(table)).toInt(), fromGrid ? 1 : 2);
        QCOMPARE(rows.recordCount(), fromGrid ? 1 : 2);
        QVERIFY2(p.reporter.errors.isEmpty(), qPrintable(p.reporter.errors.join(u'\n')));
    }

    // A lookup list open for a record that another desk deletes meanwhile:
    // a line chosen then is not written into the record that became
    // current instead. From the specialty box and from a grid's lookup.
    void aChoiceForARecordGoneElsewhereChangesNoOther_data()
    {
        QTest::addColumn<bool>("fromGrid");
        QTest::newRow("specialty box") << false;
        QTest::newRow("language cell") << true;
    }

    void aChoiceForARecordGoneElsewhereChangesNoOther()
    {
        QFETCH(bool, fromGrid);
        Program p;
        QVERIFY(p.follower());
        p.store.exec("INSERT INTO \"Язык\" (\"Наименование\") VALUES ('Английский'), ('Немецкий')");
        p.store.exec("INSERT INTO \"Владениеязыком\" (\"Выпскник\", \"Язык\") VALUES (1, 1), (1, 2)");
        db::Dataset &rows = fromGrid ? static_cast<db::Dataset &>(DataModule1->ADOTablevlad)
                                     : static_cast<db::Dataset &>(DataModule1->ADOTablevbip);
        QTRY_COMPARE_WITH_TIMEOUT(DataModule1->ADOTablevlad.recordCount(), 2, kWaitMs);
        rows.first();
        const qint64 first = rows.currentRecordKey().toLongLong();
        LookupPopup *list = nullptr;
        if (fromGrid) {
            DBGrid *grid = Form11->DBGrid1;
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_Down, Qt::AltModifier);
            list = grid->lookupPopup();
        } else {
            Form11->DBLookupComboBox1->dropDown();
            list = Form11->DBLookupComboBox1->popup();
        }
        QVERIFY(list->isVisible());
        const QString table = fromGrid ? u"Владениеязыком"_s : u"Выпускник"_s;
        p.store.exec(u"DELETE FROM \"%1\" WHERE \"Код\" = ?"_s.arg(table), {first});
        QTRY_COMPARE_WITH_TIMEOUT(rows.recordCount(), 1, kWaitMs);
        const QString keyName = fromGrid ? u"Язык"_s : u"Специальность"_s;
        const QVariant before = rows.currentValue(rows.fieldByName(keyName));
        list->setHighlightedLine(0);
        QTest::keyClick(list->findChild<QListWidget *>(), Qt::Key_Return);
        QVERIFY(!list->isVisible());
        QCOMPARE(rows.state(), db::DatasetState::Browse);
        QCOMPARE(rows.currentValue(rows.fieldByName(keyName)), before);
        QVERIFY2(p.reporter.errors.isEmpty(), qPrintable(p.reporter.errors.join(u'\n')));
    }

    // The specialty editor in the middle of a new name while another desk
    // adds a graduate (the graduate window shows a specialty too): the
    // editor stays on its record with the text typed, and nothing is
    // written behind the user's back.
    void aDirectoryInEditStaysWhileGraduatesChangeElsewhere()
    {
        Program p;
        QVERIFY(p.follower());
        // One secondary window at a time: the graduate window is hidden,
        // its specialty box still there.
        Form11->hide();
        Form3->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form3));
        QApplication::setActiveWindow(Form3);
        db::Table &specialties = DataModule1->ADOTablespec;
        QVERIFY(specialties.locate(u"Код"_s, 80114));
        typeAtEnd(Form3->DBEdit1, u" и аудит"_s);
        QCOMPARE(specialties.state(), db::DatasetState::Edit);
        QSignalSpy rounds(p.follower(), &db::StoreFollower::applied);
        p.store.exec("INSERT INTO \"Выпускник\" (\"Фамилия\", \"Специальность\") VALUES ('Сидоров', 230103)");
        QTRY_VERIFY_WITH_TIMEOUT(!rounds.isEmpty(), kWaitMs);
        QCOMPARE(DataModule1->ADOTablevbip.recordCount(), 3);
        QCOMPARE(specialties.state(), db::DatasetState::Edit);
        QCOMPARE(specialties.currentValue(specialties.fieldByName(u"Код"_s)).toLongLong(), 80114);
        QCOMPARE(Form3->DBEdit1->text(), u"Бухгалтерия и аудит"_s);
        QCOMPARE(p.store.scalar("SELECT \"Наименование\" FROM \"Специальность\" WHERE \"Код\" = 80114").toString(),
                 u"Бухгалтерия"_s);
        QVERIFY2(p.reporter.errors.isEmpty(), qPrintable(p.reporter.errors.join(u'\n')));
    }
};

QTEST_MAIN(TestLiveWindows)
#include "test_live_windows.moc"
