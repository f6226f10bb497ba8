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
    // Types a literal's character: when c is the literal that ends the
    // group the cursor is in, the cursor goes past it (with "!" the group's
    // characters before the cursor move to its right end first, when the
    // places they leave may be blank and the rest of the group is empty);
    // when c is the literal the cursor has just passed, nothing changes.
    // False (nothing changed) when c is neither.
    bool typeLiteral(QString &editText, int &cursor, QChar c) const;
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

// The dates under a mask live beside it.
#include "controls/masked_date.h"
