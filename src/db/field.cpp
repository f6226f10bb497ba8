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

int expandTwoDigitYear(int twoDigits, int currentYear)
{
    const int start = currentYear - 50;
    const int offset = ((twoDigits - start) % 100 + 100) % 100;
    return start + offset;
}

QDateTime parseStoredDateTime(const QString &text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return {};
    QDateTime dt;
    if (t.size() <= 10) {
        const QDate d = QDate::fromString(t, Qt::ISODate);
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
    } else {
        QString s = t;
        s.replace(u'T', u' ');
        dt = QDateTime::fromString(s.left(19), u"yyyy-MM-dd HH:mm:ss"_s);
        if (!dt.isValid())
            dt = QDateTime::fromString(s.left(16), u"yyyy-MM-dd HH:mm"_s);
    }
    return dt;
}

QString storedDateTimeText(const QDateTime &value)
{
    if (!value.isValid())
        return {};
    if (value.time() == QTime(0, 0))
        return value.date().toString(Qt::ISODate);
    return value.toString(u"yyyy-MM-dd HH:mm:ss"_s);
}

Field::Field(Dataset *dataset, QString name, FieldType type, int size, FieldKind kind)
    : m_dataset(dataset), m_name(std::move(name)), m_type(type), m_size(size), m_kind(kind)
{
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

QVariant Field::normalize(const QVariant &value) const
{
    if (!value.isValid() || value.isNull())
        return {};
    switch (m_type) {
    case FieldType::AutoInc:
    case FieldType::Integer:
        if (value.typeId() == QMetaType::Double) {
            const double d = value.toDouble();
            return QVariant::fromValue<qint64>(qint64(std::llround(d)));
        }
        return QVariant::fromValue<qint64>(value.toLongLong());
    case FieldType::Float:
        return QVariant(value.toDouble());
    case FieldType::Text: {
        QString s = value.toString();
        if (s.isEmpty())
            return {};
        if (m_size > 0 && s.size() > m_size)
            s.truncate(m_size);
        return QVariant(s);
    }
    case FieldType::DateTime: {
        if (value.typeId() == QMetaType::QDateTime)
            return value.toDateTime().isValid() ? value : QVariant();
        if (value.typeId() == QMetaType::QDate)
            return QVariant(QDateTime(value.toDate(), QTime(0, 0)));
        const QDateTime dt = parseStoredDateTime(value.toString());
        return dt.isValid() ? QVariant(dt) : QVariant();
    }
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
        plain.setNumberOptions(QLocale::OmitGroupSeparator);
        return plain.toString(value.toDouble(), 'g', 15);
    }
    case FieldType::Text:
        return value.toString();
    case FieldType::DateTime: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return locale.toString(dt.date(), QLocale::ShortFormat);
        return locale.toString(dt, QLocale::ShortFormat);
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
        if (!ok)
            v = c.toDouble(t, &ok);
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
        QDateTime dt;
        // The short format, read with a four-digit year first; a year typed
        // with two digits lies within 50 years back and 49 ahead of today.
        QString format = locale.dateFormat(QLocale::ShortFormat);
        if (!format.contains(u"yyyy"_s))
            format.replace(u"yy"_s, u"yyyy"_s);
        QDate d = QDate::fromString(t, format);
        if (!d.isValid() || d.year() < 100) {
            QString twoDigits = format;
            twoDigits.replace(u"yyyy"_s, u"yy"_s);
            if (!d.isValid())
                d = QDate::fromString(t, twoDigits);
            if (d.isValid())
                d = QDate(expandTwoDigitYear(d.year() % 100, QDate::currentDate().year()), d.month(), d.day());
        }
        if (d.isValid())
            dt = QDateTime(d, QTime(0, 0));
        if (!dt.isValid())
            dt = locale.toDateTime(t, QLocale::ShortFormat);
        if (!dt.isValid())
            dt = parseStoredDateTime(t);
        if (!dt.isValid())
            throw ConvertError(u"'%1' is not a valid date and time"_s.arg(text));
        setValue(dt);
        return;
    }
    case FieldType::Boolean: {
        const QString t = text.trimmed().toLower();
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
