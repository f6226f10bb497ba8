#pragma once

#include <QDate>
#include <QVariant>
#include <QLocale>
#include <QString>

#include <array>

class EditMask;

// The first character of a date or time format that separates its parts
// (outside quoted text), or fallback when there is none.
QChar formatSeparator(const QString &format, QChar fallback);

// The order of day, month and year in a locale's short date format, its
// separator and how many digits each part shows ("M" one or two, "MM" two,
// "yy" two, "yyyy" four).
struct DateFormat {
    enum Part { Day, Month, Year };
    std::array<Part, 3> order{Day, Month, Year};
    QChar separator = u'/';
    std::array<int, 3> digits{2, 2, 4}; // indexed by Part

    static DateFormat of(const QLocale &locale);
    // The date as the locale writes it, with ASCII digits: 25.06.2007.
    QString format(const QDate &date) const;
};

// The edit text of a stored date under a mask (the date part only): a
// 25 June 2007 under "!99/99/00;1;_" reads "25.06.07" in ru_RU and " 6/25/07"
// in en_US. An invalid date gives the mask's empty text.
QString maskedDateText(const EditMask &mask, const QDate &date, const QLocale &locale = QLocale());


// Reads a text of three numbers separated by the locale's date separator in
// the locale's order of day, month and year; a year of one or two digits is
// expanded with db::expandTwoDigitYear(), except that digits equal to the
// last two of keptYear (the year the text showed before the user changed
// it, 0 for none) stand for keptYear itself; a year of four digits is that
// year. Blanks around the numbers are allowed. Throws db::ConvertError
// "'<text>' is not a valid date and time" when the text is no valid date
// (a year of three digits among them).
QDate readMaskedDate(const QString &text, const QLocale &locale, int currentYear, int keptYear = 0);

// A pasted text that is a whole date, with or without a time of day: the
// locale's short form (day and month of one or two digits, a year of two or
// four), its long form (with or without the day of the week), or
// yyyy-MM-dd; a time follows after a blank, as the locale writes it or as
// HH:mm or HH:mm:ss. The date value as db::dateValue() gives it (a QDate
// without a time of day), an invalid QVariant when the text is none of
// these. The time it takes grows with the text's length, not its square.
QVariant readPastedDate(const QString &text, const QLocale &locale, int currentYear);
