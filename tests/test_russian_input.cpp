// What office users type with Russian regional settings (decimal comma,
// dates dd.MM.yyyy) into the data-aware edits: each failure reported once
// whichever way the edit is left, dates that keep what the user did not
// touch, and the point typed into a real number.
#include "controls/db_edit.h"
#include "controls/db_navigator.h"
#include "data/datamodule.h"
#include "key_input.h"
#include "recording_reporter.h"
#include "store_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLocale>
#include <QTest>

using namespace Qt::StringLiterals;
using db::DatasetState;

namespace {

// A window with an edit on one field of a data source, a second edit to
// leave it for, and the data source's navigator.
struct EditWindow {
    TempStore store;
    RecordingReporter reporter;
    ReporterScope scope{&reporter};
    std::unique_ptr<TDataModule1> dm;
    QDialog window;
    std::unique_ptr<DBEdit> edit;
    std::unique_ptr<DBEdit> other;
    std::unique_ptr<DBNavigator> nav;

    EditWindow(const QStringList &setup, db::DataSource TDataModule1::*source, const QString &field,
               const QString &otherField)
    {
        for (const QString &sql : setup)
            store.exec(sql);
        dm = std::make_unique<TDataModule1>([this](const QString &m) { reporter.errors << m; }, store.path);
        reporter.takesActivation = true;
        db::DataSource *ds = &(dm.get()->*source);
        edit = std::make_unique<DBEdit>(&window);
        edit->setDataSource(ds);
        edit->setDataField(field);
        other = std::make_unique<DBEdit>(&window);
        other->move(0, 30);
        other->setDataSource(ds);
        other->setDataField(otherField);
        nav = std::make_unique<DBNavigator>(&window);
        nav->move(0, 60);
        nav->setDataSource(ds);
        window.resize(300, 100);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QApplication::setActiveWindow(&window);
        edit->setFocus();
    }
    ~EditWindow()
    {
        // The edits go before the data module they are bound to.
        nav.reset();
        other.reset();
        edit.reset();
    }
    void click(DBNavigator::Button b) { QTest::mouseClick(nav->button(b), Qt::LeftButton); }
    void leaveByClick() { QTest::mouseClick(other.get(), Qt::LeftButton); }
};

// A graduates table with one graduate of the given grade and date.
QStringList graduate(const char *grade, const char *date)
{
    return {u"INSERT INTO \"Выпускник\" (\"Фамилия\", \"Среднийбалл\", \"Годвыпуска\") VALUES "
                           "('Иванов', %1, %2)"_s
                .arg(QString::fromLatin1(grade), QString::fromLatin1(date)),
            u"INSERT INTO \"Выпускник\" (\"Фамилия\") VALUES ('Петров')"_s};
}

QDate storedDate(TempStore &store)
{
    return QDate::fromString(store.scalar(u"SELECT \"Годвыпуска\" FROM \"Выпускник\" WHERE \"Код\" = 1"_s)
                                 .toString()
                                 .left(10),
                             Qt::ISODate);
}

// Puts the date edit's cursor on its first place, all of it selected.
void selectDate(DBEdit *edit)
{
    edit->setFocus();
    edit->selectAll();
}

void paste(DBEdit *edit, const QString &text)
{
    QApplication::clipboard()->setText(text);
    QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
}

} // namespace

class TestRussianInput : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    // A text the field refuses, left by a navigator button: the error box
    // takes the activation from the edit, which must not report it again.
    void oneReportPerFailure_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("button");
        QTest::addColumn<QString>("message");
        const QString code = u"'230103-9' is not a valid integer value for field 'Код'"_s;
        const QString mask = u"Invalid input value.  Use escape key to abandon changes"_s;
        QTest::newRow("code, post") << u"Код"_s << u"-9"_s << int(DBNavigator::Post) << code;
        QTest::newRow("code, next") << u"Код"_s << u"-9"_s << int(DBNavigator::Next) << code;
        QTest::newRow("code, refresh") << u"Код"_s << u"-9"_s << int(DBNavigator::Refresh) << code;
        QTest::newRow("code, insert") << u"Код"_s << u"-9"_s << int(DBNavigator::Insert) << code;
        QTest::newRow("31 April, next") << u"Годвыпуска"_s << u"310424"_s << int(DBNavigator::Next)
                                        << u"'31.04.24' is not a valid date and time"_s;
        QTest::newRow("year missing, post") << u"Годвыпуска"_s << u"2806"_s << int(DBNavigator::Post) << mask;
        QTest::newRow("two commas, next") << u"Среднийбалл"_s << u"4,5,5"_s << int(DBNavigator::Next)
                                          << u"'4,5,5' is not a valid floating point value for field 'Среднийбалл'"_s;
    }

    void oneReportPerFailure()
    {
        QFETCH(QString, field);
        QFETCH(QString, typed);
        QFETCH(int, button);
        QFETCH(QString, message);
        const bool specialty = field == u"Код";
        EditWindow w(specialty ? QStringList{u"INSERT INTO \"Специальность\" VALUES (230103, 'Программирование'), (5, 'Пусто')"_s}
                               : graduate("NULL", "NULL"),
                     specialty ? &TDataModule1::DataSourcespec : &TDataModule1::DataSourcevbip, field,
                     specialty ? u"Наименование"_s : u"Фамилия"_s);
        QTest::keyClick(w.edit.get(), Qt::Key_End);
        if (!specialty)
            QTest::keyClick(w.edit.get(), Qt::Key_Home);
        typeText(w.edit.get(), typed);
        w.click(DBNavigator::Button(button));
        QApplication::processEvents();
        QCOMPARE(w.reporter.errors, QStringList{message});
        // The record stays in edit with the text, and the edit keeps the focus.
        QVERIFY(w.edit->hasFocus());
        QVERIFY(w.edit->isTextModified());
        QVERIFY(w.edit->dataSource()->state() != DatasetState::Browse);
        // Leaving by a click reports it once more, once.
        w.leaveByClick();
        QApplication::processEvents();
        QCOMPARE(w.reporter.errors, (QStringList{message, message}));
        QTRY_VERIFY(w.edit->hasFocus());
    }

    // An untouched year keeps its century; a typed one goes through the
    // two-digit window.
    void untouchedYearKeepsCentury()
    {
        EditWindow w(graduate("NULL", "'1970-06-25'"), &TDataModule1::DataSourcevbip, u"Годвыпуска"_s, u"Фамилия"_s);
        QCOMPARE(w.edit->text(), u"25.06.70"_s);
        QTest::keyClick(w.edit.get(), Qt::Key_Home);
        typeText(w.edit.get(), u"26"_s);
        w.leaveByClick();
        w.click(DBNavigator::Post);
        QCOMPARE(storedDate(w.store), QDate(1970, 6, 26));
        // Typing the year itself: the window of the current year decides.
        w.edit->setFocus();
        QTest::keyClick(w.edit.get(), Qt::Key_Home);
        typeText(w.edit.get(), u"2606"_s);
        typeText(w.edit.get(), u"75"_s);
        w.click(DBNavigator::Post);
        QCOMPARE(storedDate(w.store).year(), db::expandTwoDigitYear(75, QDate::currentDate().year()));
        QVERIFY(w.reporter.errors.isEmpty());
    }

    // Typed separators go to the next group; digits no place takes are
    // refused, never moved into another group.
    void typedDate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::newRow("four-digit year: the last digits refused") << u"25.06.2007"_s << u"25.06.20"_s;
        QTest::newRow("one-digit day and month") << u"1.10.2010"_s << u" 1.10.20"_s;
        QTest::newRow("one-digit month") << u"25.6.07"_s << u"25. 6.07"_s;
        QTest::newRow("digits only") << u"250607"_s << u"25.06.07"_s;
    }

    void typedDate()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        EditWindow w(graduate("NULL", "NULL"), &TDataModule1::DataSourcevbip, u"Годвыпуска"_s, u"Фамилия"_s);
        QTest::keyClick(w.edit.get(), Qt::Key_Home);
        typeText(w.edit.get(), typed);
        QCOMPARE(w.edit->text(), shown);
    }

    // A whole date pasted in the short or long format is that date.
    void pastedDate_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QDate>("stored");
        const QLocale ru(QLocale::Russian, QLocale::Russia);
        QTest::newRow("short format") << u"25.06.2007"_s << QDate(2007, 6, 25);
        QTest::newRow("grid text of a year outside the window") << u"25.06.1950"_s << QDate(1950, 6, 25);
        QTest::newRow("one-digit day") << u"1.10.2010"_s << QDate(2010, 10, 1);
        QTest::newRow("long format") << ru.toString(QDate(1961, 4, 12), QLocale::LongFormat) << QDate(1961, 4, 12);
        QTest::newRow("blanks around") << u" 12.04.1961\n"_s << QDate(1961, 4, 12);
    }

    void pastedDate()
    {
        QFETCH(QString, pasted);
        QFETCH(QDate, stored);
        EditWindow w(graduate("NULL", "'2001-01-01'"), &TDataModule1::DataSourcevbip, u"Годвыпуска"_s, u"Фамилия"_s);
        selectDate(w.edit.get());
        paste(w.edit.get(), pasted);
        QCOMPARE(w.edit->text(), stored.toString(u"dd.MM.yy"_s));
        w.leaveByClick();
        w.click(DBNavigator::Post);
        QCOMPARE(storedDate(w.store), stored);
        QVERIFY(w.reporter.errors.isEmpty());
    }

    // The point typed into a real number is the decimal comma.
    void pointInRealNumber()
    {
        EditWindow w(graduate("NULL", "NULL"), &TDataModule1::DataSourcevbip, u"Среднийбалл"_s, u"Фамилия"_s);
        typeText(w.edit.get(), u"4.5"_s);
        QCOMPARE(w.edit->text(), u"4,5"_s);
        w.click(DBNavigator::Post);
        QCOMPARE(w.store.scalar(u"SELECT \"Среднийбалл\" FROM \"Выпускник\" WHERE \"Код\" = 1"_s).toDouble(), 4.5);
        // The comma itself still goes in as it is.
        w.edit->setFocus();
        w.edit->selectAll();
        typeText(w.edit.get(), u"3,75"_s);
        w.click(DBNavigator::Post);
        QCOMPARE(w.store.scalar(u"SELECT \"Среднийбалл\" FROM \"Выпускник\" WHERE \"Код\" = 1"_s).toDouble(), 3.75);
        QVERIFY(w.reporter.errors.isEmpty());
    }
};

QTEST_MAIN(TestRussianInput)
#include "test_russian_input.moc"
