// What office users type with Russian regional settings (decimal comma,
// dates dd.MM.yyyy) into the data-aware edits, under a real ru_RU.UTF-8
// (the test fails when the machine lacks it): each failure reported once
// whichever way the edit is left, dates that keep what the user did not
// touch, four-digit years, pasted dates and times, the edit menu, and the
// point typed into a real number.
#include "db/field.h"
#include "edit_menu.h"
#include "edit_window.h"
#include "key_input.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLocale>
#include <QMenu>
#include <QTest>

#include <clocale>

using namespace Qt::StringLiterals;
using db::DatasetState;

namespace {

// A graduates table with one graduate of the given grade and date.
QStringList graduate(const char *grade, const char *date)
{
    return {u"INSERT INTO \"Выпускник\" (\"Фамилия\", \"Среднийбалл\", \"Годвыпуска\") VALUES "
                           "('Иванов', %1, %2)"_s
                .arg(QString::fromLatin1(grade), QString::fromLatin1(date)),
            u"INSERT INTO \"Выпускник\" (\"Фамилия\") VALUES ('Петров')"_s};
}

QDateTime storedDateTime(TempStore &store)
{
    const QVariant value = store.scalar(u"SELECT \"Годвыпуска\" FROM \"Выпускник\" WHERE \"Код\" = 1"_s);
    if (value.typeId() == QMetaType::QDateTime)
        return value.toDateTime();
    const QVariant date = db::parseStoredDate(value.toString());
    return QDateTime(db::dateOf(date), db::timeOf(date));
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

QStringList menuCaptions(DBEdit *edit)
{
    const QPoint at(5, 5);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, at, edit->mapToGlobal(at));
    QApplication::sendEvent(edit, &menuEvent);
    QStringList captions;
    if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
        for (const QAction *action : menu->actions())
            if (!action->isSeparator())
                captions << action->text().section(u'\t', 0, 0);
        menu->close();
    }
    return captions;
}

} // namespace

class TestRussianInput : public QObject {
    Q_OBJECT
private slots:
    // The whole test runs under the user's settings ru_RU.UTF-8 (set before
    // the application starts, see main()): a machine without that locale
    // would run it in C, so that is a failure here, not a silent pass.
    void initTestCase()
    {
        const char *ctype = std::setlocale(LC_CTYPE, nullptr);
        QVERIFY2(ctype && QByteArray(ctype) == "ru_RU.UTF-8",
                 "the locale ru_RU.UTF-8 is missing on this machine (package locales, locale-gen)");
        QCOMPARE(QLocale().name(), u"ru_RU"_s);
        QCOMPARE(QLocale().dateFormat(QLocale::ShortFormat), u"dd.MM.yyyy"_s);
    }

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
    // refused, never moved into another group. The year group takes four
    // digits while typing: such a year is that year; two digits keep the
    // mask's window. After leaving, the edit shows the stored date, and the
    // mask's form again when it takes the focus.
    void typedDate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QDate>("stored");
        const int window07 = db::expandTwoDigitYear(7, QDate::currentDate().year());
        QTest::newRow("four-digit year") << u"25.06.2007"_s << u"25.06.2007"_s << QDate(2007, 6, 25);
        QTest::newRow("four-digit year outside the window") << u"25061950"_s << u"25.06.1950"_s << QDate(1950, 6, 25);
        QTest::newRow("one-digit day and month") << u"1.10.2010"_s << u" 1.10.2010"_s << QDate(2010, 10, 1);
        QTest::newRow("a fifth year digit refused") << u"25.06.20071"_s << u"25.06.2007"_s << QDate(2007, 6, 25);
        QTest::newRow("one-digit month, two-digit year") << u"25.6.07"_s << u"25. 6.07"_s << QDate(window07, 6, 25);
        QTest::newRow("digits only, two-digit year") << u"250607"_s << u"25.06.07"_s << QDate(window07, 6, 25);
    }

    void typedDate()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shown);
        QFETCH(QDate, stored);
        EditWindow w(graduate("NULL", "NULL"), &TDataModule1::DataSourcevbip, u"Годвыпуска"_s, u"Фамилия"_s);
        QTest::keyClick(w.edit.get(), Qt::Key_Home);
        typeText(w.edit.get(), typed);
        QCOMPARE(w.edit->text(), shown);
        w.leaveByClick();
        QCOMPARE(w.edit->text(), QLocale().toString(stored, QLocale::ShortFormat));
        w.click(DBNavigator::Post);
        QCOMPARE(storedDateTime(w.store), QDateTime(stored, QTime(0, 0)));
        QVERIFY(w.reporter.errors.isEmpty());
        w.edit->setFocus();
        QCOMPARE(w.edit->text(), stored.toString(u"dd.MM.yy"_s));
    }

    // Backspace takes the year digits typed past the mask's places first;
    // a year of three digits is no date.
    void yearDigitsErased()
    {
        EditWindow w(graduate("NULL", "NULL"), &TDataModule1::DataSourcevbip, u"Годвыпуска"_s, u"Фамилия"_s);
        QTest::keyClick(w.edit.get(), Qt::Key_Home);
        typeText(w.edit.get(), u"25.06.2007"_s);
        QTest::keyClick(w.edit.get(), Qt::Key_Backspace);
        QCOMPARE(w.edit->text(), u"25.06.200"_s);
        w.leaveByClick();
        QApplication::processEvents();
        QCOMPARE(w.reporter.errors, QStringList{u"'25.06.200' is not a valid date and time"_s});
        QTRY_VERIFY(w.edit->hasFocus());
        w.edit->setCursorPosition(int(w.edit->text().size()));
        QTest::keyClick(w.edit.get(), Qt::Key_Backspace);
        QTest::keyClick(w.edit.get(), Qt::Key_Backspace);
        QCOMPARE(w.edit->text(), u"25.06.2_"_s);
        typeText(w.edit.get(), u"7"_s);
        w.click(DBNavigator::Post);
        QCOMPARE(storedDate(w.store), QDate(db::expandTwoDigitYear(27, QDate::currentDate().year()), 6, 25));
    }

    // A whole date pasted in the short or long format, with or without a
    // time, or as yyyy-MM-dd[ HH:mm[:ss]], is that date and time.
    void pastedDate_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::addColumn<QDateTime>("stored");
        const QLocale ru;
        const auto at = [](int y, int m, int d, int h = 0, int min = 0, int s = 0) {
            return QDateTime(QDate(y, m, d), QTime(h, min, s));
        };
        QTest::newRow("short format") << u"25.06.2007"_s << at(2007, 6, 25);
        QTest::newRow("grid text of a year outside the window") << u"25.06.1950"_s << at(1950, 6, 25);
        QTest::newRow("one-digit day") << u"1.10.2010"_s << at(2010, 10, 1);
        QTest::newRow("the edit's own text") << u"25.06.07"_s
                                             << at(db::expandTwoDigitYear(7, QDate::currentDate().year()), 6, 25);
        QTest::newRow("long format") << ru.toString(QDate(1961, 4, 12), QLocale::LongFormat) << at(1961, 4, 12);
        QTest::newRow("long format without the weekday") << u"12 апреля 1961 г."_s << at(1961, 4, 12);
        QTest::newRow("blanks around") << u" 12.04.1961\n"_s << at(1961, 4, 12);
        QTest::newRow("short format and time") << u"25.06.2007 14:35"_s << at(2007, 6, 25, 14, 35);
        QTest::newRow("short format and seconds") << u"25.06.2007 14:35:07"_s << at(2007, 6, 25, 14, 35, 7);
        QTest::newRow("long format and time")
            << ru.toString(QDate(1961, 4, 12), QLocale::LongFormat) + u" 9:07"_s << at(1961, 4, 12, 9, 7);
        QTest::newRow("ISO date") << u"2007-06-25"_s << at(2007, 6, 25);
        QTest::newRow("ISO date and time") << u"2007-06-25 14:35"_s << at(2007, 6, 25, 14, 35);
        QTest::newRow("ISO date and seconds") << u"2007-06-25 14:35:59"_s << at(2007, 6, 25, 14, 35, 59);
    }

    void pastedDate()
    {
        QFETCH(QString, pasted);
        QFETCH(QDateTime, stored);
        EditWindow w(graduate("NULL", "'2001-01-01'"), &TDataModule1::DataSourcevbip, u"Годвыпуска"_s, u"Фамилия"_s);
        selectDate(w.edit.get());
        paste(w.edit.get(), pasted);
        QCOMPARE(w.edit->text(), stored.date().toString(u"dd.MM.yy"_s));
        w.leaveByClick();
        w.click(DBNavigator::Post);
        QCOMPARE(storedDateTime(w.store), stored);
        QVERIFY(w.reporter.errors.isEmpty());
        // Shown with its time of day, as the locale writes it.
        QCOMPARE(w.edit->text(), stored.time() == QTime(0, 0) ? QLocale().toString(stored.date(), QLocale::ShortFormat)
                                                              : QLocale().toString(stored, QLocale::ShortFormat));
    }

    // Any other pasted text is refused and changes nothing: not the text,
    // not the record's mode, not the stored date (Ctrl+A, paste, post).
    void refusedPaste_data()
    {
        QTest::addColumn<QString>("pasted");
        QTest::newRow("a word") << u"завтра"_s;
        QTest::newRow("day and month only") << u"25.06"_s;
        QTest::newRow("no such day") << u"31.02.2007"_s;
        QTest::newRow("no such month, ISO") << u"2007-13-01"_s;
        QTest::newRow("a time alone") << u"14:35"_s;
        QTest::newRow("three-digit year") << u"25.06.200"_s;
        QTest::newRow("a date and a word") << u"25.06.2007 утром"_s;
        QTest::newRow("a number") << u"20070625"_s;
    }

    void refusedPaste()
    {
        QFETCH(QString, pasted);
        EditWindow w(graduate("NULL", "'2001-02-03'"), &TDataModule1::DataSourcevbip, u"Годвыпуска"_s, u"Фамилия"_s);
        selectDate(w.edit.get());
        paste(w.edit.get(), pasted);
        QCOMPARE(w.edit->text(), u"03.02.01"_s);
        QCOMPARE(w.edit->dataSource()->state(), DatasetState::Browse);
        w.click(DBNavigator::Post);
        QCOMPARE(storedDateTime(w.store), QDateTime(QDate(2001, 2, 3), QTime(0, 0)));
        // Into a record in edit: the same.
        QTest::keyClick(w.edit.get(), Qt::Key_Home);
        typeText(w.edit.get(), u"04"_s);
        QCOMPARE(w.edit->dataSource()->state(), DatasetState::Edit);
        w.edit->selectAll();
        paste(w.edit.get(), pasted);
        QCOMPARE(w.edit->text(), u"04.02.01"_s);
        w.edit->selectAll();
        QTest::keyClick(w.edit.get(), Qt::Key_Escape);
        w.click(DBNavigator::Post);
        QCOMPARE(storedDateTime(w.store), QDateTime(QDate(2001, 2, 3), QTime(0, 0)));
        QVERIFY(w.reporter.errors.isEmpty());
    }

    // The data-aware edits offer Qt's own edit menu; its cut, paste and
    // delete follow the rules of the keys: automatic edit, the mask, the
    // field's size, the paste rules.
    void editMenu()
    {
        EditWindow w(graduate("NULL", "'2001-02-03'"), &TDataModule1::DataSourcevbip, u"Годвыпуска"_s, u"Фамилия"_s);
        const QStringList captions = menuCaptions(w.edit.get());
        for (const char *caption : {"&Undo", "Cu&t", "&Copy", "&Paste", "Delete", "Select All"})
            QVERIFY2(captions.contains(QLineEdit::tr(caption)), qPrintable(captions.join(u", "_s)));

        // The date: a pasted date goes in through automatic edit; a word
        // is refused.
        QApplication::clipboard()->setText(u"2007-06-25 14:35"_s);
        QVERIFY(chooseFromMenu(w.edit.get(), "&Paste"));
        QCOMPARE(w.edit->dataSource()->state(), DatasetState::Edit);
        QCOMPARE(w.edit->text(), u"25.06.07"_s);
        QApplication::clipboard()->setText(u"завтра"_s);
        w.edit->selectAll();
        QVERIFY(chooseFromMenu(w.edit.get(), "&Paste"));
        QCOMPARE(w.edit->text(), u"25.06.07"_s);
        w.click(DBNavigator::Post);
        QCOMPARE(storedDateTime(w.store), QDateTime(QDate(2007, 6, 25), QTime(14, 35)));

        // Delete from the menu empties the selected places, as the key does.
        w.edit->setFocus();
        w.edit->setSelection(0, 3);
        QVERIFY(chooseFromMenu(w.edit.get(), "Delete"));
        QCOMPARE(w.edit->text(), u"__.06.07"_s);
        QCOMPARE(w.edit->dataSource()->state(), DatasetState::Edit);
        QTest::keyClick(w.edit.get(), Qt::Key_Escape);
        w.click(DBNavigator::Cancel);

        // A text field: cut puts the record into edit; a paste keeps to
        // the field's size.
        w.other->setFocus();
        QCOMPARE(w.other->text(), u"Иванов"_s);
        w.other->setSelection(0, 2);
        QVERIFY(chooseFromMenu(w.other.get(), "Cu&t"));
        QCOMPARE(w.other->text(), u"анов"_s);
        QCOMPARE(QApplication::clipboard()->text(), u"Ив"_s);
        QCOMPARE(w.other->dataSource()->state(), DatasetState::Edit);
        QApplication::clipboard()->setText(QString(60, u'Ж'));
        w.other->selectAll();
        QVERIFY(chooseFromMenu(w.other.get(), "&Paste"));
        QCOMPARE(w.other->text(), QString(50, u'Ж'));
        w.click(DBNavigator::Post);
        QCOMPARE(w.store.scalar(u"SELECT \"Фамилия\" FROM \"Выпускник\" WHERE \"Код\" = 1"_s).toString(),
                 QString(50, u'Ж'));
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

int main(int argc, char **argv)
{
    // The user's regional settings, as the desktop session gives them.
    qputenv("LC_ALL", "ru_RU.UTF-8");
    qputenv("LANG", "ru_RU.UTF-8");
    QApplication app(argc, argv);
    TestRussianInput test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_russian_input.moc"
