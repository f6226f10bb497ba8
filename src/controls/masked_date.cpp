#include "controls/masked_date.h"

#include "controls/edit_mask.h"
#include "db/errors.h"
#include "db/field.h"

#include <QRegularExpression>

#include <algorithm>

using namespace Qt::StringLiterals;

QChar formatSeparator(const QString &format, QChar fallback)
{
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'') {
            quoted = !quoted;
            continue;
        }
        if (quoted || c.isLetter() || c.isSpace())
            continue;
        return c;
    }
    return fallback;
}

DateFormat DateFormat::of(const QLocale &locale)
{
    DateFormat f;
    const QString fmt = locale.dateFormat(QLocale::ShortFormat);
    f.separator = formatSeparator(fmt, u'/');
    int found = 0;
    bool quoted = false;
    bool seen[3] = {false, false, false};
    for (int i = 0; i < fmt.size();) {
        const QChar c = fmt.at(i);
        if (c == u'\'') {
            quoted = !quoted;
            ++i;
            continue;
        }
        int run = 1;
        while (i + run < fmt.size() && fmt.at(i + run) == c)
            ++run;
        if (!quoted) {
            int part = -1;
            if (c == u'd' && run <= 2)
                part = Day;
            else if (c == u'M' && run <= 2)
                part = Month;
            else if (c == u'y')
                part = Year;
            if (part >= 0 && !seen[part] && found < 3) {
                seen[part] = true;
                f.order[size_t(found++)] = Part(part);
                f.digits[size_t(part)] = part == Year ? (run <= 2 ? 2 : 4) : run;
            }
        }
        i += run;
    }
    if (found != 3) {
        f.order = {Day, Month, Year};
        f.digits = {2, 2, 4};
    }
    return f;
}

QString DateFormat::format(const QDate &date) const
{
    QStringList parts;
    for (const Part p : order) {
        int value = 0;
        switch (p) {
        case Day: value = date.day(); break;
        case Month: value = date.month(); break;
        case Year: value = digits[Year] == 2 ? date.year() % 100 : date.year(); break;
        }
        parts << u"%1"_s.arg(value, digits[size_t(p)], 10, QLatin1Char('0'));
    }
    return parts.join(separator);
}

QString maskedDateText(const EditMask &mask, const QDate &date, const QLocale &locale)
{
    if (!date.isValid())
        return mask.emptyText();
    return mask.editTextFor(DateFormat::of(locale).format(date));
}

QDate readMaskedDate(const QString &text, const QLocale &locale, int currentYear, int keptYear)
{
    const auto fail = [&text]() -> QDate {
        throw db::ConvertError(u"'%1' is not a valid date and time"_s.arg(text));
    };
    const DateFormat f = DateFormat::of(locale);
    const QStringList parts = text.split(f.separator);
    if (parts.size() != 3)
        return fail();
    int values[3] = {0, 0, 0};
    int digits[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        const QString t = parts[i].trimmed();
        if (t.isEmpty() || t.size() > 4)
            return fail();
        if (f.order[size_t(i)] == DateFormat::Year && t.size() == 3)
            return fail();
        int v = 0;
        for (const QChar c : t) {
            if (!c.isDigit())
                return fail();
            v = v * 10 + c.digitValue();
        }
        const int part = f.order[size_t(i)];
        values[part] = v;
        digits[part] = int(t.size());
    }
    int year = values[DateFormat::Year];
    if (digits[DateFormat::Year] <= 2)
        year = keptYear > 0 && year == keptYear % 100 ? keptYear : db::expandTwoDigitYear(year, currentYear);
    const QDate date(year, values[DateFormat::Month], values[DateFormat::Day]);
    if (!date.isValid())
        return fail();
    return date;
}

namespace {

// A date written in a format of the locale, only when the text is exactly
// what the locale writes for that date (so "25.06.07" is not read as the
// year 7 by a four-digit format).
// A format whose blanks are plain ones, as in a simplified text (locales
// write no-break spaces, say before "AM").
QString plainBlanks(QString format)
{
    for (QChar &c : format)
        if (c.isSpace())
            c = u' ';
    return format;
}

QDate localeDate(const QString &text, const QLocale &locale, QString format)
{
    format = plainBlanks(format);
    const QDate date = locale.toDate(text, format);
    if (!date.isValid() || plainBlanks(locale.toString(date, format)).compare(text, Qt::CaseInsensitive) != 0)
        return {};
    return date;
}

QDate pastedDate(const QString &text, const QLocale &locale, int currentYear)
{
    static const QRegularExpression iso(u"^\\d{4}-\\d{2}-\\d{2}$"_s);
    if (iso.match(text).hasMatch())
        return QDate::fromString(text, Qt::ISODate);
    // The short form's numbers, also with fewer digits than the format shows.
    static const QRegularExpression digitsOnly(u"^[\\d\\s]+$"_s);
    const QStringList numbers = text.split(DateFormat::of(locale).separator);
    bool numeric = numbers.size() == 3;
    for (const QString &n : numbers)
        numeric = numeric && digitsOnly.match(n).hasMatch();
    if (numeric) {
        try {
            return readMaskedDate(text, locale, currentYear);
        } catch (const db::DbError &) {
            return {};
        }
    }
    QString longFormat = locale.dateFormat(QLocale::LongFormat);
    if (const QDate date = localeDate(text, locale, longFormat); date.isValid())
        return date;
    // The long form without its day of the week: "25 июня 2007 г.".
    static const QRegularExpression weekday(u"^d{4}[^dMy']*"_s);
    longFormat.remove(weekday);
    return localeDate(text, locale, longFormat);
}

// The formats a pasted time of day is read in: the locale's own (with plain
// blanks), then HH:mm and HH:mm:ss.
QStringList timeFormats(const QLocale &locale)
{
    return {plainBlanks(locale.timeFormat(QLocale::ShortFormat)), plainBlanks(locale.timeFormat(QLocale::LongFormat)),
            u"H:mm"_s, u"H:mm:ss"_s};
}

QTime pastedTime(const QString &text, const QLocale &locale, const QStringList &formats)
{
    for (qsizetype i = 0; i < formats.size(); ++i) {
        const QTime time = i < 2 ? locale.toTime(text, formats[i]) : QTime::fromString(text, formats[i]);
        if (time.isValid())
            return time;
    }
    return {};
}

} // namespace

QVariant readPastedDate(const QString &text, const QLocale &locale, int currentYear)
{
    const QString t = text.simplified();
    if (t.isEmpty())
        return {};
    if (const QDate date = pastedDate(t, locale, currentYear); date.isValid())
        return db::dateValue(date);
    // A time of day after the date, tried at the blanks from the right. A
    // time holds no more blanks than the most any of its formats has, so
    // only that many blanks and one more can begin it: a long text is not
    // read again at each of its blanks.
    const QStringList formats = timeFormats(locale);
    qsizetype blanksInTime = 0;
    for (const QString &format : formats)
        blanksInTime = std::max(blanksInTime, format.count(u' '));
    qsizetype blank = t.lastIndexOf(u' ');
    for (qsizetype tried = 0; blank > 0 && tried <= blanksInTime; ++tried, blank = t.lastIndexOf(u' ', blank - 1)) {
        const QTime time = pastedTime(t.mid(blank + 1), locale, formats);
        if (!time.isValid())
            continue;
        if (const QDate date = pastedDate(t.left(blank), locale, currentYear); date.isValid())
            return db::dateValue(date, time);
    }
    return {};
}
