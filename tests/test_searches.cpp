// The four searches and the average grade of a specialty, run through their
// windows' handlers on a store of their own.
#include "app/startup.h"
#include "data/datamodule.h"
#include "recording_reporter.h"
#include "search/average_grade_search.h"
#include "search/practice_place_search.h"
#include "search/practice_result_search.h"
#include "search/search_support.h"
#include "search/specialty_average.h"
#include "search/surname_search.h"
#include "store_fixture.h"

#include <QLabel>
#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// The tests drive the search windows as a user would: fill a field or pick a key, call the
// button's handler, then read the shared query and the grids. This fixture builds a seeded store,
// a reporter that records error messages, and the program's global windows and data module, which
// exist only while it lives. Form12 and Form13 share ADOQuery1, Form14 and Form15 share ADOQuery2,
// and Form16 uses ADOQuery3, so a search from one window of a pair shows in the other. The
// destructor removes the windows first; the reporter scope, the reporter and the store then go in
// reverse order of declaration.
struct Program {
    TempStore store;
    RecordingReporter reporter;
    ReporterScope scope{&reporter};
    // With false, place 1 is missing from the list of places while the practice results below
    // still refer to it.
    Program(bool withPlaceOne = true)
    {
        store.exec("INSERT INTO \"Специальность\" VALUES (230103, 'Программирование'), (80110, 'Экономика'), (5, 'Пусто')");
        store.exec(withPlaceOne ? "INSERT INTO \"Местопрактики\" (\"Код\", \"Наименованиепр\") VALUES (1, 'Завод'), (2, 'Банк')"
                                : "INSERT INTO \"Местопрактики\" (\"Код\", \"Наименованиепр\") VALUES (2, 'Банк'), (3, 'Порт')");
        // The rows cover the edge cases: an upper-case surname, a missing surname, an apostrophe,
        // a trailing underscore, a missing grade, a missing specialty, and specialty 1, which has
        // no row of its own.
        store.exec("INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\", \"Специальность\", \"Среднийбалл\", \"Годвыпуска\") VALUES "
                   "('Иванов', 'Иван', 230103, 4, '2007-06-25'), ('ИВАНОВА', 'Анна', 230103, 5, '2007-06-25'), "
                   "('Петров', 'Пётр', 80110, NULL, NULL), (NULL, 'Безымянный', 80110, 3.5, NULL), "
                   "('О''Нил', 'Шон', 1, 4.25, NULL), ('Сидоров_', 'Сидор', NULL, 2.5, NULL)");
        // Graduates are referred to by number in the order they were inserted: 1 is Иванов, 2 is
        // ИВАНОВА, 3 is Петров. Иванов has two results, so a practice search can list him twice.
        store.exec("INSERT INTO \"Резульатапрактики\" (\"Выпускник\", \"Место\", \"Прошел\") VALUES "
                   "(1, 1, 4), (1, 2, 5), (2, 1, 3), (3, 2, 5)");
        createProgramObjects(store.path);
    }
    ~Program() { destroyProgramObjects(); }
};

// Collects the surname column in the dataset's row order, addressing rows by index, so callers
// must sort when the order is not part of what they check.
QStringList surnames(db::Dataset &ds)
{
    QStringList out;
    db::Field *f = ds.fieldByName("Фамилия");
    for (int i = 0; i < ds.recordCount(); ++i)
        out << f->format(ds.valueAt(i, f));
    return out;
}

} // namespace

class TestSearches : public QObject {
    Q_OBJECT
private slots:
    // Grids write numbers by the default locale, so this makes 4.25 appear as "4,25" whatever the
    // machine's own settings are.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // What is typed acts as the start of a pattern, compared without regard to case; the rows show
    // which characters keep a special meaning.
    void surnameSearch_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("lower-case Cyrillic prefix") << "ив" << QStringList{"Иванов", "ИВАНОВА"};
        // The graduate without a surname is not found even by an empty text: five of the six
        // seeded rows remain, plus the three that the test adds.
        QTest::newRow("empty lists every surname")
            << "" << QStringList{"Иванов", "ИВАНОВА", "Петров", "О'Нил", "Сидоров_", "Елисеева", "Ёлкин", "Семёнова"};
        // Text may follow the match as well, so "%ов" finds ИВАНОВА and Семёнова, not only the
        // names ending in "ов".
        QTest::newRow("percent is a pattern") << "%ов"
                                              << QStringList{"Иванов", "ИВАНОВА", "Петров", "Сидоров_", "Семёнова"};
        // The underscore stands for exactly one character, so "_в" needs "в" in second place.
        QTest::newRow("underscore is a pattern") << "_в" << QStringList{"Иванов", "ИВАНОВА"};
        QTest::newRow("apostrophe is ordinary") << "О'" << QStringList{"О'Нил"};
        QTest::newRow("not trimmed") << " ив" << QStringList{};
        // ё and е are one letter to the search, whichever is typed or
        // stored; what is stored keeps its letter.
        QTest::newRow("е typed, ё stored") << "ел" << QStringList{"Елисеева", "Ёлкин"};
        QTest::newRow("ё typed, е stored") << "ёл" << QStringList{"Елисеева", "Ёлкин"};
        QTest::newRow("capital Ё typed") << "ЁЛК" << QStringList{"Ёлкин"};
        QTest::newRow("е for ё inside") << "семенова" << QStringList{"Семёнова"};
        QTest::newRow("ё inside a pattern") << "%мён%" << QStringList{"Семёнова"};
        // Only е and ё are folded together; э stays a letter of its own, otherwise Елисеева and
        // Ёлкин would turn up here.
        QTest::newRow("ё is no other letter") << "эл" << QStringList{};
    }

    void surnameSearch()
    {
        QFETCH(QString, typed);
        QFETCH(QStringList, found);
        Program p;
        // These rows go in after the windows exist; the search still finds them because the button
        // reads the store anew.
        p.store.exec("INSERT INTO \"Выпускник\" (\"Фамилия\", \"Имя\") VALUES ('Елисеева', 'Ольга'), "
                     "('Ёлкин', 'Фёдор'), ('Семёнова', 'Алёна')");
        Form12->Edit1->setText(typed);
        Form12->Button1Click();
        QVERIFY(p.reporter.errors.isEmpty());
        QCOMPARE(surnames(DataModule1->ADOQuery1), found);
        QCOMPARE(Form12->DBGrid1->model()->rowCount(), found.size());
        // The other window of the pair shows the same result.
        QCOMPARE(Form13->DBGrid1->model()->rowCount(), found.size());
    }

    // A row of the result edited in the grid, then the search run again:
    // the edit is stored first. When the store refuses it (another desk
    // deleted the graduate meanwhile), the user is told, the row stays in
    // edit as typed and the search is not run.
    void anEditInTheResultIsStoredBeforeSearchingAgain_data()
    {
        QTest::addColumn<bool>("deletedElsewhere");
        QTest::newRow("stored") << false;
        QTest::newRow("refused") << true;
    }

    void anEditInTheResultIsStoredBeforeSearchingAgain()
    {
        QFETCH(bool, deletedElsewhere);
        Program p;
        Form12->Edit1->setText(u"ив"_s);
        Form12->Button1Click();
        db::Query &result = DataModule1->ADOQuery1;
        QCOMPARE(result.recordCount(), 2);
        // Both Иванов and ИВАНОВА are in the result, so the row to edit has to be made current
        // first.
        QVERIFY(result.locate(u"Фамилия"_s, u"Иванов"_s));
        result.edit();
        // The new name still begins with "ив", so the repeated search must find the row again once
        // it is stored.
        result.fieldByName(u"Фамилия"_s)->setAsString(u"Иванчук"_s);
        if (deletedElsewhere)
            p.store.exec(u"DELETE FROM \"Выпускник\" WHERE \"Фамилия\" = 'Иванов'"_s);
        Form12->Button1Click();
        if (deletedElsewhere) {
            QCOMPARE(p.reporter.errors.size(), 1);
            // The edit state and the typed name both survive, which shows that the query was not
            // reopened over the unsaved row.
            QCOMPARE(result.state(), db::DatasetState::Edit);
            QCOMPARE(result.fieldByName(u"Фамилия"_s)->asString(), u"Иванчук"_s);
            QCOMPARE(p.store.scalar(u"SELECT count(*) FROM \"Выпускник\" WHERE \"Фамилия\" = 'Иванчук'"_s).toInt(), 0);
        } else {
            QVERIFY2(p.reporter.errors.isEmpty(), qPrintable(p.reporter.errors.join(u'\n')));
            QCOMPARE(p.store.scalar(u"SELECT count(*) FROM \"Выпускник\" WHERE \"Фамилия\" = 'Иванчук'"_s).toInt(), 1);
            // (The search gives no order; a server keeps none.)
            QStringList found = surnames(result);
            found.sort();
            // QStringList sorts by character code, and capital "В" comes before small "в", so
            // ИВАНОВА precedes Иванчук.
            QCOMPARE(found, (QStringList{u"ИВАНОВА"_s, u"Иванчук"_s}));
        }
    }

    void gridColumnsAndLocaleNumbers()
    {
        Program p;
        // The whole surname is typed so that only one row matches: Иванов lacks the final letter.
        // Row 0 is then certain to be ИВАНОВА.
        Form12->Edit1->setText("ИВАНОВА");
        Form12->Button1Click();
        QAbstractItemModel *m = Form12->DBGrid1->model();
        QStringList titles;
        for (int c = 0; c < m->columnCount(); ++c)
            titles << m->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Фамилия", "Имя", "Отчество", "Специальность", "Дата выпуска", "Средний балл"}));
        // The grid shows the name of the specialty, not the key 230103 stored with the graduate.
        QCOMPARE(m->data(m->index(0, 3)).toString(), u"Программирование"_s);
        QCOMPARE(m->data(m->index(0, 5)).toString(), u"5"_s);
        Form13->Edit1->setText("4.2");
        Form13->Button1Click();
        QCOMPARE(surnames(DataModule1->ADOQuery1), (QStringList{"ИВАНОВА", "О'Нил"}));
        // The search was run from Form13, but Form12's grid shows it too. The index comes from the
        // model fetched before that search, so the grid has to keep the same model when the query
        // is run again.
        QCOMPARE(Form12->DBGrid1->model()->data(m->index(1, 5)).toString(), u"4,25"_s);
    }

    void averageGradeSearch()
    {
        Program p;
        Form13->Edit1->clear();
        Form13->Button1Click();
        QCOMPARE(Form13->Edit1->text(), u"0"_s); // written into the field
        // Every graduate whose average grade is set, and no other.
        QCOMPARE(DataModule1->ADOQuery1.recordCount(), 5);
        // A trailing point is accepted and reads as 4. The bound is inclusive: Иванов, with
        // exactly 4, is found along with 5 and 4.25.
        Form13->Edit1->setText("4.");
        Form13->Button1Click();
        QCOMPARE(surnames(DataModule1->ADOQuery1), (QStringList{"Иванов", "ИВАНОВА", "О'Нил"}));
        Form13->Edit1->setText(".5");
        Form13->Button1Click();
        QCOMPARE(DataModule1->ADOQuery1.recordCount(), 5);
        // A comma typed the Russian way is the decimal point.
        Form13->Edit1->clear();
        // The characters are sent as key events because setText would bypass the key handling that
        // turns the comma into a point.
        for (const QChar c : u"4,25"_s)
            QTest::sendKeyEvent(QTest::Click, Form13->Edit1, Qt::Key(c.unicode()), QString(c), Qt::NoModifier);
        QCOMPARE(Form13->Edit1->text(), u"4.25"_s);
        Form13->Button1Click();
        QCOMPARE(surnames(DataModule1->ADOQuery1), (QStringList{"ИВАНОВА", "О'Нил"}));
        QVERIFY(p.reporter.errors.isEmpty());
    }

    // A pasted comma searches as the point does, in both number searches.
    void pastedCommaIsThePoint()
    {
        Program p;
        // Setting the text directly stands for a paste: no key event is sent, so a comma reaches
        // the button's handler unchanged.
        const auto searchFor = [](QLineEdit *edit, const std::function<void()> &run, db::Dataset &query,
                                  const QString &text) {
            edit->setText(text);
            run();
            return surnames(query);
        };
        const QStringList grades = searchFor(Form13->Edit1, [] { Form13->Button1Click(); }, DataModule1->ADOQuery1, "4.5");
        // Without this check, two searches that both found nothing would compare equal and prove
        // nothing. For 4.5 the expected match is ИВАНОВА with 5.
        QVERIFY(!grades.isEmpty());
        QCOMPARE(searchFor(Form13->Edit1, [] { Form13->Button1Click(); }, DataModule1->ADOQuery1, "4,5"), grades);
        const QStringList results = searchFor(Form14->Edit1, [] { Form14->Button1Click(); }, DataModule1->ADOQuery2, "4.5");
        QVERIFY(!results.isEmpty());
        QCOMPARE(searchFor(Form14->Edit1, [] { Form14->Button1Click(); }, DataModule1->ADOQuery2, "4,5"), results);
        QVERIFY(p.reporter.errors.isEmpty());
    }

    void badNumberLeavesBothGridsOfThePairBlank_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("lone point") << ".";
        QTest::newRow("two points") << "4.5.1";
        QTest::newRow("pasted comma twice") << "4,5,1";
        // A well-formed negative number is refused as well, since the field accepts only digits
        // and one decimal separator.
        QTest::newRow("pasted sign") << "-4";
    }

    void badNumberLeavesBothGridsOfThePairBlank()
    {
        QFETCH(QString, text);
        Program p;
        Form14->Edit1->setText(text);
        Form14->Button1Click();
        QCOMPARE(p.reporter.errors.size(), 1);
        QCOMPARE(p.reporter.errors.first(), u"\"%1\" не число. Введите цифры, дробную часть — после точки."_s.arg(text));
        // The shared query is left closed, not merely empty, which is why the grids below have no
        // columns as well as no rows.
        QVERIFY(!DataModule1->ADOQuery2.isActive());
        QCOMPARE(Form14->Edit1->text(), text);
        for (DBGrid *grid : {Form14->DBGrid1, Form15->DBGrid1}) {
            QCOMPARE(grid->model()->rowCount(), 0);
            QCOMPARE(grid->model()->columnCount(), 0);
        }
        // A good search brings both back.
        Form15->DBLookupComboBox1->setKeyValue(2);
        // Two practice results belong to place 2, those of Иванов and Петров, and Form14 shows
        // them although Form15 ran the search.
        Form15->Button1Click();
        QCOMPARE(Form14->DBGrid1->model()->rowCount(), 2);
    }

    // Each row found is a practice result, not a graduate. With mark 4 the results 4, 5 and 5
    // qualify, so Иванов appears twice; with an empty mark, ИВАНОВА's 3 is included too. Both
    // lists are sorted before comparing, so row order does not matter.
    void practiceSearches()
    {
        Program p;
        auto &q = DataModule1->ADOQuery2;
        struct Case { QString mark; QStringList surnames; };
        const Case cases[] = {
            {"4.5", {"Иванов", "Петров"}},
            {"4", {"Иванов", "Иванов", "Петров"}},
            {"5", {"Иванов", "Петров"}},
            {"", {"Иванов", "Иванов", "ИВАНОВА", "Петров"}},
        };
        for (const Case &c : cases) {
            Form14->Edit1->setText(c.mark);
            Form14->Button1Click();
            QStringList got = surnames(q);
            got.sort();
            QStringList want = c.surnames;
            want.sort();
            QVERIFY2(got == want, qPrintable(c.mark + ": " + got.join(',')));
        }
        QVERIFY(p.reporter.errors.isEmpty());
        // The columns the practice grids show.
        QAbstractItemModel *m = Form14->DBGrid1->model();
        QStringList titles;
        for (int col = 0; col < m->columnCount(); ++col)
            titles << m->headerData(col, Qt::Horizontal).toString();
        QCOMPARE(titles, (QStringList{"Фамилия", "Имя", "Отчество", "Дата выпуска", "Средний балл", "Выпускник"}));
        // The key of the practice result is reached under its table-qualified name and is present
        // in the query although no grid column shows it.
        QCOMPARE(q.fieldByName("Резульатапрактики.Код")->isNull(), false);
    }

    void placePresetOnActivation()
    {
        Program p;
        // Place 2 is chosen first so that the later change to 1 can only come from the window's
        // activation.
        Form15->DBLookupComboBox1->setKeyValue(2);
        Form15->Button1Click();
        QCOMPARE(surnames(DataModule1->ADOQuery2), (QStringList{"Иванов", "Петров"}));
        Form15->show();
        QApplication::setActiveWindow(Form15);
        // Activation arrives through the event loop, so the test waits for it before reading the
        // preset key.
        QTRY_VERIFY(Form15->isActiveWindow());
        QCOMPARE(Form15->DBLookupComboBox1->keyValue().toInt(), 1);
        QCOMPARE(Form15->DBLookupComboBox1->text(), u"Завод"_s);
        QCOMPARE(DataModule1->ADOTablemespr.fieldByName("Код")->asInteger(), 1);
        // The grid still shows the previous place's result.
        QCOMPARE(DataModule1->ADOQuery2.recordCount(), 2);
        Form15->hide();
    }

    // The lookup has no row to display for key 1, so its text is empty, yet it keeps the key. The
    // search goes by the key and finds graduates 1 and 2, whose results still name place 1.
    void absentKeyOneStillSearchesOne()
    {
        Program p(false);
        Form15->show();
        QApplication::setActiveWindow(Form15);
        QTRY_VERIFY(Form15->isActiveWindow());
        QCOMPARE(Form15->DBLookupComboBox1->text(), QString());
        QCOMPARE(Form15->DBLookupComboBox1->keyValue().toInt(), 1);
        Form15->Button1Click();
        QVERIFY(DataModule1->ADOQuery2.isActive());
        QCOMPARE(surnames(DataModule1->ADOQuery2), (QStringList{"Иванов", "ИВАНОВА"}));
        Form15->hide();
    }

    void specialtyAverage()
    {
        Program p;
        Form16->show();
        QApplication::setActiveWindow(Form16);
        QTRY_VERIFY(Form16->isActiveWindow());
        QCOMPARE(Form16->DBLookupComboBox1->keyValue().toInt(), 1);
        QCOMPARE(Form16->DBLookupComboBox1->text(), QString()); // no specialty 1
        QAbstractItemModel *m = Form16->DBGrid1->model();
        struct Case { int key; QString shown; };
        // For 230103 the average is (4 + 5) / 2 = 4.5. For 80110 the missing grade is left out,
        // giving 3.5 rather than 1.75. Specialty 5 has no graduates and gives one blank row, and 1
        // is averaged from О'Нил alone although no such specialty is listed.
        const Case cases[] = {{230103, "4,5"}, {5, ""}, {1, "4,25"}, {80110, "3,5"}};
        for (const Case &c : cases) {
            Form16->DBLookupComboBox1->setKeyValue(c.key);
            // Choosing a key moves the specialty dataset to its row, except for 1, which has no
            // row to move to.
            QCOMPARE(DataModule1->ADOTablespec.fieldByName("Код")->asInteger() == c.key, c.key != 1);
            Form16->Button1Click();
            QCOMPARE(m->rowCount(), 1);
            QCOMPARE(m->headerData(0, Qt::Horizontal).toString(), u"Средний балл"_s);
            QCOMPARE(m->data(m->index(0, 0)).toString(), c.shown);
        }
        QVERIFY(!DataModule1->ADOQuery3.canModify());
        Form16->hide();
    }

    void keyFilter_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("result");
        // Every case starts from "1" with the cursor after it, so an accepted digit gives "15" and
        // a dropped key leaves "1".
        QTest::newRow("digits and point pass") << int(Qt::Key_5) << "5" << "15";
        QTest::newRow("point") << int(Qt::Key_Period) << "." << "1.";
        QTest::newRow("comma taken as the point") << int(Qt::Key_Comma) << "," << "1.";
        QTest::newRow("minus dropped") << int(Qt::Key_Minus) << "-" << "1";
        QTest::newRow("letter dropped") << int(Qt::Key_A) << "a" << "1";
        QTest::newRow("Cyrillic dropped") << int(Qt::Key_unknown) << "ю" << "1";
        QTest::newRow("space dropped") << int(Qt::Key_Space) << " " << "1";
        QTest::newRow("backspace passes") << int(Qt::Key_Backspace) << "\b" << "";
    }

    void keyFilter()
    {
        QFETCH(int, key);
        QFETCH(QString, text);
        QFETCH(QString, result);
        Program p;
        for (QLineEdit *edit : {Form13->Edit1, Form14->Edit1}) {
            edit->setText("1");
            edit->setCursorPosition(1);
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key(key), text, Qt::NoModifier);
            QCOMPARE(edit->text(), result);
        }
        // Enter passes the filter but searches nothing.
        const int before = DataModule1->ADOQuery1.recordCount();
        // Zero is a valid bound that five graduates satisfy, so a search started by Enter would
        // not fail unnoticed on a bad number.
        Form13->Edit1->setText("0");
        QTest::keyClick(Form13->Edit1, Qt::Key_Return);
        QCOMPARE(DataModule1->ADOQuery1.recordCount(), before);
        // The surname field has no filter.
        Form12->Edit1->clear();
        QTest::sendKeyEvent(QTest::Click, Form12->Edit1, Qt::Key(key), text, Qt::NoModifier);
        // Every key in the table leaves its character here, even those the number fields drop;
        // only Backspace leaves the cleared field empty.
        QCOMPARE(Form12->Edit1->text().isEmpty(), key == Qt::Key_Backspace);
    }

    void labelsStopBeforeTheirField()
    {
        // Each window's label sits at its place and ends with a blank before
        // the field to its right, however wide its text is in the font used.
        Program p;
        // The casts give the braced list a single element type, which it needs because the forms
        // are of different classes.
        for (QWidget *window : {static_cast<QWidget *>(Form12), static_cast<QWidget *>(Form13),
                                static_cast<QWidget *>(Form14), static_cast<QWidget *>(Form15),
                                static_cast<QWidget *>(Form16)}) {
            auto *label = window->findChild<QLabel *>(u"Label1"_s);
            // The text searches have an Edit1 beside the label; Form15 and Form16 have a lookup
            // box there instead.
            QWidget *field = window->findChild<QWidget *>(u"Edit1"_s);
            if (!field)
                field = window->findChild<QWidget *>(u"DBLookupComboBox1"_s);
            QVERIFY(label && field);
            QCOMPARE(label->pos(), QPoint(8, label->y()));
            QCOMPARE(label->size(), label->sizeHint());
            // This is the distance from the label's right edge to the field's left edge; it would
            // be negative if they overlapped.
            const int blank = field->x() - (label->x() + label->width());
            QVERIFY2(blank >= 8, qPrintable(window->objectName() + u": "_s + QString::number(blank)));
            // The text fits the label whole.
            QVERIFY(QFontMetrics(label->font()).horizontalAdvance(label->text()) <= label->width());
        }
    }

    // An empty text is refused here, although the average grade window accepts an empty field: its
    // handler puts "0" there. A leading blank and an exponent are refused too, though ordinary
    // number parsers often take them.
    void readNumberTable()
    {
        const struct { const char *text; double value; bool ok; } cases[] = {
            {"5", 5, true}, {"4.5", 4.5, true}, {".5", 0.5, true}, {"5.", 5, true}, {"007", 7, true},
            {"4,5", 4.5, true}, {",5", 0.5, true},
            {".", 0, false}, {"", 0, false}, {"4..5", 0, false}, {"4.5.", 0, false}, {" 4", 0, false}, {"1e3", 0, false},
            {"4,5.", 0, false}, {"4,5,5", 0, false},
        };
        for (const auto &c : cases) {
            bool ok = true;
            double v = 0;
            try {
                // Only a DbError counts as a refusal; any other exception escapes and fails the
                // test.
                v = search::readNumber(QString::fromUtf8(c.text));
            } catch (const db::DbError &) {
                ok = false;
            }
            // The value is compared only when the text was accepted. Exact comparison works
            // because fractions such as 4.5 and 0.5 have exact binary forms.
            QVERIFY2(ok == c.ok && (!ok || v == c.value), c.text);
        }
    }
};

QTEST_MAIN(TestSearches)
#include "test_searches.moc"
