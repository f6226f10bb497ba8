// Edit masks: the graduation date's "!99/99/00;1;_" in Russian and US
// settings, its edit text, validation on leaving, the text handed to the
// field and the reading of two-digit years; typing help for an edit.

#include "controls/edit_mask.h"
#include "db/errors.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

// Three fields split by semicolons. "!99/99/00" is the layout: "!" takes no position and aligns
// each group to the right, "9" is an optional digit, "0" a required one, and "/" stands for the
// date separator of the locale. The "1" keeps the separators in the field text, and "_" shows an
// empty place.
const QString kDateMask = u"!99/99/00;1;_"_s;

// Turns the outcome of a read into a text that can be compared: the message of the ConvertError,
// or an empty string when the read succeeds. An exception of another type is not caught here and
// fails the test that called it.
QString readFailure(const QString &text, const QLocale &locale, int year)
{
    try {
        readMaskedDate(text, locale, year);
    } catch (const db::ConvertError &e) {
        return e.message();
    }
    return {};
}

} // namespace

// Qt Test runs the private slots in the order of declaration and pairs a test with its rows by
// name: maskLayout() runs once for each row of maskLayout_data(). Renaming one of the two breaks
// the pair. A slot without a _data partner runs once.
class TestEditMask : public QObject {
    Q_OBJECT
private slots:
    void maskLayout_data();
    void maskLayout();
    void editTextOfStoredDates_data();
    void editTextOfStoredDates();
    void editTextOfOtherTexts_data();
    void editTextOfOtherTexts();
    void validation_data();
    void validation();
    void fieldText_data();
    void fieldText();
    void twoDigitYears_data();
    void twoDigitYears();
    void readingDates_data();
    void readingDates();
    void pastedDateTimes_data();
    void pastedDateTimes();
    void typingAndClearing();
    void otherMaskCharacters();
    void dateFormatsOfLocales_data();
    void dateFormatsOfLocales();
    void typedDateRoundTrip();
};

// The three locales write dates with different separators, so a mask that left its own "/" in
// place would pass for en_US and fail for the other two.
void TestEditMask::maskLayout_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("empty");
    QTest::newRow("ru_RU") << QLocale(QLocale::Russian, QLocale::Russia) << "__.__.__";
    QTest::newRow("en_US") << QLocale(QLocale::English, QLocale::UnitedStates) << "__/__/__";
    QTest::newRow("nl_NL") << QLocale(QLocale::Dutch, QLocale::Netherlands) << "__-__-__";
}

// Numbers the positions of "99/99/00" without the leading "!": digits at 0, 1, 3, 4, 6 and 7,
// separators at 2 and 5, eight in all. The other tests use these positions for the cursor and for
// the first wrong place.
void TestEditMask::maskLayout()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, empty);
    const EditMask mask(kDateMask, locale);
    QCOMPARE(mask.length(), 8);
    QCOMPARE(mask.blank(), QChar(u'_'));
    QVERIFY(mask.keepsLiterals());
    QVERIFY(mask.alignsRight());
    QCOMPARE(mask.emptyText(), empty);
    QCOMPARE(mask.placePositions(), (std::vector<int>{0, 1, 3, 4, 6, 7}));
    QCOMPARE(mask.literalPositions(), (std::vector<int>{2, 5}));
    // Compared with the row's own text, so the expected literal is the dot, slash or hyphen of
    // that locale. Asking for the literal at a digit place gives a null QChar instead.
    QCOMPARE(mask.literalAt(2), empty.at(2));
    QCOMPARE(mask.literalAt(0), QChar());
    // Day and month places are optional, the year places required.
    for (int pos : {0, 1, 3, 4})
        QVERIFY2(!mask.isRequired(pos), qPrintable(QString::number(pos)));
    for (int pos : {6, 7})
        QVERIFY2(mask.isRequired(pos), qPrintable(QString::number(pos)));
    // A separator is no place, so it cannot be required either. The positions just outside the
    // text, 8 and -1, are answered with false, so callers may ask about a cursor that stands past
    // the end.
    QVERIFY(!mask.isRequired(2));
    QVERIFY(!mask.isPlace(8));
    QVERIFY(!mask.isPlace(-1));
}

void TestEditMask::editTextOfStoredDates_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("edit");
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    // The Russian short date is "25.06.2007". Its last group has four characters for two places,
    // and right alignment keeps the last two, "07".
    QTest::newRow("ru four-digit year keeps its last two") << ru << QDate(2007, 6, 25) << "25.06.07";
    QTest::newRow("ru first of January 1999") << ru << QDate(1999, 1, 1) << "01.01.99";
    QTest::newRow("ru year 2000") << ru << QDate(2000, 12, 31) << "31.12.00";
    // The US short date is "6/25/07" without a leading zero. The lone "6" goes to the right place
    // of its group and a space, not "_", fills the left one.
    QTest::newRow("us single-digit month gets a leading blank") << us << QDate(2007, 6, 25) << " 6/25/07";
    QTest::newRow("us single-digit day and month") << us << QDate(2011, 3, 4) << " 3/ 4/11";
    QTest::newRow("us two-digit month") << us << QDate(2010, 11, 30) << "11/30/10";
    // An invalid QDate stands for an empty field and gives the same text as emptyText().
    QTest::newRow("ru no date") << ru << QDate() << "__.__.__";
    QTest::newRow("us no date") << us << QDate() << "__/__/__";
}

void TestEditMask::editTextOfStoredDates()
{
    QFETCH(QLocale, locale);
    QFETCH(QDate, date);
    QFETCH(QString, edit);
    const EditMask mask(kDateMask, locale);
    QCOMPARE(maskedDateText(mask, date, locale), edit);
    // The text made from a real date must pass the check on leaving, or a user could not leave an
    // untouched field. For " 6/25/07" this relies on the space being accepted in an optional
    // place. An empty date is left out because its year places are required.
    if (date.isValid())
        QVERIFY(mask.isComplete(edit));
}

void TestEditMask::editTextOfOtherTexts_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("edit");
    // Right-aligned groups keep their last characters, short ones get
    // blanks on the left; missing groups stay empty.
    QTest::newRow("right: long groups") << "!99/99/00;1;_" << "125/0006/2007" << "25/06/07";
    // The year becomes " 3" although its first place is required. Forming the edit text does not
    // check it; that is left to firstInvalidPlace().
    QTest::newRow("right: short groups") << "!99/99/00;1;_" << "1/2/3" << " 1/ 2/ 3";
    // Two segments for three groups are matched from the end: "07" goes to the last group and "6"
    // to the middle one, while the first keeps its empty places.
    QTest::newRow("right: fewer segments fill from the end") << "!99/99/00;1;_" << "6/07" << "__/ 6/07";
    QTest::newRow("right: blanks around segments ignored") << "!99/99/00;1;_" << " 5 / 6 /07" << " 5/ 6/07";
    // The same text as in the first row, now without "!". The groups keep their first characters,
    // so "125" gives "12", "0006" gives "00" and "2007" gives "20".
    QTest::newRow("left: long groups keep their first characters") << "99/99/00;1;_" << "125/0006/2007" << "12/00/20";
    QTest::newRow("left: short groups get blanks on the right") << "99/99/00;1;_" << "1/2/3" << "1 /2 /3 ";
    QTest::newRow("empty text") << "!99/99/00;1;_" << "" << "__/__/__";
    // The third field of the mask sets the character for empty places; here it is "*" in place of
    // "_".
    QTest::newRow("other blank character") << "!99/99/00;1;*" << "" << "**/**/**";
}

void TestEditMask::editTextOfOtherTexts()
{
    QFETCH(QString, mask);
    QFETCH(QString, text);
    QFETCH(QString, edit);
    // The C locale writes dates with "/".
    const EditMask m(mask, QLocale::c());
    QCOMPARE(m.editTextFor(text), edit);
}

// firstWrong is the position of the first place that stops the user from leaving, or -1 when there
// is none. Positions count the separators, so the year places are 6 and 7.
void TestEditMask::validation_data()
{
    QTest::addColumn<QString>("edit");
    QTest::addColumn<int>("firstWrong");
    QTest::newRow("complete") << "25.06.07" << -1;
    QTest::newRow("day and month blank (optional)") << "  .  .07" << -1;
    QTest::newRow("day and month empty (optional)") << "__.__.07" << -1;
    QTest::newRow("year not typed") << "25.06.__" << 6;
    QTest::newRow("second year place empty") << "25.06.0_" << 7;
    // A space passes in the optional day and month places but not in a required one, so " 7" is
    // refused at its first place, 6.
    QTest::newRow("year place blank") << "25.06. 7" << 6;
    // The four day and month places may stay empty, so the first one to fail is position 6 and not
    // 0.
    QTest::newRow("nothing typed") << "__.__.__" << 6;
    // Optional means that a place may be empty, not that it takes any character: the "x" at
    // position 1 is refused.
    QTest::newRow("letter in an optional place") << "2x.06.07" << 1;
    // The text ends after position 4. The places beyond its end count as empty, and the first
    // required one among them is 6.
    QTest::newRow("short text: missing places are empty") << "25.06" << 6;
}

void TestEditMask::validation()
{
    QFETCH(QString, edit);
    QFETCH(int, firstWrong);
    const EditMask mask(kDateMask, QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(mask.firstInvalidPlace(edit), firstWrong);
    // isComplete() and firstInvalidPlace() must agree on each row: complete means that there is no
    // invalid place. The message below is the same for all rows and is compared to the letter, its
    // two spaces after the full stop included.
    QCOMPARE(mask.isComplete(edit), firstWrong < 0);
    QCOMPARE(EditMask::kInvalidInputText, u"Invalid input value.  Use escape key to abandon changes"_s);
}

void TestEditMask::fieldText_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("field");
    QTest::newRow("literals kept") << "!99/99/00;1;_" << "25.06.07" << "25.06.07";
    // In the field text an empty place turns into a space, so the text keeps its length and the
    // month and year stay at their positions. The "_" is not handed on.
    QTest::newRow("empty places become blanks") << "!99/99/00;1;_" << "__.06.07" << "  .06.07";
    // The second field of the mask is "0" here, so the separators are dropped and only the six
    // digits are left.
    QTest::newRow("literals left out") << "!99/99/00;0;_" << "25.06.07" << "250607";
    // With no place filled the result is an empty string, even though the mask keeps its
    // separators. An untouched date therefore does not reach the field as "  .  .  ".
    QTest::newRow("nothing typed is no text") << "!99/99/00;1;_" << "__.__.__" << "";
}

void TestEditMask::fieldText()
{
    QFETCH(QString, mask);
    QFETCH(QString, edit);
    QFETCH(QString, field);
    const EditMask m(mask, QLocale(QLocale::Russian, QLocale::Russia));
    QCOMPARE(m.fieldText(edit), field);
}

// The rows fit a window of a hundred years that runs from 50 years before the current year to 49
// after it. In 2024 that is 1974 to 2073, so 73 gives 2073 and 74 gives 1974. In 1990 it is 1940
// to 2039, so 07 gives 2007 and 41 gives 1941.
void TestEditMask::twoDigitYears_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("currentYear");
    QTest::addColumn<int>("year");
    QTest::newRow("07 in 2024") << 7 << 2024 << 2007;
    QTest::newRow("73 in 2024 (49 ahead)") << 73 << 2024 << 2073;
    QTest::newRow("74 in 2024 (50 back)") << 74 << 2024 << 1974;
    QTest::newRow("24 in 2024") << 24 << 2024 << 2024;
    QTest::newRow("00 in 2024") << 0 << 2024 << 2000;
    QTest::newRow("99 in 2024") << 99 << 2024 << 1999;
    QTest::newRow("49 in 2000") << 49 << 2000 << 2049;
    QTest::newRow("50 in 2000") << 50 << 2000 << 1950;
    QTest::newRow("07 in 1990") << 7 << 1990 << 2007;
    QTest::newRow("41 in 1990") << 41 << 1990 << 1941;
}

void TestEditMask::twoDigitYears()
{
    QFETCH(int, digits);
    QFETCH(int, currentYear);
    QFETCH(int, year);
    QCOMPARE(db::expandTwoDigitYear(digits, currentYear), year);
}

// The current year is a column rather than the clock's year, so the results do not change as time
// passes.
void TestEditMask::readingDates_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("currentYear");
    QTest::addColumn<QDate>("date"); // invalid: the text is refused
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    QTest::newRow("ru 25.06.07") << ru << "25.06.07" << 2024 << QDate(2007, 6, 25);
    QTest::newRow("ru 73 ahead") << ru << "01.02.73" << 2024 << QDate(2073, 2, 1);
    QTest::newRow("ru 74 back") << ru << "01.02.74" << 2024 << QDate(1974, 2, 1);
    // The same text as in the row before, read in 2030: the window is now 1980 to 2079, and 74
    // moves from 1974 to 2074.
    QTest::newRow("ru window follows the year") << ru << "01.02.74" << 2030 << QDate(2074, 2, 1);
    // Spaces before the digits are skipped, which the US edit texts such as " 6/25/07" depend on.
    QTest::newRow("ru blanks before digits") << ru << " 5. 6.07" << 2024 << QDate(2007, 6, 5);
    QTest::newRow("ru four-digit year as it is") << ru << "25.06.2007" << 2024 << QDate(2007, 6, 25);
    QTest::newRow("us month first") << us << " 6/25/07" << 2024 << QDate(2007, 6, 25);
    QTest::newRow("us 12/01/99") << us << "12/01/99" << 2024 << QDate(1999, 12, 1);
    QTest::newRow("ru day 31 of June") << ru << "31.06.07" << 2024 << QDate();
    QTest::newRow("ru month 13") << ru << "01.13.07" << 2024 << QDate();
    // The order of the locale is binding. 25 is no month, and the text is refused instead of being
    // tried again with the day first.
    QTest::newRow("us day 25 as month") << us << "25/06/07" << 2024 << QDate();
    // The mask lets the user leave with a blank day, since those places are optional, but the text
    // is no date. Passing validation therefore does not mean that reading will succeed.
    QTest::newRow("ru day left blank") << ru << "  .06.07" << 2024 << QDate();
    QTest::newRow("ru 29 February of a common year") << ru << "29.02.07" << 2024 << QDate();
    QTest::newRow("ru 29 February of a leap year") << ru << "29.02.08" << 2024 << QDate(2008, 2, 29);
    QTest::newRow("ru wrong separator") << ru << "25/06/07" << 2024 << QDate();
    QTest::newRow("ru letters") << ru << "2a.06.07" << 2024 << QDate();
    QTest::newRow("ru day zero") << ru << "00.06.07" << 2024 << QDate();
    // Two digits go through the window and four are taken as they stand; three fit neither form
    // and are refused.
    QTest::newRow("ru three-digit year") << ru << "25.06.200" << 2024 << QDate();
}

// Pasted texts in a locale whose short form has a two-digit year and whose
// time has AM/PM: the locale's own forms, the two-digit window, yyyy-MM-dd.
void TestEditMask::pastedDateTimes_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariant>("taken"); // a QDate, a QDateTime with a time of day; invalid: refused
    const QLocale us(QLocale::English, QLocale::UnitedStates);
    const QLocale ru(QLocale::Russian, QLocale::Russia);
    const auto at = [](QDate date, QTime time) { return QVariant(QDateTime(date, time)); };
    QTest::newRow("us short") << us << "6/25/07" << QVariant(QDate(2007, 6, 25));
    // 1950 lies outside the window for 2024, so this row would give a wrong century if a
    // four-digit year were cut to its last two digits.
    QTest::newRow("us short, four digits") << us << "6/25/1950" << QVariant(QDate(1950, 6, 25));
    QTest::newRow("us short and time") << us << "6/25/07 2:35 PM" << at(QDate(2007, 6, 25), QTime(14, 35));
    // The long form is written by QLocale itself, so the row does not depend on the wording that
    // the installed Qt uses for US dates.
    QTest::newRow("us long") << us << us.toString(QDate(1961, 4, 12), QLocale::LongFormat)
                             << QVariant(QDate(1961, 4, 12));
    QTest::newRow("us long and time") << us << us.toString(QDate(1961, 4, 12), QLocale::LongFormat) + u" 9:07 AM"_s
                                      << at(QDate(1961, 4, 12), QTime(9, 7));
    QTest::newRow("us ISO and seconds") << us << "1961-04-12 09:07:05" << at(QDate(1961, 4, 12), QTime(9, 7, 5));
    // A time of 0:00 is dropped and the result is a QDate, not a QDateTime at midnight.
    QTest::newRow("ru midnight is the date alone") << ru << "25.06.2007 0:00" << QVariant(QDate(2007, 6, 25));
    QTest::newRow("us day first refused") << us << "25/06/07" << QVariant();
    QTest::newRow("ru ISO with T refused") << ru << "2007-06-25T14:35" << QVariant();
    QTest::newRow("ru time past midnight refused") << ru << "25.06.2007 24:30" << QVariant();
    QTest::newRow("ru empty") << ru << "  " << QVariant();
    // Long pasted texts: one date and time at the end of 64,000 characters
    // is not a date; many blanks before a date do not matter.
    QString words;
    // Each "1 2 " adds two blanks, so the loop ends with 32,000 blanks at which a date and a time
    // might be split. The row shows that such a text is refused in the time a test may take.
    while (words.size() < 64000)
        words += u"1 2 "_s;
    QTest::newRow("ru many blanks, a date and time at the end")
        << ru << words + u"25.06.2007 14:35"_s << QVariant();
    QTest::newRow("ru many blanks, then a date and time")
        << ru << QString(64000, u' ') + u"25.06.2007 14:35"_s << at(QDate(2007, 6, 25), QTime(14, 35));
    // With no blank there is nothing to split, and the 64,000 digits must be refused as a single
    // piece.
    QTest::newRow("ru no blank at all") << ru << QString(64000, u'7') << QVariant();
}

void TestEditMask::pastedDateTimes()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(QVariant, taken);
    const QVariant read = readPastedDate(text, locale, 2024);
    // The type is compared on its own first, so a date returned as a QDateTime shows up as a wrong
    // type. A refused text gives an invalid QVariant, whose type id matches that of the row's
    // empty QVariant().
    QCOMPARE(read.typeId(), taken.typeId());
    QCOMPARE(read, taken);
}

void TestEditMask::readingDates()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(int, currentYear);
    QFETCH(QDate, date);
    if (date.isValid()) {
        QCOMPARE(readMaskedDate(text, locale, currentYear), date);
        QCOMPARE(readFailure(text, locale, currentYear), QString());
    } else {
        // The message quotes the text exactly as it was given, with its blanks, for example '
        // .06.07', and does not say which part was wrong.
        QCOMPARE(readFailure(text, locale, currentYear), u"'%1' is not a valid date and time"_s.arg(text));
    }
}

// One text and one cursor are carried through the steps, and each step starts from what the one
// before left. Moving or removing a step changes the texts expected after it.
void TestEditMask::typingAndClearing()
{
    const EditMask mask(kDateMask, QLocale(QLocale::Russian, QLocale::Russia));
    QString text = mask.emptyText();
    int cursor = 0;
    // Digits fill the places and the cursor jumps over the separators.
    const QString typed = u"250607"_s;
    // The cursor after each digit. From 1 it goes to 3 and from 4 to 6, since it lands on the next
    // place and not on the separator. After the last digit it stands at 8, the length of the text.
    const int cursorAfter[] = {1, 3, 4, 6, 7, 8};
    for (int i = 0; i < typed.size(); ++i) {
        QVERIFY(mask.typeChar(text, cursor, typed.at(i)));
        QCOMPARE(cursor, cursorAfter[i]);
    }
    QCOMPARE(text, u"25.06.07"_s);
    QVERIFY(mask.isComplete(text));
    // No place after the end; nothing changes.
    QVERIFY(!mask.typeChar(text, cursor, u'1'));
    QCOMPARE(text, u"25.06.07"_s);
    // A letter does not fit a digit place; a blank fits an optional one
    // only.
    cursor = 0;
    // A refused character leaves both text and cursor as they were; the "5" still standing in the
    // next comparison shows it.
    QVERIFY(!mask.typeChar(text, cursor, u'x'));
    QCOMPARE(cursor, 0);
    QVERIFY(mask.typeChar(text, cursor, u' '));
    QCOMPARE(text, u" 5.06.07"_s);
    cursor = 6;
    QVERIFY(!mask.typeChar(text, cursor, u' '));
    // Typing at a separator goes to the next place.
    cursor = 2;
    // Position 2 is a separator, so the "1" is written at 3. The month "06" becomes "16" and the
    // cursor ends at 4. Only the kind of character is checked while typing, not whether the date
    // exists.
    QVERIFY(mask.typeChar(text, cursor, u'1'));
    QCOMPARE(text, u" 5.16.07"_s);
    QCOMPARE(cursor, 4);
    // Clearing empties places and keeps the separators.
    mask.clearPlaces(text, 1, 7);
    QCOMPARE(text, u" _.__._7"_s);
    QCOMPARE(mask.firstInvalidPlace(text), 6);
    // Where the cursor goes for Backspace and for typing.
    QCOMPARE(mask.priorPlace(2), 1);
    QCOMPARE(mask.priorPlace(5), 4);
    QCOMPARE(mask.nextPlace(2), 3);
    // Both searches answer -1 when no place is left in their direction, so a caller must check for
    // it before using the result as an index.
    QCOMPARE(mask.nextPlace(8), -1);
    QCOMPARE(mask.priorPlace(-1), -1);
    // A short text is completed with empty places first.
    QString shortText = u"1"_s;
    cursor = 1;
    // "1" is first filled up to "1_.__.__", and then the "2" goes to position 1. Without the
    // filling there would be no character at the cursor to replace.
    QVERIFY(mask.typeChar(shortText, cursor, u'2'));
    QCOMPARE(shortText, u"12.__.__"_s);
}

void TestEditMask::otherMaskCharacters()
{
    // A telephone-like mask: escaped literal, letters turned upper case,
    // literals left out of the field text.
    const EditMask mask(u">LL\\-000;0;*"_s, QLocale::c());
    QCOMPARE(mask.length(), 6);
    QCOMPARE(mask.emptyText(), u"**-***"_s);
    QCOMPARE(mask.literalPositions(), std::vector<int>{2});
    QString text = mask.emptyText();
    int cursor = 0;
    QVERIFY(mask.typeChar(text, cursor, u'a'));
    QVERIFY(!mask.typeChar(text, cursor, u'1'));
    QVERIFY(mask.typeChar(text, cursor, u'b'));
    // The second letter was written at 1, and the cursor passed the hyphen at 2.
    QCOMPARE(cursor, 3);
    for (QChar c : u"123"_s)
        QVERIFY(mask.typeChar(text, cursor, c));
    QCOMPARE(text, u"AB-123"_s);
    QCOMPARE(mask.fieldText(text), u"AB123"_s);
    QCOMPARE(mask.firstInvalidPlace(u"A*-123"_s), 1);
    // The time separator of the locale.
    const EditMask time(u"!90:00;1;_"_s, QLocale(QLocale::Russian, QLocale::Russia));
    // The ":" of a mask is replaced by the time separator of the locale, as "/" is by the date
    // separator. Right alignment works on its groups too: "7" becomes " 7".
    QCOMPARE(time.emptyText(), u"__:__"_s);
    QCOMPARE(time.editTextFor(u"7:05"_s), u" 7:05"_s);
    // Optional letters and any characters.
    const EditMask free(u"lacC;1;_"_s, QLocale::c());
    QVERIFY(free.acceptsChar(0, u'x'));
    QVERIFY(!free.acceptsChar(0, u'1'));
    QVERIFY(free.acceptsChar(1, u'1'));
    QVERIFY(free.acceptsChar(2, u'%'));
    QVERIFY(!free.acceptsChar(3, u' '));
    QCOMPARE(free.firstInvalidPlace(u"___%"_s), -1);
    QCOMPARE(free.firstInvalidPlace(u"____"_s), 3);
}

void TestEditMask::dateFormatsOfLocales_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QChar>("separator");
    QTest::addColumn<QString>("written");
    QTest::newRow("ru_RU dd.MM.yyyy") << QLocale(QLocale::Russian, QLocale::Russia) << "DMY" << QChar(u'.') << "05.06.2007";
    QTest::newRow("en_US M/d/yy") << QLocale(QLocale::English, QLocale::UnitedStates) << "MDY" << QChar(u'/') << "6/5/07";
    QTest::newRow("sv_SE yyyy-MM-dd") << QLocale(QLocale::Swedish, QLocale::Sweden) << "YMD" << QChar(u'-') << "2007-06-05";
}

void TestEditMask::dateFormatsOfLocales()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, order);
    QFETCH(QChar, separator);
    QFETCH(QString, written);
    const DateFormat f = DateFormat::of(locale);
    QString got;
    // Spells the order as letters so that a failure shows, for example, "MDY" against "DMY". A
    // part that is neither Day nor Month counts as the year.
    for (DateFormat::Part p : f.order)
        got += p == DateFormat::Day ? u'D' : p == DateFormat::Month ? u'M' : u'Y';
    QCOMPARE(got, order);
    QCOMPARE(f.separator, separator);
    QCOMPARE(f.format(QDate(2007, 6, 5)), written);
    // Holds the expected text against QLocale as well. If a Qt with other locale data is
    // installed, this line tells that the row is out of date rather than DateFormat.
    QCOMPARE(written, locale.toString(QDate(2007, 6, 5), QLocale::ShortFormat));
}

void TestEditMask::typedDateRoundTrip()
{
    // Typing 25, 06 and 07 into an empty date gives 25 June 2007; leaving
    // with only the day and the month typed stops at the first year place.
    for (const QLocale &locale : {QLocale(QLocale::Russian, QLocale::Russia),
                                  QLocale(QLocale::English, QLocale::UnitedStates)}) {
        const EditMask mask(kDateMask, locale);
        const DateFormat f = DateFormat::of(locale);
        QString digits;
        // The digits follow the order of the locale: "250607" for Russian and "062507" for US.
        for (DateFormat::Part p : f.order)
            digits += p == DateFormat::Day ? u"25"_s : p == DateFormat::Month ? u"06"_s : u"07"_s;
        QString text = mask.emptyText();
        int cursor = 0;
        // The first four digits fill day and month in either order, and the cursor then waits at
        // position 6 for the second loop.
        for (int i = 0; i < 4; ++i)
            QVERIFY(mask.typeChar(text, cursor, digits.at(i)));
        QCOMPARE(mask.firstInvalidPlace(text), 6);
        for (int i = 4; i < 6; ++i)
            QVERIFY(mask.typeChar(text, cursor, digits.at(i)));
        QCOMPARE(mask.firstInvalidPlace(text), -1);
        // The whole way of a typed date: edit text, field text, date. The 07 is read with 2024 as
        // the current year and gives 2007.
        QCOMPARE(readMaskedDate(mask.fieldText(text), locale, 2024), QDate(2007, 6, 25));
        // And back: the stored date's edit text reads as the same date.
        QCOMPARE(readMaskedDate(mask.fieldText(maskedDateText(mask, QDate(2007, 6, 25), locale)), locale, 2024),
                 QDate(2007, 6, 25));
    }
}

// Makes a main() with a QCoreApplication, so the tests run without a display. A test that needs a
// widget cannot be added here.
QTEST_GUILESS_MAIN(TestEditMask)
#include "test_edit_mask.moc"
