/*
 * Parses a mask into positions, each a literal or a place for one character, and uses them to lay
 * out, check and edit text. After the constructor the mask is only read; the edit text, with one
 * character per position, and the cursor belong to the caller. editTextFor builds such a text,
 * typeChar, typeLiteral and clearPlaces change it, firstInvalidPlace checks it and fieldText
 * extracts the value to store.
 */
#include "controls/edit_mask.h"

#include "db/errors.h"

#include <algorithm>

using namespace Qt::StringLiterals;

const QString EditMask::kInvalidInputText =
    u"Invalid input value.  Use escape key to abandon changes"_s;

namespace {

// A space counts as unfilled too, because editTextFor pads short segments with spaces and
// typeLiteral opens gaps with them.
bool isBlankChar(QChar c, QChar blank)
{
    return c == blank || c == u' ';
}

} // namespace

EditMask::EditMask(const QString &mask, const QLocale &locale) : m_source(mask)
{
    QStringList sections = mask.split(u';');
    QString body = mask;
    // The options are taken from the end: "00-00;1;_" gives the body "00-00", kept literals and
    // the blank "_". With three or more sections, any further semicolons belong to the body and
    // are put back. Only a flag of exactly "0" drops the literals.
    if (sections.size() >= 3) {
        const QString blank = sections.takeLast();
        if (!blank.isEmpty())
            m_blank = blank.at(0);
        m_keepLiterals = sections.takeLast() != u"0";
        body = sections.join(u';');
    } else if (sections.size() == 2) {
        m_keepLiterals = sections.takeLast() != u"0";
        body = sections.first();
    }

    // "/" and ":" in a mask become separators derived from the locale's short formats, so the same
    // mask can have different literals in different locales.
    const QChar dateSep = formatSeparator(locale.dateFormat(QLocale::ShortFormat), u'/');
    const QChar timeSep = formatSeparator(locale.timeFormat(QLocale::ShortFormat), u':');
    Case letterCase = Case::AsTyped;
    for (int i = 0; i < body.size(); ++i) {
        const QChar c = body.at(i);
        Position p;
        // Case marks apply to the positions after them and add none themselves, as they leave by
        // continue. ">L<L<>L" gives three places: upper case, lower case and as typed.
        p.letterCase = letterCase;
        switch (c.unicode()) {
        case u'!':
            m_reverse = true;
            continue;
        case u'>':
            letterCase = Case::Upper;
            continue;
        case u'<':
            if (i + 1 < body.size() && body.at(i + 1) == u'>') {
                letterCase = Case::AsTyped;
                ++i;
            } else {
                letterCase = Case::Lower;
            }
            continue;
        // Makes the next mask character a literal, so "\0" is a plain 0 and not a digit place. A
        // backslash at the very end stands for itself.
        case u'\\':
            if (i + 1 < body.size())
                p.literal = body.at(++i);
            else
                p.literal = c;
            break;
        case u'0': p.kind = Kind::Digit; p.required = true; break;
        case u'9': p.kind = Kind::Digit; break;
        case u'#': p.kind = Kind::DigitOrSign; break;
        case u'L': p.kind = Kind::Letter; p.required = true; break;
        case u'l': p.kind = Kind::Letter; break;
        case u'A': p.kind = Kind::LetterOrDigit; p.required = true; break;
        case u'a': p.kind = Kind::LetterOrDigit; break;
        case u'C': p.kind = Kind::Any; p.required = true; break;
        case u'c': p.kind = Kind::Any; break;
        case u'/': p.literal = dateSep; break;
        case u':': p.literal = timeSep; break;
        default: p.literal = c; break;
        }
        m_positions.push_back(p);
    }
}

// False outside the mask as well, so acceptsChar and isRequired can be asked about any index.
bool EditMask::isPlace(int pos) const
{
    return pos >= 0 && pos < length() && m_positions[size_t(pos)].kind != Kind::Literal;
}

bool EditMask::isRequired(int pos) const
{
    return isPlace(pos) && m_positions[size_t(pos)].required;
}

QChar EditMask::literalAt(int pos) const
{
    return isLiteral(pos) ? m_positions[size_t(pos)].literal : QChar();
}

std::vector<int> EditMask::placePositions() const
{
    std::vector<int> out;
    for (int i = 0; i < length(); ++i)
        if (isPlace(i))
            out.push_back(i);
    return out;
}

std::vector<int> EditMask::literalPositions() const
{
    std::vector<int> out;
    for (int i = 0; i < length(); ++i)
        if (!isPlace(i))
            out.push_back(i);
    return out;
}

QString EditMask::emptyText() const
{
    QString out;
    out.reserve(length());
    for (const Position &p : m_positions)
        out += p.kind == Kind::Literal ? p.literal : m_blank;
    return out;
}

// Runs of adjacent places as start and length: "00-00-0000" gives (0,2), (3,2) and (6,4).
std::vector<std::pair<int, int>> EditMask::groups() const
{
    std::vector<std::pair<int, int>> out;
    for (int i = 0; i < length();) {
        if (!isPlace(i)) {
            ++i;
            continue;
        }
        const int start = i;
        while (i < length() && isPlace(i))
            ++i;
        out.emplace_back(start, i - start);
    }
    return out;
}

QString EditMask::editTextFor(const QString &text) const
{
    QString out = emptyText();
    if (text.isEmpty())
        return out;

    // Cut the text at any of the mask's literal characters.
    QString literals;
    for (const Position &p : m_positions)
        if (p.kind == Kind::Literal && !literals.contains(p.literal))
            literals += p.literal;
    QStringList segments;
    QString current;
    for (const QChar c : text) {
        if (literals.contains(c)) {
            segments << current;
            current.clear();
        } else {
            current += c;
        }
    }
    segments << current;

    const auto gs = groups();
    const int n = int(gs.size());
    const int m = int(segments.size());
    for (int g = 0; g < n; ++g) {
        // Right-aligned masks pair groups and segments from the end.
        const int s = m_reverse ? m - n + g : g;
        // With the mask "!(999)000-0000", the text "555-1234" has two segments for three groups,
        // so s is g - 1: the first group gets -1 and stays blank, and the other two take 555 and
        // 1234.
        if (s < 0 || s >= m)
            continue;
        const QString seg = segments[s].trimmed();
        const auto [start, count] = gs[size_t(g)];
        QString fill;
        if (m_reverse) {
            // A segment that is too long loses its left end here and its right end in the other
            // branch: "123" in a group of two becomes "23" or "12".
            fill = seg.right(count);
            fill = QString(count - fill.size(), u' ') + fill;
        } else {
            fill = seg.left(count);
            fill += QString(count - fill.size(), u' ');
        }
        // Characters are put in without a check against their place; firstInvalidPlace finds those
        // that do not fit.
        for (int k = 0; k < count; ++k)
            out[start + k] = converted(start + k, fill.at(k));
    }
    return out;
}

// Indexes the positions directly, so pos must lie within the mask.
QChar EditMask::converted(int pos, QChar c) const
{
    switch (m_positions[size_t(pos)].letterCase) {
    case Case::Upper: return c.toUpper();
    case Case::Lower: return c.toLower();
    case Case::AsTyped: break;
    }
    return c;
}

bool EditMask::acceptsChar(int pos, QChar c) const
{
    if (!isPlace(pos))
        return false;
    const Position &p = m_positions[size_t(pos)];
    c = converted(pos, c);
    switch (p.kind) {
    case Kind::Digit: return c.isDigit() || (!p.required && c == u' ');
    case Kind::DigitOrSign: return c.isDigit() || c == u' ' || c == u'+' || c == u'-';
    case Kind::Letter: return c.isLetter() || (!p.required && c == u' ');
    case Kind::LetterOrDigit: return c.isLetterOrNumber() || (!p.required && c == u' ');
    // The blank character is refused even here, since it would afterwards read as an unfilled
    // place.
    case Kind::Any: return c.isPrint() && c != m_blank && (!p.required || c != u' ');
    case Kind::Literal: break;
    }
    return false;
}

int EditMask::firstInvalidPlace(const QString &editText) const
{
    for (int i = 0; i < length(); ++i) {
        if (!isPlace(i))
            continue;
        // A text shorter than the mask counts as blank from its end on, so missing required places
        // are reported too.
        const QChar c = i < editText.size() ? editText.at(i) : m_blank;
        if (isBlankChar(c, m_blank)) {
            if (m_positions[size_t(i)].required)
                return i;
            continue;
        }
        if (!acceptsChar(i, c))
            return i;
    }
    return -1;
}

QString EditMask::fieldText(const QString &editText) const
{
    QString out;
    bool any = false;
    for (int i = 0; i < length(); ++i) {
        if (!isPlace(i)) {
            if (m_keepLiterals)
                out += m_positions[size_t(i)].literal;
            continue;
        }
        const QChar c = i < editText.size() ? editText.at(i) : m_blank;
        if (isBlankChar(c, m_blank)) {
            // Unfilled places become spaces so that later characters keep their positions. Without
            // kept literals, "1_-23" under "99-99" gives "1 23".
            out += u' ';
        } else {
            out += c;
            any = true;
        }
    }
    // With no place filled the result is a null string, even when literals are kept.
    return any ? out : QString();
}

// The search includes pos itself, and -1 means that no place is left in that direction. priorPlace
// does the same towards the start.
int EditMask::nextPlace(int pos) const
{
    for (int i = std::max(0, pos); i < length(); ++i)
        if (isPlace(i))
            return i;
    return -1;
}

int EditMask::priorPlace(int pos) const
{
    for (int i = std::min(pos, length() - 1); i >= 0; --i)
        if (isPlace(i))
            return i;
    return -1;
}

// Writes to the first place at or after the cursor, then skips literals: under "00-00", a 2 typed
// at cursor 1 moves the cursor to 3. A refused character changes neither text nor cursor.
bool EditMask::typeChar(QString &editText, int &cursor, QChar c) const
{
    const int p = nextPlace(cursor);
    if (p < 0 || !acceptsChar(p, c))
        return false;
    if (editText.size() < length())
        editText += emptyText().mid(editText.size());
    editText[p] = converted(p, c);
    cursor = p + 1;
    while (cursor < length() && !isPlace(cursor))
        ++cursor;
    return true;
}

// Jumps past the next literal when c is that literal. In a right-aligned mask, the characters
// typed so far first move to the right end of their group: under "!99-99" with blank "_", "1_-__"
// and a "-" at cursor 1 become " 1-__" with the cursor at 3.
bool EditMask::typeLiteral(QString &editText, int &cursor, QChar c) const
{
    if (cursor > 0 && cursor <= length() && isLiteral(cursor - 1) && literalAt(cursor - 1) == c)
        return true; // passed over already when the group filled up
    int literal = std::max(0, cursor);
    while (literal < length() && isPlace(literal))
        ++literal;
    if (literal >= length() || literalAt(literal) != c)
        return false;
    if (editText.size() < length())
        editText += emptyText().mid(editText.size());
    int start = literal;
    while (start > 0 && isPlace(start - 1))
        --start;
    const int typed = std::clamp(cursor, start, literal) - start;
    const int shift = literal - start - typed;
    bool restEmpty = true;
    for (int i = start + typed; i < literal; ++i)
        restEmpty = restEmpty && isBlankChar(editText.at(i), m_blank);
    // The shift leaves spaces on the left, so it is made only where those places accept one.
    // Otherwise the text stays as it is and just the cursor moves.
    bool mayBlank = true;
    for (int i = start; i < start + shift; ++i)
        mayBlank = mayBlank && acceptsChar(i, u' ');
    if (m_reverse && typed > 0 && shift > 0 && restEmpty && mayBlank) {
        // Copied first, because source and target overlap when more characters were typed than the
        // shift is wide.
        const QString moved = editText.mid(start, typed);
        for (int i = 0; i < shift; ++i)
            editText[start + i] = u' ';
        for (int i = 0; i < typed; ++i)
            editText[start + shift + i] = moved.at(i);
    }
    cursor = literal + 1;
    return true;
}

// Clears from up to but not including to, with both ends limited to the mask; literals in between
// stay.
void EditMask::clearPlaces(QString &editText, int from, int to) const
{
    if (editText.size() < length())
        editText += emptyText().mid(editText.size());
    for (int i = std::max(0, from); i < std::min(to, length()); ++i)
        if (isPlace(i))
            editText[i] = m_blank;
}
