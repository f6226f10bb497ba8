// The eight directory editors: their controls where the tables put them,
// their Tab order, and what they do through the shared datasets.
#include "app/startup.h"
#include "data/datamodule.h"
#include "directories/certificate_editor.h"
#include "directories/city_editor.h"
#include "directories/institution_editor.h"
#include "directories/language_editor.h"
#include "directories/office_technology_editor.h"
#include "directories/olympiad_editor.h"
#include "directories/practice_place_editor.h"
#include "directories/specialty_editor.h"
#include "recording_reporter.h"
#include "store_fixture.h"

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Construction order matters here: the reporter and its scope are members, so they exist before
// the constructor body makes the program's objects. The destructor body destroys those objects
// first, and only then do the scope and the reporter go. Errors raised while the objects are made
// are therefore in reporter.errors when a test looks.
struct Program {
    RecordingReporter reporter;
    ReporterScope scope{&reporter};
    explicit Program(const QString &path) { createProgramObjects(path); }
    ~Program() { destroyProgramObjects(); }
};

// The search goes through nested children too and gives null when no widget has that name. The
// result is a plain QWidget, so callers cast it to the control they expect.
QWidget *child(QWidget *window, const char *name)
{
    return window->findChild<QWidget *>(QString::fromLatin1(name));
}

// Tab order as names, from the first control of the chain.
QStringList tabChain(QWidget *first, int count)
{
    // The first widget is listed without a look at its focus policy; later ones have to accept
    // Tab.
    QStringList names;
    QWidget *w = first;
    // A chain with fewer stops than count starts over: if DBEdit1 were the only stop, a count of 2
    // would give DBEdit1, DBEdit1. A lost stop thus shows up as a repeated name.
    for (int i = 0; i < count && w; ++i) {
        names << w->objectName();
        w = w->nextInFocusChain();
        // Qt's focus chain is a ring that also holds labels and other widgets Tab passes over. The
        // comparison with first ends the skipping after one full lap, which would otherwise never
        // end if nothing accepted Tab.
        while (w && w != first && !(w->focusPolicy() & Qt::TabFocus))
            w = w->nextInFocusChain();
    }
    return names;
}

} // namespace

// Each test builds its own TempStore and then a Program on its path. Declared in that order, the
// store outlives the program's objects, and no test sees another's rows or edits.
class TestDirectoryEditors : public QObject {
    Q_OBJECT
private slots:
    // Compares the editors with a table of expected places and captions, after checking that
    // creating the program's objects reported no error.
    void layout()
    {
        TempStore store;
        Program p(store.path);
        QVERIFY2(p.reporter.errors.isEmpty(), qPrintable(p.reporter.errors.join('\n')));
        // A width of 0 means that only the position is compared, as for labels whose size is not
        // fixed: QRect(8, 8, 0, 0) asks for a top left corner at (8, 8) and nothing more. An empty
        // text means no caption is checked.
        struct Control { QWidget *window; const char *name; QRect geometry; QString text; };
        // The window pointers are copied into the table here, so it has to stand after the
        // Program. Captions are compared letter for letter, spelling included.
        const Control controls[] = {
            {Form3, "Label1", QRect(8, 8, 0, 0), "Код специальности"},
            {Form3, "DBEdit2", QRect(160, 8, 241, 21), {}},
            {Form3, "Label2", QRect(8, 40, 0, 0), "Название спецциальности"},
            {Form3, "DBEdit1", QRect(160, 40, 241, 21), {}},
            {Form3, "DBNavigator1", QRect(80, 72, 240, 25), {}},
            {Form4, "Label1", QRect(8, 8, 0, 0), "Название города"},
            {Form4, "DBEdit1", QRect(112, 8, 241, 21), {}},
            {Form4, "DBNavigator1", QRect(64, 40, 240, 25), {}},
            {Form5, "Label1", QRect(8, 8, 0, 0), "Название предприятия"},
            {Form5, "DBEdit2", QRect(136, 8, 257, 21), {}},
            {Form5, "Label2", QRect(8, 40, 0, 0), "Город"},
            {Form5, "DBLookupComboBox2", QRect(136, 40, 257, 21), {}},
            {Form5, "Label3", QRect(8, 72, 0, 0), "Адрес"},
            {Form5, "DBEdit1", QRect(136, 72, 257, 21), {}},
            {Form5, "DBNavigator1", QRect(80, 112, 240, 25), {}},
            {Form6, "Label1", QRect(8, 8, 0, 0), "Название учебного заведения"},
            {Form6, "DBEdit1", QRect(168, 8, 241, 21), {}},
            {Form6, "DBNavigator1", QRect(88, 40, 240, 25), {}},
            {Form7, "Label1", QRect(8, 8, 0, 0), "Название олимпиады"},
            {Form7, "DBEdit2", QRect(128, 8, 257, 21), {}},
            {Form7, "Label2", QRect(8, 40, 0, 0), "Город"},
            {Form7, "DBLookupComboBox2", QRect(128, 40, 257, 21), {}},
            {Form7, "Label3", QRect(8, 72, 0, 0), "Внутреннея"},
            {Form7, "DBCheckBox1", QRect(128, 72, 97, 17), {}},
            {Form7, "Label4", QRect(8, 96, 113, 41), "Учебное заведение в котором проходила олимпиада"},
            {Form7, "DBLookupComboBox1", QRect(128, 96, 257, 21), {}},
            {Form7, "DBNavigator1", QRect(72, 152, 240, 25), {}},
            {Form8, "Label1", QRect(8, 8, 0, 0), "Название сертификата"},
            {Form8, "DBEdit1", QRect(136, 8, 241, 21), {}},
            {Form8, "DBNavigator1", QRect(80, 40, 240, 25), {}},
            {Form9, "Label1", QRect(8, 8, 0, 0), "Название офисной технологии"},
            {Form9, "DBEdit1", QRect(176, 8, 241, 21), {}},
            {Form9, "DBNavigator1", QRect(96, 40, 240, 25), {}},
            {Form10, "Label1", QRect(8, 8, 0, 0), "Название языка"},
            {Form10, "DBEdit1", QRect(112, 8, 241, 21), {}},
            {Form10, "DBNavigator1", QRect(64, 40, 240, 25), {}},
        };
        for (const Control &c : controls) {
            QWidget *w = child(c.window, c.name);
            const QString where = c.window->objectName() + "." + c.name;
            QVERIFY2(w, qPrintable(where));
            if (c.geometry.width() == 0)
                QVERIFY2(w->pos() == c.geometry.topLeft(), qPrintable(where));
            else
                QVERIFY2(w->geometry() == c.geometry, qPrintable(where));
            // Only rows for a QLabel may give a text, since the widget is cast to one.
            if (!c.text.isEmpty())
                QCOMPARE(qobject_cast<QLabel *>(w)->text(), c.text);
        }
        // Labels stand to the left of their controls.
        QVERIFY(child(Form3, "Label2")->geometry().right() < 160);
    }

    void tabOrder()
    {
        TempStore store;
        Program p(store.path);
        // Tab order differs from the order on screen: DBEdit1 comes first although it stands at y
        // 40, below DBEdit2 at y 8.
        QCOMPARE(tabChain(child(Form3, "DBEdit1"), 2), (QStringList{"DBEdit1", "DBEdit2"}));
        QCOMPARE(tabChain(child(Form5, "DBEdit1"), 3), (QStringList{"DBEdit1", "DBLookupComboBox2", "DBEdit2"}));
        QCOMPARE(tabChain(child(Form7, "DBLookupComboBox2"), 4),
                 (QStringList{"DBLookupComboBox2", "DBEdit2", "DBCheckBox1", "DBLookupComboBox1"}));
        // With no focus policy the navigator is no Tab stop, and a click on it leaves the focus in
        // the field being edited.
        for (QWidget *w : {static_cast<QWidget *>(Form3), static_cast<QWidget *>(Form7)})
            QCOMPARE(child(w, "DBNavigator1")->focusPolicy(), Qt::NoFocus);
    }

    // On its first showing a window focuses the first control of its Tab
    // order, whatever order the controls were made in.
    void firstShowingFocusesFirstInTabOrder()
    {
        TempStore store;
        Program p(store.path);
        const struct { QWidget *window; const char *first; } windows[] = {
            {Form3, "DBEdit1"}, {Form4, "DBEdit1"}, {Form5, "DBEdit1"}, {Form7, "DBLookupComboBox2"}, {Form10, "DBEdit1"},
        };
        for (const auto &w : windows) {
            w.window->show();
            QVERIFY(QTest::qWaitForWindowExposed(w.window));
            // The application has a focus widget only while one of its windows is active, and
            // being exposed does not make a window active.
            QApplication::setActiveWindow(w.window);
            QCOMPARE(QApplication::focusWidget(), child(w.window, w.first));
            w.window->hide();
        }
    }

    void bindings()
    {
        TempStore store;
        // The rows go in before the Program is made, so the datasets find them on opening. Codes
        // follow the order of insertion: Пермь is 1, Казань is 2.
        store.exec("INSERT INTO \"Город\" (\"Наименование\") VALUES ('Пермь'), ('Казань')");
        store.exec("INSERT INTO \"Учебноезаведение\" (\"Наименование\") VALUES ('ПГТУ')");
        store.exec("INSERT INTO \"Олимпиада\" (\"Наименование\", \"Город\", \"Внутриколеджа\", \"Учебноезаведение\") "
                   "VALUES ('Математика', 2, 1, 1)");
        store.exec("INSERT INTO \"технология\" (\"Наимеование\") VALUES ('Word')");
        // The place is in city 1 and the olympiad in city 2, so the last check can tell which box
        // looked its city up last.
        store.exec("INSERT INTO \"Местопрактики\" (\"Наименованиепр\", \"Город\", \"Адрес\") VALUES ('Завод', 1, 'ул. Ленина, 1')");
        Program p(store.path);
        QCOMPARE(qobject_cast<DBEdit *>(child(Form9, "DBEdit1"))->text(), u"Word"_s);
        QCOMPARE(qobject_cast<DBEdit *>(child(Form5, "DBEdit1"))->text(), u"ул. Ленина, 1"_s);
        QCOMPARE(qobject_cast<DBLookupComboBox *>(child(Form7, "DBLookupComboBox2"))->text(), u"Казань"_s);
        QCOMPARE(qobject_cast<DBLookupComboBox *>(child(Form7, "DBLookupComboBox1"))->text(), u"ПГТУ"_s);
        QCOMPARE(qobject_cast<DBCheckBox *>(child(Form7, "DBCheckBox1"))->checkState(), Qt::Checked);
        // The city boxes share the city dataset: the city editor opens on the
        // city a box looked up last (the olympiad editor is made after the
        // place editor, so its city, not the place's).
        QCOMPARE(qobject_cast<DBEdit *>(child(Form4, "DBEdit1"))->text(), u"Казань"_s);
    }

    // An edit left unposted in the city editor is written once another window's lookup moves the
    // shared city dataset to a different row.
    void pendingCityChangeStoredWhenPlaceEditorLooksItUp()
    {
        TempStore store;
        store.exec("INSERT INTO \"Город\" (\"Наименование\") VALUES ('Пермь'), ('Казань')");
        store.exec("INSERT INTO \"Местопрактики\" (\"Наименованиепр\", \"Город\") VALUES ('Завод', 1), ('Банк', 2)");
        Program p(store.path);
        Form4->show();
        QVERIFY(QTest::qWaitForWindowExposed(Form4));
        auto *edit = qobject_cast<DBEdit *>(child(Form4, "DBEdit1"));
        edit->setFocus();
        // End puts the cursor behind the text, so the typed sign makes Пермь into Пермь! whatever
        // was selected on focus.
        QTest::keyClick(edit, Qt::Key_End);
        QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_Exclam, u"!"_s, Qt::NoModifier);
        Form4->hide();
        // Hiding the window posts nothing: the dataset is still in Edit, and the store, asked
        // directly, still has the old name.
        QCOMPARE(DataModule1->ADOTablegor.state(), db::DatasetState::Edit);
        QCOMPARE(store.scalar("SELECT \"Наименование\" FROM \"Город\" WHERE \"Код\" = 1").toString(), u"Пермь"_s);
        // The place editor moves to a place in Kazan: its box looks Kazan up.
        DataModule1->ADOTablemespr.next();
        // The step from Завод (city 1) to Банк (city 2) made the lookup leave the edited row,
        // which stored the change first.
        QCOMPARE(store.scalar("SELECT \"Наименование\" FROM \"Город\" WHERE \"Код\" = 1").toString(), u"Пермь!"_s);
        QCOMPARE(qobject_cast<DBLookupComboBox *>(child(Form5, "DBLookupComboBox2"))->text(), u"Казань"_s);
        QVERIFY(p.reporter.errors.isEmpty());
    }
};

// QTEST_MAIN makes the QApplication before the tests run; widgets cannot exist without it, which
// is why each Program is made inside a test.
QTEST_MAIN(TestDirectoryEditors)
#include "test_directory_editors.moc"
