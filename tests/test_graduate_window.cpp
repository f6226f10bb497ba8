// The graduate window: its controls where the tables put them, and the
// graduate's own fields typed with real keys (the graduation date above all).
#include "app/startup.h"
#include "data/datamodule.h"
#include "graduates/graduate_window.h"
#include "key_input.h"
#include "recording_reporter.h"
#include "store_fixture.h"

#include <QApplication>
#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Each test builds one of these first: it fills a temporary store, creates the program objects on
// that store and shows Form11, so the test can drive the live window and read results back from
// the store. Member order matters. The scope holds a pointer to the reporter declared above it,
// and members are destroyed in reverse, after the destructor body, so the program objects go while
// the store and reporter still exist.
struct Program {
    TempStore store;
    RecordingReporter reporter;
    ReporterScope scope{&reporter};
    // The rows go in before the program objects are created, so the tests need no refresh to see
    // them. With false, only the specialty is inserted and the graduates table stays empty.
    explicit Program(bool withGraduate = true)
    {
        store.exec("INSERT INTO \"Специальность\" VALUES (230103, 'Программирование')");
        if (withGraduate)
            store.exec("INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\", \"Специальность\", \"Среднийбалл\", \"Годвыпуска\") "
                       "VALUES ('Иванов', 'Иван', 230103, 4.5, '2007-06-25'), ('Петров', 'Пётр', NULL, NULL, NULL)");
        createProgramObjects(store.path);
        Form11->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form11));
        // Qt gives keyboard focus only to widgets of the active window, and the tests below depend
        // on fields gaining and losing focus.
        QApplication::setActiveWindow(Form11);
    }
    ~Program() { destroyProgramObjects(); }
};

} // namespace

// Qt Test runs the private slots, with initTestCase first and dateErrors once for each row of
// dateErrors_data. The tests share no state, since each one builds its own Program.
class TestGraduateWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void layout()
    {
        Program p;
        struct Control { const char *name; const char *parent; QRect geometry; };
        const Control controls[] = {
            {"GroupBox1", "Form11", {8, 8, 673, 97}},      {"GroupBox2", "Form11", {8, 112, 673, 97}},
            {"GroupBox3", "Form11", {8, 216, 673, 105}},   {"GroupBox4", "Form11", {8, 328, 673, 105}},
            {"GroupBox5", "Form11", {8, 440, 673, 105}},   {"GroupBox6", "Form11", {8, 552, 673, 105}},
            {"DBNavigator1", "Form11", {224, 664, 240, 25}},
            {"DBEdit1", "GroupBox1", {64, 24, 121, 21}},   {"DBEdit2", "GroupBox1", {64, 56, 121, 21}},
            {"DBEdit3", "GroupBox1", {280, 24, 121, 21}},  {"DBEdit4", "GroupBox1", {280, 56, 121, 21}},
            {"DBLookupComboBox1", "GroupBox1", {520, 24, 145, 21}}, {"DBEdit5", "GroupBox1", {520, 56, 145, 21}},
            {"DBGrid1", "GroupBox2", {8, 16, 369, 73}},    {"DBNavigator2", "GroupBox2", {400, 16, 240, 25}},
            {"DBGrid2", "GroupBox3", {8, 16, 369, 81}},    {"DBNavigator3", "GroupBox3", {400, 16, 240, 25}},
            {"DBGrid3", "GroupBox4", {8, 16, 369, 81}},    {"DBNavigator4", "GroupBox4", {400, 16, 240, 25}},
            {"DBGrid4", "GroupBox5", {8, 16, 369, 81}},    {"DBNavigator5", "GroupBox5", {400, 16, 240, 25}},
            {"DBGrid5", "GroupBox6", {8, 16, 369, 81}},    {"DBNavigator6", "GroupBox6", {400, 16, 240, 25}},
        };
        for (const Control &c : controls) {
            QWidget *w = Form11->findChild<QWidget *>(QString::fromLatin1(c.name));
            QVERIFY2(w, c.name);
            // findChild searches the whole widget tree, so a control placed in the wrong group box
            // would still be found. The direct parent matters too because geometry is relative to
            // it: DBEdit1 at (64, 24) inside GroupBox1 at (8, 8) is at (72, 32) in the form.
            QCOMPARE(w->parentWidget()->objectName(), QString::fromLatin1(c.parent));
            QVERIFY2(w->geometry() == c.geometry, c.name);
        }
        const QStringList titles = {"Личные данные", "Владение иностраными языками", "Наличие сертификата",
                                    "Владение офисными технлогиями", "Прохождение практики", "Участие в олипиаде"};
        for (int i = 0; i < titles.size(); ++i)
            QCOMPARE(Form11->findChild<QGroupBox *>(u"GroupBox%1"_s.arg(i + 1))->title(), titles[i]);
        // Tab order: surname, first name, patronymic, grade, date, specialty, then the grids.
        QStringList chain;
        QWidget *w = Form11->DBEdit1;
        for (int i = 0; i < 11; ++i) {
            chain << w->objectName();
            // The focus chain also holds widgets that Tab does not stop at, so the walk skips
            // those without the TabFocus bit. Eleven stops are the six fields and the five grids.
            do
                w = w->nextInFocusChain();
            while (!(w->focusPolicy() & Qt::TabFocus));
        }
        QCOMPARE(chain, (QStringList{"DBEdit1", "DBEdit2", "DBEdit3", "DBEdit4", "DBEdit5", "DBLookupComboBox1",
                                     "DBGrid1", "DBGrid2", "DBGrid3", "DBGrid4", "DBGrid5"}));
        QCOMPARE(Form11->DBLookupComboBox1->text(), u"Программирование"_s);
    }

    void dateShowsTwoDigitYearWhileFocused()
    {
        Program p;
        QCOMPARE(Form11->DBEdit5->text(), u"25.06.2007"_s);
        Form11->DBEdit5->setFocus();
        QCOMPARE(Form11->DBEdit5->text(), u"25.06.07"_s);
        Form11->DBEdit1->setFocus();
        QCOMPARE(Form11->DBEdit5->text(), u"25.06.2007"_s);
    }

    void typingADate()
    {
        Program p;
        auto &vbip = DataModule1->ADOTablevbip;
        // The second graduate was inserted with a NULL date, so the field shows only the blanks of
        // its mask.
        vbip.next(); // no date yet
        QLineEdit *date = Form11->DBEdit5;
        date->setFocus();
        QCOMPARE(date->text(), u"__.__.__"_s);
        date->setCursorPosition(0);
        typeText(date, "250607");
        QCOMPARE(date->text(), u"25.06.07"_s);
        // Leaving the field writes its text to the dataset, where 07 becomes 2007 and the time is
        // midnight. The store is checked only after post().
        Form11->DBEdit1->setFocus();
        QVERIFY(p.reporter.errors.isEmpty());
        QCOMPARE(vbip.fieldByName("Годвыпуска")->value().toDateTime(), QDateTime(QDate(2007, 6, 25), QTime(0, 0)));
        QCOMPARE(date->text(), u"25.06.2007"_s);
        vbip.post();
        QCOMPARE(p.store.scalar("SELECT \"Годвыпуска\" FROM \"Выпускник\" WHERE \"Код\" = 2").toString(),
                 u"2007-06-25"_s);
    }

    void dateErrors_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("cursor");
        // The digits fill "25.06.", so the first blank is at position 6, where the cursor must be
        // left.
        QTest::newRow("day and month only") << "2506" << "Invalid input value.  Use escape key to abandon changes" << 6;
        // This text fills the mask but names no real day, so the message differs. A cursor of -1
        // means the position is not checked.
        QTest::newRow("impossible date") << "310207" << "'31.02.07' is not a valid date and time" << -1;
    }

    void dateErrors()
    {
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(int, cursor);
        Program p;
        DataModule1->ADOTablevbip.next();
        QLineEdit *date = Form11->DBEdit5;
        date->setFocus();
        date->setCursorPosition(0);
        typeText(date, typed);
        Form11->DBEdit1->setFocus();
        // Comparing the whole list also proves that the error is reported once, not again as focus
        // returns.
        QCOMPARE(p.reporter.errors, QStringList{message});
        // The check polls while events run, so focus may come back after setFocus has returned.
        QTRY_VERIFY(date->hasFocus());
        if (cursor >= 0)
            QCOMPARE(date->cursorPosition(), cursor);
        // The field was NULL before typing, so NULL here shows that the rejected text never
        // reached the record.
        QVERIFY(DataModule1->ADOTablevbip.fieldByName("Годвыпуска")->isNull());
        // Esc puts the field's value back.
        QTest::keyClick(date, Qt::Key_Escape);
        QCOMPARE(date->text(), u"__.__.__"_s);
    }

    void badAverageGrade()
    {
        Program p;
        QLineEdit *grade = Form11->DBEdit4;
        grade->setFocus();
        grade->selectAll();
        // In the Russian locale the comma is the decimal separator, so a second one makes the
        // number unreadable.
        typeText(grade, "4,5,1");
        Form11->DBEdit1->setFocus();
        QCOMPARE(p.reporter.errors, QStringList{"'4,5,1' is not a valid floating point value for field 'Среднийбалл'"});
        QTRY_VERIFY(grade->hasFocus());
        QCOMPARE(grade->text(), u"4,5,1"_s);
        QCOMPARE(DataModule1->ADOTablevbip.state(), db::DatasetState::Edit);
        // A move does not happen either while the text cannot be written.
        QCOMPARE(DataModule1->ADOTablevbip.recNo(), 0);
        // Next has to write the pending text first. That fails again, which gives the second error
        // and leaves the dataset on record 0 although another graduate follows.
        Form11->DBNavigator1->click(DBNavigator::Next);
        QCOMPARE(DataModule1->ADOTablevbip.recNo(), 0);
        QCOMPARE(p.reporter.errors.size(), 2);
    }

    void typingIntoAnEmptyTableStartsTheFirstGraduate()
    {
        Program p(false);
        QVERIFY(DataModule1->ADOTablevbip.isEmpty());
        Form11->DBEdit1->setFocus();
        typeText(Form11->DBEdit1, "Сидоров");
        // Nothing here asks for a new record: typing into the empty table is enough to put the
        // dataset in Insert.
        QCOMPARE(DataModule1->ADOTablevbip.state(), db::DatasetState::Insert);
        // The test moves no focus between typing and Post, so posting must also collect the text
        // still in the edit.
        Form11->DBNavigator1->click(DBNavigator::Post);
        QCOMPARE(p.store.scalar("SELECT \"Фамилия\" FROM \"Выпускник\"").toString(), u"Сидоров"_s);
        QVERIFY(p.reporter.errors.isEmpty());
    }
};

QTEST_MAIN(TestGraduateWindow)
#include "test_graduate_window.moc"
