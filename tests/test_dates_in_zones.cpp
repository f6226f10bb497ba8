// Graduation dates on the days a time zone's clocks skip midnight (local
// midnight does not exist there): a stored date shows in the date edit,
// typed or pasted back and posted it is stored as that date, never as NULL,
// and the grid's text, the card's text and a filter see it. CTest runs this
// once per zone of the table below (the zone in TZ, set before the
// application starts), on the file and on the server; the test first checks
// that the zone applies and really skips that midnight. Under the user's
// Russian settings, as the office types dates.
#include "db/field.h"
#include "edit_window.h"
#include "key_input.h"
#include "reports/graduation_date.h"
#include "russian_locale.h"

#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QLocale>
#include <QTest>
#include <QTimeZone>

#include <ctime>

using namespace Qt::StringLiterals;

namespace {

// Zones and the days their clocks went forward at midnight (00:00 became
// 01:00), from the tz database.
struct SkippedMidnight {
    const char *zone;
    QDate day;
};
const SkippedMidnight kSkippedMidnights[] = {
    {"Europe/Moscow", QDate(1981, 4, 1)},
    {"America/Sao_Paulo", QDate(2018, 11, 4)},
    {"America/Santiago", QDate(2019, 9, 8)},
    {"Asia/Beirut", QDate(2010, 3, 28)},
    {"America/Havana", QDate(2012, 4, 1)},
    {"Asia/Tehran", QDate(2008, 3, 21)},
};

QByteArray zoneName()
{
    return qgetenv("TZ");
}

QDate skippedDay()
{
    for (const SkippedMidnight &s : kSkippedMidnights)
        if (zoneName() == s.zone)
            return s.day;
    return {};
}

// The hour the C library gives for midnight of day in the process's zone.
int libcHourOfMidnight(const QDate &day)
{
    std::tm tm{};
    tm.tm_year = day.year() - 1900;
    tm.tm_mon = day.month() - 1;
    tm.tm_mday = day.day();
    tm.tm_isdst = -1;
    const std::time_t t = std::mktime(&tm);
    std::tm back{};
    localtime_r(&t, &back);
    return back.tm_hour * 60 + back.tm_min;
}

QVariant storedDate(TempStore &store)
{
    const QVariant value = store.scalar(u"SELECT \"Годвыпуска\" FROM \"Выпускник\" WHERE \"Код\" = 1"_s);
    if (!value.isValid() || value.isNull())
        return {};
    return db::parseStoredDate(value.toString());
}

// A graduate with the given stored date (an SQL literal), in a window with
// its date edit and a second field to leave the date edit for.
struct DateWindow : EditWindow {
    explicit DateWindow(const QString &date)
        : EditWindow({u"INSERT INTO \"Выпускник\" (\"Код\", \"Фамилия\", \"Годвыпуска\") VALUES (1, 'Иванов', %1)"_s.arg(date)},
                     &TDataModule1::DataSourcevbip, u"Годвыпуска"_s, u"Фамилия"_s)
    {
    }
};

QString isoText(const QDate &day)
{
    return u"'%1'"_s.arg(day.toString(Qt::ISODate));
}

} // namespace

class TestDatesInZones : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QCOMPARE(QLocale().name(), u"ru_RU"_s);
        const QDate day = skippedDay();
        QVERIFY2(day.isValid(), "TZ names no zone of the table: " + zoneName());
        // The zone applies, to Qt and to the C library, and midnight of the
        // day really does not exist in it (while it does the day before).
        QCOMPARE(QTimeZone::systemTimeZoneId(), zoneName());
        const QDateTime midnight(day, QTime(0, 0));
        QVERIFY2(!midnight.isValid() || midnight.time() != QTime(0, 0), "the zone's tz data keep this midnight");
        QVERIFY(libcHourOfMidnight(day) != 0);
        QVERIFY(QDateTime(day.addDays(-1), QTime(0, 0)).isValid());
        QCOMPARE(libcHourOfMidnight(day.addDays(-1)), 0);
    }

    // The stored date is the field's value as a date, shows in the edit and
    // in the grid's text, and posted back unchanged or typed again it stays.
    void storedDateShowsAndGoesBack()
    {
        const QDate day = skippedDay();
        DateWindow w(isoText(day));
        QCOMPARE(w.field()->value(), QVariant(day));
        QCOMPARE(w.field()->displayText(), QLocale().toString(day, QLocale::ShortFormat));
        w.other->setFocus();
        QTRY_VERIFY(w.other->hasFocus());
        QCOMPARE(w.edit->text(), day.toString(u"dd.MM.yyyy"_s));
        QCOMPARE(reports::graduationDateText(w.field()->value()), day.toString(u"dd.MM.yyyy"_s));
        w.edit->setFocus();
        QTRY_VERIFY(w.edit->hasFocus());
        QCOMPARE(w.edit->text(), day.toString(u"dd.MM.yy"_s));
        // Typed again over itself.
        QTest::keyClick(w.edit.get(), Qt::Key_Home);
        typeText(w.edit.get(), day.toString(u"ddMMyy"_s));
        QCOMPARE(w.edit->dataSource()->state(), db::DatasetState::Edit);
        w.leaveAndPost();
        QVERIFY2(w.reporter.errors.isEmpty(), qPrintable(w.reporter.errors.join(u'\n')));
        QCOMPARE(w.edit->dataSource()->state(), db::DatasetState::Browse);
        QCOMPARE(storedDate(w.store), QVariant(day));
        QCOMPARE(w.field()->value(), QVariant(day));
        QCOMPARE(w.edit->text(), day.toString(u"dd.MM.yyyy"_s));
    }

    // Typed over another date, or pasted in the short and ISO forms, the
    // day is stored.
    void dayTypedOrPasted_data()
    {
        QTest::addColumn<QString>("stored");  // what the record held
        QTest::addColumn<QString>("typed");   // digits typed from the edit's start
        QTest::addColumn<QString>("pasted");  // or a text pasted over it all
        const QDate day = skippedDay();
        QTest::newRow("typed over another date") << u"'2001-02-03'"_s << day.toString(u"ddMMyy"_s) << QString();
        QTest::newRow("typed into an empty date") << u"NULL"_s << day.toString(u"ddMMyyyy"_s) << QString();
        QTest::newRow("pasted in the short form") << u"'2001-02-03'"_s << QString() << day.toString(u"dd.MM.yyyy"_s);
        QTest::newRow("pasted as yyyy-MM-dd") << u"NULL"_s << QString() << day.toString(Qt::ISODate);
        QTest::newRow("pasted with midnight") << u"NULL"_s << QString() << day.toString(u"dd.MM.yyyy 0:00"_s);
    }

    void dayTypedOrPasted()
    {
        QFETCH(QString, stored);
        QFETCH(QString, typed);
        QFETCH(QString, pasted);
        const QDate day = skippedDay();
        DateWindow w(stored);
        w.edit->setFocus();
        QTRY_VERIFY(w.edit->hasFocus());
        if (!typed.isEmpty()) {
            QTest::keyClick(w.edit.get(), Qt::Key_Home);
            typeText(w.edit.get(), typed);
        } else {
            w.edit->selectAll();
            QApplication::clipboard()->setText(pasted);
            QTest::keyClick(w.edit.get(), Qt::Key_V, Qt::ControlModifier);
        }
        QCOMPARE(w.edit->dataSource()->state(), db::DatasetState::Edit);
        w.leaveAndPost();
        QVERIFY2(w.reporter.errors.isEmpty(), qPrintable(w.reporter.errors.join(u'\n')));
        QCOMPARE(w.edit->dataSource()->state(), db::DatasetState::Browse);
        QCOMPARE(storedDate(w.store), QVariant(day));
        QCOMPARE(w.edit->text(), day.toString(u"dd.MM.yyyy"_s));
    }

    // A filter on the date finds the graduate of that day.
    void filterFindsTheDay()
    {
        const QDate day = skippedDay();
        DateWindow w(isoText(day));
        db::Dataset &graduates = w.dm->ADOTablevbip;
        for (const QString &filter : {u"Годвыпуска = #%1#"_s, u"Годвыпуска >= #%1#"_s}) {
            graduates.setFilter(filter.arg(day.toString(Qt::ISODate)));
            graduates.setFiltered(true);
            QCOMPARE(graduates.recordCount(), 1);
        }
        graduates.setFilter(u"Годвыпуска < #%1#"_s.arg(day.toString(Qt::ISODate)));
        QCOMPARE(graduates.recordCount(), 0);
        graduates.setFiltered(false);
    }
};

int main(int argc, char **argv)
{
    // The zone of this run (CTest gives one per run; by hand Moscow) and the
    // user's regional settings, before the application starts.
    if (zoneName().isEmpty())
        qputenv("TZ", "Europe/Moscow");
    tzset();
    claimRussianLocale();
    QApplication app(argc, argv);
    TestDatesInZones test;
    return QTest::qExec(&test, argc, argv);
}
#include "test_dates_in_zones.moc"
