#pragma once

#include "db/field.h"

#include <QDate>
#include <QLocale>
#include <QString>

#include <array>
#include <vector>

// Field edit masks such as "!99/99/00;1;_" (the graduation date), as pure
// text logic for a masked edit.
//
// A mask has up to three sections separated by ";": the mask itself, "0"
// when the literals are left out of the text handed to the field (anything
// else keeps them), and the character shown in empty places ("_" unless set).
//
// In the mask itself:
//   0  a digit that must be given        9  a digit or a blank, may stay empty
//   #  a digit, blank, "+" or "-"        L  a letter that must be given
//   l  a letter, may stay empty          A  a letter or digit that must be given
//   a  a letter or digit, may be empty   C  any character that must be given
//   c  any character, may stay empty
//   /  the locale's date separator       :  the locale's time separator
//   \  the next character is a literal   !  groups are aligned to the right
//   >  upper case from here on           <  lower case from here on ("<>": as typed)
// Every other character is a literal that stands in the text as it is.
//
// The edit text has one character per place and literal. An empty place
// holds the blank character; a place given a blank (an optional place of a
// right-aligned group that is shorter than the group) holds " ".
class EditMask {
public:
    // The message for a text whose required place is empty.
    static const QString kInvalidInputText; // "Invalid input value.  Use escape key to abandon changes"

    explicit EditMask(const QString &mask, const QLocale &locale = QLocale());

    // The mask as given.
    const QString &source() const { return m_source; }
    // Characters in the edit text.
    int length() const { return int(m_positions.size()); }
    QChar blank() const { return m_blank; }
    bool keepsLiterals() const { return m_keepLiterals; }
    bool alignsRight() const { return m_reverse; }

    // Whether the position is a place to type into (false: a literal).
    bool isPlace(int pos) const;
    bool isLiteral(int pos) const { return pos >= 0 && pos < length() && !isPlace(pos); }
    bool isRequired(int pos) const;
    // The literal at a literal position (the locale's separator for "/").
    QChar literalAt(int pos) const;
    std::vector<int> placePositions() const;
    std::vector<int> literalPositions() const;

    // The text with every place empty: "__.__.__".
    QString emptyText() const;

    // The edit text for a text read from the field: the text is cut into
    // segments at the mask's literals and each segment goes into its group
    // of places. With "!" a segment keeps its last characters and a short one
    // is filled with blanks on the left; without it, its first characters and
    // blanks on the right. An empty text gives emptyText().
    QString editTextFor(const QString &text) const;

    // The first place of the edit text that holds what it may not (a
    // required place left empty or blank, or a character of the wrong kind),
    // or -1 when the text is complete.
    int firstInvalidPlace(const QString &editText) const;
    bool isComplete(const QString &editText) const { return firstInvalidPlace(editText) < 0; }

    // The text handed to the field: empty places become blanks; literals
    // stay unless the mask says "0" in its second section. A text with no
    // place filled at all gives an empty string.
    QString fieldText(const QString &editText) const;

    // ---- help for an edit
    // Whether c may be typed into the place at pos (after case conversion).
    bool acceptsChar(int pos, QChar c) const;
    // The first place at or after pos, or -1.
    int nextPlace(int pos) const;
    // The last place at or before pos, or -1.
    int priorPlace(int pos) const;
    // Types c at the cursor, overwriting the first place at or after it.
    // On success the cursor goes past that place and any literals after
    // it; false (nothing changed) when no place follows or c does not fit.
    bool typeChar(QString &editText, int &cursor, QChar c) const;
    // Empties the places in [from, to); literals stay.
    void clearPlaces(QString &editText, int from, int to) const;

private:
    enum class Kind { Literal, Digit, DigitOrSign, Letter, LetterOrDigit, Any };
    enum class Case { AsTyped, Upper, Lower };
    struct Position {
        Kind kind = Kind::Literal;
        bool required = false;
        Case letterCase = Case::AsTyped;
        QChar literal;
    };
    // Runs of places between literals: (first position, count).
    std::vector<std::pair<int, int>> groups() const;
    QChar converted(int pos, QChar c) const;

    QString m_source;
    std::vector<Position> m_positions;
    QChar m_blank = u'_';
    bool m_keepLiterals = true;
    bool m_reverse = false;
};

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
// expanded with db::expandTwoDigitYear(). Blanks around the numbers are allowed.
// Throws db::ConvertError "'<text>' is not a valid date and time" when the
// text is no valid date.
QDate readMaskedDate(const QString &text, const QLocale &locale, int currentYear);
