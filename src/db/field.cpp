/*
 * Converts field values between the text a user types, the text dates are stored as, the typed
 * values a dataset works with and the text shown. A field keeps no value of its own: reading and
 * writing go to the current record of its dataset. Typed text is parsed by setAsString(), which
 * throws ConvertError on bad input before anything is set, while asString() passes the current
 * value through format(). The date helpers share one convention, that a date at midnight is a
 * plain QDate, and normalize(), parsing and comparing rely on it.
 */
#include "db/field.h"

#include "db/dataset.h"
#include "db/errors.h"

#include <QDateTime>
#include <QLocale>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace db {

QString fieldTypeName(FieldType type)
{
    switch (type) {
    case FieldType::AutoInc: return u"AutoInc"_s;
    case FieldType::Integer: return u"Integer"_s;
    case FieldType::Float: return u"Float"_s;
    case FieldType::Text: return u"WideString"_s;
    case FieldType::DateTime: return u"DateTime"_s;
    case FieldType::Boolean: return u"Boolean"_s;
    }
    return {};
}

// Picks the one year with these last two digits in the 100 years starting 50 before currentYear.
// For 2025 the window is 1975 to 2074: 30 gives 2030, 75 gives 1975 and 74 gives 2074.
int expandTwoDigitYear(int twoDigits, int currentYear)
{
    const int start = currentYear - 50;
    // The remainder of a negative number is negative in C++, hence the + 100: for 30 and 1975,
    // -1945 % 100 is -45, which becomes the offset 55.
    const int offset = ((twoDigits - start) % 100 + 100) % 100;
    return start + offset;
}

// Gives each moment a single form: a QDate when the time is midnight or invalid, a QDateTime
// otherwise. Without this the same day could be held as two variants of different types. An
// invalid date gives a null value, whatever the time.
QVariant dateValue(const QDate &date, const QTime &time)
{
    if (!date.isValid())
        return {};
    if (!time.isValid() || time == QTime(0, 0))
        return QVariant(date);
    return QVariant(QDateTime(date, time));
}

// Text is not parsed here: a variant of another type gives an invalid date, which callers take as
// no value.
QDate dateOf(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QDate: return value.toDate();
    case QMetaType::QDateTime: return value.toDateTime().date();
    default: return {};
    }
}

QTime timeOf(const QVariant &value)
{
    if (value.typeId() == QMetaType::QDateTime) {
        const QTime time = value.toDateTime().time();
        if (time.isValid())
            return time;
    }
    return QTime(0, 0);
}

// Compares by day, then by time, so a QDate equals a QDateTime at midnight of that day.
int compareDates(const QVariant &a, const QVariant &b)
{
    const QDate da = dateOf(a), db = dateOf(b);
    if (da != db)
        return da < db ? -1 : 1;
    const QTime ta = timeOf(a), tb = timeOf(b);
    return ta < tb ? -1 : (ta > tb ? 1 : 0);
}

// Reads an ISO date, optionally followed by a space or T and a time. Whatever follows the seconds
// is ignored: "2024-03-05 14:30:15.250" gives 14:30:15. A time that cannot be read makes the whole
// result null rather than leaving the date alone.
QVariant parseStoredDate(const QString &text)
{
    const QString t = text.trimmed();
    if (t.size() < 10)
        return {};
    const QDate date = QDate::fromString(t.left(10), Qt::ISODate);
    if (t.size() == 10 || !date.isValid())
        return dateValue(date);
    if (t.at(10) != u' ' && t.at(10) != u'T')
        return {};
    const QString clock = t.mid(11);
    QTime time = QTime::fromString(clock.left(8), u"HH:mm:ss"_s);
    // "14:30" does not fit the format with seconds, so hours and minutes are tried next.
    if (!time.isValid())
        time = QTime::fromString(clock.left(5), u"HH:mm"_s);
    if (!time.isValid())
        return {};
    return dateValue(date, time);
}

// The counterpart of parseStoredDate(): midnight is written as the date alone, which reads back as
// the same QDate. Fractions of a second are not written.
QString storedDateText(const QVariant &value)
{
    const QDate date = dateOf(value);
    if (!date.isValid())
        return {};
    const QTime time = timeOf(value);
    if (time == QTime(0, 0))
        return date.toString(Qt::ISODate);
    return date.toString(Qt::ISODate) + u' ' + time.toString(u"HH:mm:ss"_s);
}

Field::Field(Dataset *dataset, QString name, FieldType type, int size, FieldKind kind)
    : m_dataset(dataset), m_name(std::move(name)), m_type(type), m_size(size), m_kind(kind)
{
    // The store gives these keys, so the field starts out read-only.
    if (type == FieldType::AutoInc)
        m_readOnly = true;
}

int Field::displayWidth() const
{
    if (m_displayWidth > 0)
        return m_displayWidth;
    switch (m_type) {
    case FieldType::Text: return m_size > 0 ? m_size : 20;
    case FieldType::DateTime: return 18;
    case FieldType::Float: return 10;
    case FieldType::Boolean: return 5;
    default: return 10;
    }
}

bool Field::isNumeric() const
{
    return m_type == FieldType::AutoInc || m_type == FieldType::Integer || m_type == FieldType::Float;
}

void Field::setLookup(const QString &keyField, Dataset *lookupDataset, const QString &lookupKey,
                      const QString &lookupResult)
{
    m_keyField = keyField;
    m_lookupDataset = lookupDataset;
    m_lookupKey = lookupKey;
    m_lookupResult = lookupResult;
}

QVariant Field::value() const
{
    return m_dataset->currentValue(this);
}

void Field::setValue(const QVariant &value)
{
    m_dataset->setFieldValue(this, value);
}

// Brings a value to the type this field works with, so that values can be compared with ==, as
// Dataset::locate() does. It does not reject bad input: text that is no number becomes 0 in a
// numeric field. Checking typed text is the task of setAsString().
QVariant Field::normalize(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (m_type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        if (value.typeId() == QMetaType::Double) {
            const double d = value.toDouble();
            // Rounds to the nearest integer, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
            return QVariant::fromValue<qint64>(qint64(std::llround(d)));
        }
        return QVariant::fromValue<qint64>(value.toLongLong());
    case FieldType::Float:
        return QVariant(value.toDouble());
    case FieldType::Text: {
        QString s = value.toString();
        // An empty text and a null are the same value for a text field.
        if (s.isEmpty())
            return {};
        if (m_size > 0 && s.size() > m_size)
            s.truncate(m_size);
        return QVariant(s);
    }
    case FieldType::DateTime:
        // Rebuilt even when already a date, so that a QDateTime at midnight turns into a QDate.
        if (value.typeId() == QMetaType::QDate || value.typeId() == QMetaType::QDateTime)
            return dateValue(dateOf(value), timeOf(value));
        return parseStoredDate(value.toString());
    case FieldType::Boolean:
        if (value.typeId() == QMetaType::QString) {
            const QString s = value.toString().trimmed().toLower();
            return QVariant(s == u"true" || s == u"1" || s == u"yes");
        }
        return QVariant(value.toBool());
    }
    return value;
}

QString Field::format(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    const QLocale locale;
    switch (m_type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        return QString::number(value.toLongLong());
    case FieldType::Float: {
        // General format, up to 15 significant digits, no thousands grouping.
        QLocale plain = locale;
        // setAsString() refuses group separators, so a number shown with them could not be typed
        // back.
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(value.toDouble(), 'g', 15);
    }
    case FieldType::Text:
        return value.toString();
    case FieldType::DateTime: {
        const QDate date = dateOf(value);
        const QTime time = timeOf(value);
        if (time == QTime(0, 0))
            return locale.toString(date, QLocale::ShortFormat);
        // The wall clock's reading as it stands: a UTC value of the same
        // date and time is written with the same figures and exists on
        // every day (a local one may fall in a skipped hour).
        return locale.toString(QDateTime(date, time, Qt::UTC), locale.dateTimeFormat(QLocale::ShortFormat));
    }
    case FieldType::Boolean:
        return value.toBool() ? u"True"_s : u"False"_s;
    }
    return value.toString();
}

QString Field::asString() const
{
    return format(value());
}

qint64 Field::asInteger() const
{
    return value().toLongLong();
}

double Field::asFloat() const
{
    return value().toDouble();
}

void Field::setAsString(const QString &text)
{
    // Clearing the text of a non-text field sets null. Blanks alone do not count as empty here:
    // they go on to the parsing below and are refused.
    if (text.isEmpty() && m_type != FieldType::Text) {
        setValue(QVariant());
        return;
    }
    const QLocale locale;
    switch (m_type) {
    case FieldType::AutoInc:
    case FieldType::Integer: {
        bool ok = false;
        QString t = text.trimmed();
        if (t.startsWith(u'+'))
            t.remove(0, 1);
        const qint64 v = t.toLongLong(&ok);
        // Values travel as 64 bits, but typed ones must fit 32: 2147483647 is taken, 2147483648 is
        // refused.
        if (!ok || v < std::numeric_limits<qint32>::min() || v > std::numeric_limits<qint32>::max())
            throw ConvertError(u"'%1' is not a valid integer value for field '%2'"_s
                                   .arg(text, displayName()));
        setValue(QVariant::fromValue<qint64>(v));
        return;
    }
    case FieldType::Float: {
        // A group separator is no decimal separator: "4,5" in English is no number.
        QLocale strict = locale;
        strict.setNumberOptions(QLocale::RejectGroupSeparator);
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        bool ok = false;
        const QString t = text.trimmed();
        double v = strict.toDouble(t, &ok);
        // The second try lets a point serve as decimal separator in any locale: where the locale
        // writes "4,5", "4.5" is read too.
        if (!ok)
            v = c.toDouble(t, &ok);
        // The parser also accepts words such as "inf" and "nan", which are no use as field values.
        if (!ok || !std::isfinite(v))
            throw ConvertError(u"'%1' is not a valid floating point value for field '%2'"_s
                                   .arg(text, displayName()));
        setValue(v);
        return;
    }
    case FieldType::Text:
        setValue(text);
        return;
    case FieldType::DateTime: {
        const QString t = text.trimmed();
        // The short format, read with a four-digit year first; a year typed
        // with two digits lies within 50 years back and 49 ahead of today.
        QString format = locale.dateFormat(QLocale::ShortFormat);
        // The test comes first because replacing "yy" inside "yyyy" would double it to eight
        // letters.
        if (!format.contains(u"yyyy"_s))
            format.replace(u"yy"_s, u"yyyy"_s);
        QDate d = QDate::fromString(t, format);
        // A two-digit year may either fail the four-digit format or come out as a year below 100.
        // Both end in the same window: "24" typed in 2025 keeps only its last two digits and
        // becomes 2024.
        if (!d.isValid() || d.year() < 100) {
            QString twoDigits = format;
            twoDigits.replace(u"yyyy"_s, u"yy"_s);
            if (!d.isValid())
                d = QDate::fromString(t, twoDigits);
            if (d.isValid())
                d = QDate(expandTwoDigitYear(d.year() % 100, QDate::currentDate().year()), d.month(), d.day());
        }
        QVariant value = dateValue(d);
        if (!value.isValid()) {
            // The date format alone did not fit, so date and time together are tried, then the
            // stored form. A failed reading has an invalid date, which dateValue() turns into
            // null, and so falls through to the next.
            const QDateTime dt = locale.toDateTime(t, QLocale::ShortFormat);
            value = dateValue(dt.date(), dt.time());
        }
        if (!value.isValid())
            value = parseStoredDate(t);
        if (!value.isValid())
            throw ConvertError(u"'%1' is not a valid date and time"_s.arg(text));
        setValue(value);
        return;
    }
    case FieldType::Boolean: {
        const QString t = text.trimmed().toLower();
        // Stricter than normalize(), which takes any text outside its list as false: here an
        // unknown word is refused.
        if (t == u"true" || t == u"yes" || t == u"1")
            setValue(true);
        else if (t == u"false" || t == u"no" || t == u"0")
            setValue(false);
        else
            throw ConvertError(u"'%1' is not a valid boolean value for field '%2'"_s
                                   .arg(text, displayName()));
        return;
    }
    }
}

} // namespace db
