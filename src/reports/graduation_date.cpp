#include "reports/graduation_date.h"

#include "db/field.h"

using namespace Qt::StringLiterals;

namespace reports {

QString longTimeFormat(const QLocale &locale)
{
    // Qt's long time format ends with the time zone ("HH:mm:ss t"), which a
    // date in the graduates' records does not carry: the zone's letters go,
    // with the blanks that part them from the rest. Quoted literal text is
    // kept as it is.
    const QString pattern = locale.timeFormat(QLocale::LongFormat);
    QString out;
    out.reserve(pattern.size());
    bool quoted = false;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'\'')
            quoted = !quoted;
        if (quoted || c != u't') {
            out += c;
            continue;
        }
        while (!out.isEmpty() && out.back().isSpace())
            out.chop(1);
        while (i + 1 < pattern.size() && (pattern[i + 1] == u't' || pattern[i + 1].isSpace()))
            ++i;
        if (!out.isEmpty() && i + 1 < pattern.size())
            out += u' ';
    }
    return out.trimmed();
}

QString graduationDateText(const QVariant &when, const QLocale &locale)
{
    const QDate date = db::dateOf(when);
    if (!date.isValid())
        return {};
    QString text = locale.toString(date, QLocale::ShortFormat);
    if (const QTime time = db::timeOf(when); time != QTime(0, 0))
        text += u' ' + locale.toString(time, longTimeFormat(locale));
    return text;
}

} // namespace reports
