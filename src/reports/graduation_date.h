#pragma once

#include <QVariant>
#include <QLocale>
#include <QString>

namespace reports {

// The graduation date as the card writes it: the date in the locale's short
// date format, and only when the time of day is not midnight, a blank and
// the time in the locale's long time format ("25.06.2007 14:35:17"). when is
// a date field's value (a QDate, or a QDateTime with a time of day); no date
// gives an empty text.
QString graduationDateText(const QVariant &when, const QLocale &locale = QLocale());

// The locale's long time format without its time zone: seconds included, as
// a desktop's long time setting shows them ("HH:mm:ss", "h:mm:ss AP").
QString longTimeFormat(const QLocale &locale = QLocale());

} // namespace reports
