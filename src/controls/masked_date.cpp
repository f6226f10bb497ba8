#include "controls/masked_date.h"

#include "controls/edit_mask.h"
#include "db/errors.h"
#include "db/field.h"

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

QDate readPastedDate(const QString &text, const QLocale &locale, int currentYear, int keptYear)
{
    const QString t = text.trimmed();
    for (const QLocale::FormatType format : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QDate date = locale.toDate(t, format);
        if (date.isValid())
            return date;
    }
    try {
        return readMaskedDate(t, locale, currentYear, keptYear);
    } catch (const db::DbError &) {
        return {};
    }
}
