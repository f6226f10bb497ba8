/*
 * Turns filter text into a tree of Logical nodes over Compare leaves and tests records against it.
 * Parser works through the text from left to right by recursive descent, its methods advancing one
 * shared position, and resolves a field name as it meets it. The finished tree keeps field
 * pointers and literals but nothing of the text, so one parse serves many records. The values of a
 * record come through the callback given to matches().
 */
#include "db/filter.h"

#include "db/errors.h"
#include "db/field.h"

#include <QDateTime>
#include <QRegularExpression>

#include <vector>

using namespace Qt::StringLiterals;

namespace db {

namespace {

const char *const kBadFilter =
    "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.";

enum class Op { Eq, Ne, Lt, Gt, Le, Ge, Like };

class Compare : public FilterExpr {
public:
    Compare(Field *field, Op op, QVariant literal) : m_field(field), m_op(op), m_literal(std::move(literal))
    {
        // Escaping comes first so that other punctuation in the literal matches itself; the
        // escaped wildcards then become ".*". 'Iv*' turns into "Iv\*" and then "Iv.*". The
        // anchoring makes the pattern cover the whole text, so "Ivanov" matches and "Levin Ivan"
        // does not.
        if (m_op == Op::Like) {
            QString pattern = QRegularExpression::escape(m_literal.toString());
            pattern.replace(u"\\*"_s, u".*"_s);
            pattern.replace(u"\\%"_s, u".*"_s);
            pattern.replace(u'%', u".*"_s);
            m_like = QRegularExpression(QRegularExpression::anchoredPattern(pattern),
                                        QRegularExpression::CaseInsensitiveOption);
        }
    }

    bool matches(const std::function<QVariant(const Field *)> &valueOf) const override
    {
        const QVariant v = valueOf(m_field);
        const bool vNull = !v.isValid() || v.isNull();
        const bool lNull = !m_literal.isValid() || m_literal.isNull();
        // An empty value equals only NULL and differs from a non-null literal, so Age <> 3 also
        // keeps records without an Age. Ordering and LIKE are false as soon as either side is
        // null.
        if (vNull || lNull) {
            if (m_op == Op::Eq)
                return vNull && lNull;
            if (m_op == Op::Ne)
                return vNull != lNull;
            return false;
        }
        if (m_op == Op::Like)
            return m_like.match(m_field->format(v)).hasMatch();
        int c = 0;
        if (m_field->isNumeric()) {
            // A quoted number such as '4.5' converts too. A literal that is no number makes the
            // comparison false whatever the operator, <> included.
            bool ok = false;
            const double l = m_literal.toDouble(&ok);
            if (!ok)
                return false;
            const double d = v.toDouble();
            c = d < l ? -1 : (d > l ? 1 : 0);
        } else if (m_field->dataType() == FieldType::DateTime) {
            // A date alone counts as midnight, so 10:00 on 1 May 2024 is greater than #5/1/2024#,
            // not equal to it.
            c = compareDates(v, m_literal);
        } else if (m_field->dataType() == FieldType::Boolean) {
            // A number literal is a double whose text is "1" or "-1" here; text outside this list
            // counts as false. False orders before true.
            const QString l = m_literal.toString().toLower();
            const bool lb = l == u"true" || l == u"1" || l == u"yes" || l == u"-1";
            c = int(v.toBool()) - int(lb);
        } else {
            c = QString::compare(v.toString(), m_literal.toString(), Qt::CaseInsensitive);
        }
        switch (m_op) {
        case Op::Eq: return c == 0;
        case Op::Ne: return c != 0;
        case Op::Lt: return c < 0;
        case Op::Gt: return c > 0;
        case Op::Le: return c <= 0;
        case Op::Ge: return c >= 0;
        case Op::Like: break;
        }
        return false;
    }

private:
    // Not owned: the field must outlive the expression, since matches() uses it for each record.
    Field *m_field;
    Op m_op;
    QVariant m_literal;
    QRegularExpression m_like;
};

class Logical : public FilterExpr {
public:
    Logical(bool isAnd, std::shared_ptr<FilterExpr> a, std::shared_ptr<FilterExpr> b)
        : m_and(isAnd), m_a(std::move(a)), m_b(std::move(b)) {}
    bool matches(const std::function<QVariant(const Field *)> &valueOf) const override
    {
        return m_and ? (m_a->matches(valueOf) && m_b->matches(valueOf))
                     : (m_a->matches(valueOf) || m_b->matches(valueOf));
    }

private:
    bool m_and;
    std::shared_ptr<FilterExpr> m_a, m_b;
};

class Parser {
public:
    Parser(const QString &text, const std::function<Field *(const QString &)> &findField)
        : m_s(text), m_find(findField) {}

    std::shared_ptr<FilterExpr> parse()
    {
        auto e = parseOr();
        skipBlanks();
        // Text left after a complete expression, such as a stray ")", makes the whole filter
        // invalid.
        if (m_i != m_s.size())
            fail();
        return e;
    }

private:
    [[noreturn]] void fail() const { throw DbError(QString::fromLatin1(kBadFilter)); }

    void skipBlanks()
    {
        while (m_i < m_s.size() && m_s[m_i].isSpace())
            ++m_i;
    }

    // Consumes the word only where it stands whole: "OR" is not taken from "Order". On failure the
    // position has moved past blanks at most, so the caller can try something else there.
    bool keyword(const char *word)
    {
        skipBlanks();
        const QString w = QString::fromLatin1(word);
        if (m_s.mid(m_i, w.size()).compare(w, Qt::CaseInsensitive) != 0)
            return false;
        const qsizetype end = m_i + w.size();
        if (end < m_s.size() && (m_s[end].isLetterOrNumber() || m_s[end] == u'_'))
            return false;
        m_i = end;
        return true;
    }

    // Each operand is a whole AND chain, which is what makes AND bind tighter: a=1 OR b=2 AND c=3
    // becomes a=1 OR (b=2 AND c=3).
    std::shared_ptr<FilterExpr> parseOr()
    {
        auto left = parseAnd();
        while (keyword("OR"))
            left = std::make_shared<Logical>(false, left, parseAnd());
        return left;
    }

    std::shared_ptr<FilterExpr> parseAnd()
    {
        auto left = parsePrimary();
        while (keyword("AND"))
            left = std::make_shared<Logical>(true, left, parsePrimary());
        return left;
    }

    std::shared_ptr<FilterExpr> parsePrimary()
    {
        skipBlanks();
        if (m_i < m_s.size() && m_s[m_i] == u'(') {
            ++m_i;
            auto e = parseOr();
            skipBlanks();
            if (m_i >= m_s.size() || m_s[m_i] != u')')
                fail();
            ++m_i;
            return e;
        }
        Field *field = parseField();
        const Op op = parseOp();
        QVariant literal = parseLiteral();
        return std::make_shared<Compare>(field, op, literal);
    }

    Field *parseField()
    {
        skipBlanks();
        QString name;
        // Brackets let a name hold blanks and punctuation other than "]"; a bare name ends at the
        // first character that is no letter, digit, "_" or ".".
        if (m_i < m_s.size() && m_s[m_i] == u'[') {
            const qsizetype end = m_s.indexOf(u']', m_i + 1);
            if (end < 0)
                fail();
            name = m_s.mid(m_i + 1, end - m_i - 1);
            m_i = end + 1;
        } else {
            const qsizetype start = m_i;
            while (m_i < m_s.size() && (m_s[m_i].isLetterOrNumber() || m_s[m_i] == u'_' || m_s[m_i] == u'.'))
                ++m_i;
            name = m_s.mid(start, m_i - start);
        }
        if (name.isEmpty())
            fail();
        Field *f = m_find(name);
        if (!f)
            fail();
        return f;
    }

    Op parseOp()
    {
        skipBlanks();
        if (keyword("LIKE"))
            return Op::Like;
        // Two-character operators are tried first; otherwise "<=" would be read as "<" and leave
        // "=" to the literal.
        const QString two = m_s.mid(m_i, 2);
        if (two == u"<>") { m_i += 2; return Op::Ne; }
        if (two == u"<=") { m_i += 2; return Op::Le; }
        if (two == u">=") { m_i += 2; return Op::Ge; }
        if (m_i < m_s.size()) {
            const QChar c = m_s[m_i];
            if (c == u'=') { ++m_i; return Op::Eq; }
            if (c == u'<') { ++m_i; return Op::Lt; }
            if (c == u'>') { ++m_i; return Op::Gt; }
        }
        fail();
    }

    QVariant parseLiteral()
    {
        skipBlanks();
        if (m_i >= m_s.size())
            fail();
        const QChar c = m_s[m_i];
        if (c == u'\'' || c == u'#') {
            const QChar quote = c;
            QString value;
            ++m_i;
            for (;;) {
                if (m_i >= m_s.size())
                    fail();
                if (m_s[m_i] == quote) {
                    // 'O''Brien' yields O'Brien. Between # signs nothing is doubled: the next #
                    // ends the date.
                    if (quote == u'\'' && m_i + 1 < m_s.size() && m_s[m_i + 1] == u'\'') {
                        value += u'\'';
                        m_i += 2;
                        continue;
                    }
                    ++m_i;
                    break;
                }
                value += m_s[m_i++];
            }
            // The stored form is tried first, then month/day/year: #3/7/2024# is 7 March. Text
            // that fits neither is an error.
            if (quote == u'#') {
                QVariant date = parseStoredDate(value);
                if (!date.isValid())
                    date = dateValue(QDate::fromString(value, u"M/d/yyyy"_s));
                if (!date.isValid())
                    fail();
                return date;
            }
            return value;
        }
        if (keyword("NULL"))
            return QVariant();
        const qsizetype start = m_i;
        while (m_i < m_s.size() && (m_s[m_i].isDigit() || m_s[m_i] == u'.' || m_s[m_i] == u'-' || m_s[m_i] == u'+'
                                    || m_s[m_i] == u'e' || m_s[m_i] == u'E'))
            ++m_i;
        bool ok = false;
        const double d = m_s.mid(start, m_i - start).toDouble(&ok);
        if (!ok)
            fail();
        return d;
    }

    // References, not copies: a parser must not outlive the arguments it was made with, which
    // holds for the temporary in FilterExpr::parse().
    const QString &m_s;
    const std::function<Field *(const QString &)> &m_find;
    qsizetype m_i = 0;
};

} // namespace

std::shared_ptr<FilterExpr> FilterExpr::parse(const QString &text,
                                              const std::function<Field *(const QString &)> &findField)
{
    return Parser(text, findField).parse();
}

} // namespace db
