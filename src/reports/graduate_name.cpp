#include "reports/graduate_name.h"

namespace reports {

namespace {

// Appends " X." for the first letter X of a name (blanks before it skipped,
// a letter outside the basic plane kept whole); nothing for an empty name.
void appendInitial(QString &result, const QString &name)
{
    const QChar *c = name.constData();
    const qsizetype size = name.size();
    qsizetype i = 0;
    while (i < size && c[i].isSpace())
        ++i;
    if (i == size)
        return;
    const qsizetype length = c[i].isHighSurrogate() && i + 1 < size ? 2 : 1;
    result += u' ';
    result += QStringView(c + i, length);
    result += u'.';
}

} // namespace

QString graduateShortName(const QString &surname, const QString &firstName, const QString &patronymic)
{
    QString result;
    result.reserve(surname.size() + 8);
    result += surname;
    appendInitial(result, firstName);
    appendInitial(result, patronymic);
    return result;
}

} // namespace reports
