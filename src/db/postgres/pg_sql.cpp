/*
 * Turns a statement written with "?" parameters and the file store's LIKE rules into text the
 * PostgreSQL server takes. The statement is cut into tokens that cover the whole source, so that
 * strings, quoted names and comments are never mistaken for parameters or keywords. One pass then
 * numbers the parameters and, at each LIKE or ILIKE, searches both ways for the operands and wraps
 * them in a folding expression. The wrapping is kept beside the tokens and joined to them only at
 * the end, so token indexes and source offsets stay valid all through. A LIKE whose operands
 * cannot be made out raises DbError.
 */
#include "db/postgres/pg_sql.h"

#include "db/errors.h"

#include <vector>

using namespace Qt::StringLiterals;

namespace db::pg {

namespace {

// Space covers blanks and comments alike. Punct is a single character, so "||" and "::" are two
// tokens each, and code that looks for them has to check both.
enum class Kind { Space, String, QuotedName, Word, Number, Param, Punct };

// A stretch of the source, end not included. Each token begins where the one before it ended, so
// writing them all out again gives the source back unchanged.
struct Token {
    Kind kind;
    qsizetype begin;
    qsizetype end;
};

bool isWordStart(QChar c)
{
    return c.isLetter() || c == u'_' || c.unicode() >= 0x80;
}

// "$" may continue a word but not start one: a$1 is one word, while $1 after a blank is a numbered
// parameter.
bool isWordChar(QChar c)
{
    return isWordStart(c) || c.isDigit() || c == u'$';
}

// A character of a dollar quote's tag as the server reads it: ASCII letters,
// digits and "_", and every character outside ASCII (the server looks at
// bytes, so a mark or a symbol in the tag counts as much as a letter).
bool isTagChar(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0x80 || (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_';
}

// Splits a statement into tokens; comments count as blanks.
std::vector<Token> lex(const QString &s)
{
    std::vector<Token> tokens;
    const qsizetype n = s.size();
    qsizetype i = 0;
    auto push = [&](Kind kind, qsizetype begin) { tokens.push_back({kind, begin, i}); };
    while (i < n) {
        const qsizetype begin = i;
        const QChar c = s[i];
        if (c.isSpace()) {
            while (i < n && s[i].isSpace())
                ++i;
            push(Kind::Space, begin);
        } else if (c == u'-' && i + 1 < n && s[i + 1] == u'-') {
            // The newline is left for the next blank token. Both are copied to the output, so the
            // comment still ends where it did.
            while (i < n && s[i] != u'\n')
                ++i;
            push(Kind::Space, begin);
        } else if (c == u'/' && i + 1 < n && s[i + 1] == u'*') {
            int depth = 0;
            while (i < n) {
                if (s[i] == u'/' && i + 1 < n && s[i + 1] == u'*') {
                    ++depth;
                    i += 2;
                } else if (s[i] == u'*' && i + 1 < n && s[i + 1] == u'/') {
                    i += 2;
                    if (--depth == 0)
                        break;
                } else {
                    ++i;
                }
            }
            push(Kind::Space, begin);
        } else if (c == u'\'' || ((c == u'E' || c == u'e') && i + 1 < n && s[i + 1] == u'\''
                                  && (tokens.empty() || tokens.back().end != i || tokens.back().kind != Kind::Word))) {
            // Only the E'...' form reads a backslash as an escape. There E'it\'s' is one string
            // because the backslash takes the quote with it; in a plain string the backslash is an
            // ordinary character and the next quote counts.
            const bool backslashes = c != u'\'';
            i += backslashes ? 2 : 1;
            while (i < n) {
                if (backslashes && s[i] == u'\\') {
                    i += 2;
                } else if (s[i] == u'\'') {
                    ++i;
                    // A doubled quote is a quote inside the string, so 'it''s' stays one token; a
                    // single one ends it.
                    if (i < n && s[i] == u'\'')
                        ++i;
                    else
                        break;
                } else {
                    ++i;
                }
            }
            // A backslash as the very last character moves i one past the end; the token must not
            // reach beyond the text.
            i = std::min(i, n);
            push(Kind::String, begin);
        } else if (c == u'"') {
            ++i;
            while (i < n) {
                if (s[i] == u'"') {
                    ++i;
                    if (i < n && s[i] == u'"')
                        ++i;
                    else
                        break;
                } else {
                    ++i;
                }
            }
            push(Kind::QuotedName, begin);
        } else if (c == u'$' && (tokens.empty() || tokens.back().end != i || tokens.back().kind != Kind::Word)) {
            // $tag$ ... $tag$ (a dollar-quoted string) or $n.
            qsizetype j = i + 1;
            while (j < n && isTagChar(s[j]))
                ++j;
            // A tag cannot begin with a digit, which tells $1 from $tag$. An empty tag is allowed:
            // $$ opens a string too.
            const bool digits = j > i + 1 && s[i + 1].unicode() >= u'0' && s[i + 1].unicode() <= u'9';
            if (!digits && j < n && s[j] == u'$') {
                // The tag is taken with both its dollar signs, and only the same text closes the
                // string. Whatever lies between, a "?" or a LIKE included, is copied as it is.
                // Without a closing tag the string takes the rest of the text.
                const QString tag = s.mid(i, j - i + 1);
                const qsizetype close = s.indexOf(tag, j + 1);
                i = close < 0 ? n : close + tag.size();
                push(Kind::String, begin);
            } else {
                i = std::max(j, i + 1);
                // A parameter already written as $n passes through unchanged, is not counted, and
                // can be an operand of LIKE like any number.
                push(Kind::Number, begin);
            }
        } else if (isWordStart(c)) {
            while (i < n && isWordChar(s[i]))
                ++i;
            push(Kind::Word, begin);
        } else if (c.isDigit() || (c == u'.' && i + 1 < n && s[i + 1].isDigit())) {
            // A sign belongs to the number only right after an e, as in 1e-5; 1-5 gives three
            // tokens. The first character is a digit or a point and meets an earlier test, so s[i
            // - 1] is never read before the token's start.
            while (i < n && (s[i].isLetterOrNumber() || s[i] == u'.'
                             || ((s[i] == u'+' || s[i] == u'-') && (s[i - 1] == u'e' || s[i - 1] == u'E'))))
                ++i;
            push(Kind::Number, begin);
        } else if (c == u'?') {
            ++i;
            push(Kind::Param, begin);
        } else {
            ++i;
            push(Kind::Punct, begin);
        }
    }
    return tokens;
}

// Folds text the way the file store's LIKE does (simple case folding, ё read
// as е): the server's lower() under the ICU root collation, whatever the
// database's locale, plus the letters whose folded form is not their lower
// case form, and ё.
// The server's schema (schema_pg.sql) indexes the folded surname by exactly
// this expression, so the surname search can use that index.
const QString kFoldOpen = u"translate(lower(CAST(("_s;
// translate() pairs the two lists by position and deletes a character that has no partner, so both
// must keep the same length and order. The cast to text also gives a bare parameter a type, and
// the inner parentheses keep an operand such as a || b whole.
const QString kFoldClose = u") AS text) COLLATE \"und-x-icu\"), "
                                          u"'\u03C2\u00B5\u017F\u03D0\u03D1\u03D5\u03D6\u03F0\u03F1\u03F5\u1E9B\u0345\u0451', "
                                          u"'\u03C3\u03BC\u0073\u03B2\u03B8\u03C6\u03C0\u03BA\u03C1\u03B5\u1E61\u03B9\u0435')"_s;

// Rewrites one statement. m_text, m_prefix and m_suffix run parallel to m_tokens: a token's text
// may be replaced and its surroundings added to, but tokens are never inserted, removed or moved.
class Translator {
public:
    explicit Translator(const QString &sql) : m_sql(sql), m_tokens(lex(sql)) {}

    ServerSql run()
    {
        const int n = int(m_tokens.size());
        m_prefix.assign(size_t(n), QString());
        m_suffix.assign(size_t(n), QString());
        m_text.resize(size_t(n));
        // Filled for every token before the next loop, because isWord() compares m_text and the
        // search for operands looks ahead as well as back.
        for (int i = 0; i < n; ++i)
            m_text[size_t(i)] = m_sql.mid(m_tokens[size_t(i)].begin, m_tokens[size_t(i)].end - m_tokens[size_t(i)].begin);

        ServerSql out;
        for (int i = 0; i < n; ++i) {
            // Numbers follow the order of the question marks, and operands are never moved, so
            // values bound in source order still fit: "a = ? AND b LIKE ?" gets $1 and $2. A "?"
            // further right may still be unnumbered when foldLike() passes it; that does no harm,
            // since terms go by the token's kind.
            if (m_tokens[size_t(i)].kind == Kind::Param)
                m_text[size_t(i)] = u"$%1"_s.arg(++out.parameterCount);
            else if (isWord(i, "LIKE") || isWord(i, "ILIKE"))
                foldLike(i);
        }
        // The table is noted only when the statement itself starts with INSERT INTO and has no
        // RETURNING word anywhere. The name is copied from the source with its schema and quotes,
        // as in public."Person".
        const int first = next(-1);
        if (first >= 0 && isWord(first, "INSERT") && !hasWord("RETURNING")) {
            const int into = next(first);
            if (into >= 0 && isWord(into, "INTO")) {
                const int begin = next(into);
                const int end = begin >= 0 ? qualifiedName(begin) : -1;
                if (end >= 0)
                    out.insertTable = m_sql.mid(m_tokens[size_t(begin)].begin,
                                                m_tokens[size_t(end)].end - m_tokens[size_t(begin)].begin);
            }
        }
        QString text;
        text.reserve(m_sql.size() + 16);
        // A suffix sits directly behind its token, ahead of any blank or comment that follows, so
        // a "--" comment after an operand cannot swallow it.
        for (int i = 0; i < n; ++i)
            text += m_prefix[size_t(i)] + m_text[size_t(i)] + m_suffix[size_t(i)];
        out.text = text.toUtf8();
        return out;
    }

private:
    Kind kind(int i) const { return m_tokens[size_t(i)].kind; }
    bool isPunct(int i, char16_t c) const
    {
        return i >= 0 && kind(i) == Kind::Punct && m_sql[m_tokens[size_t(i)].begin] == c;
    }
    // Only unquoted words match, in any letter case: "like" in double quotes is a name and 'LIKE'
    // a string.
    bool isWord(int i, const char *word) const
    {
        return i >= 0 && kind(i) == Kind::Word
            && m_text[size_t(i)].compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }
    bool isName(int i) const { return i >= 0 && (kind(i) == Kind::Word || kind(i) == Kind::QuotedName); }
    bool hasWord(const char *word) const
    {
        for (int i = 0; i < int(m_tokens.size()); ++i)
            if (isWord(i, word))
                return true;
        return false;
    }
    // The next token that is not blank, or -1. Given -1 it starts over and returns the first
    // token: run() uses this to begin, and other callers must test the earlier index before they
    // trust a result built on it.
    int next(int i) const
    {
        for (++i; i < int(m_tokens.size()); ++i)
            if (kind(i) != Kind::Space)
                return i;
        return -1;
    }
    // Unlike next(), this stays at -1 when given -1, so chains of it need no check in between.
    int previous(int i) const
    {
        for (--i; i >= 0; --i)
            if (kind(i) != Kind::Space)
                return i;
        return -1;
    }
    // Must be called on the "(" itself, which brings the depth to 1; the token that brings it back
    // to 0 is the match. For (a + (b)) that is the second ")". Returns -1 if the parentheses do
    // not balance.
    int closing(int open) const
    {
        int depth = 0;
        for (int i = open; i < int(m_tokens.size()); ++i) {
            if (isPunct(i, u'('))
                ++depth;
            else if (isPunct(i, u')') && --depth == 0)
                return i;
        }
        return -1;
    }
    int opening(int close) const
    {
        int depth = 0;
        for (int i = close; i >= 0; --i) {
            if (isPunct(i, u')'))
                ++depth;
            else if (isPunct(i, u'(') && --depth == 0)
                return i;
        }
        return -1;
    }
    // The END of the CASE at begin, CASEs inside counted; -1 if none.
    int caseEnd(int begin) const
    {
        int depth = 0;
        for (int i = begin; i < int(m_tokens.size()); ++i) {
            if (isWord(i, "CASE"))
                ++depth;
            else if (isWord(i, "END") && --depth == 0)
                return i;
        }
        return -1;
    }
    // The CASE that the END at end closes; -1 if none.
    int caseBegin(int end) const
    {
        int depth = 0;
        for (int i = end; i >= 0; --i) {
            if (isWord(i, "END"))
                ++depth;
            else if (isWord(i, "CASE") && --depth == 0)
                return i;
        }
        return -1;
    }
    // The "]" that closes the "[" at open; -1 if none.
    int closingBracket(int open) const
    {
        int depth = 0;
        for (int i = open; i < int(m_tokens.size()); ++i) {
            if (isPunct(i, u'['))
                ++depth;
            else if (isPunct(i, u']') && --depth == 0)
                return i;
        }
        return -1;
    }
    // name(.name)* starting at begin; returns its last token.
    int qualifiedName(int begin) const
    {
        if (!isName(begin))
            return -1;
        int end = begin;
        for (;;) {
            const int dot = next(end);
            const int name = next(dot);
            // The dot is tested first: at the end of the text it is -1, and name is then the
            // statement's first token.
            if (!isPunct(dot, u'.') || !isName(name))
                return end;
            end = name;
        }
    }
    // The last token of the term that starts at begin, or -1.
    int termForward(int begin) const
    {
        if (begin < 0)
            return -1;
        // CASE is looked for before the keywords, being one of them, and keywords before names,
        // since both are words. Anything else that cannot start a term, such as a comma or a sign,
        // gives -1, and the LIKE is refused.
        int end;
        if (isPunct(begin, u'(')) {
            end = closing(begin);
        } else if (isWord(begin, "CASE")) {
            end = caseEnd(begin);
        } else if (isKeyword(begin)) {
            return -1;
        } else if (isName(begin)) {
            end = qualifiedName(begin);
            // An unquoted name followed by "(" is a call and reaches to its closing parenthesis:
            // lower(p.name) is one term.
            const int open = next(end);
            if (kind(end) == Kind::Word && isPunct(open, u'('))
                end = closing(open);
        } else if (kind(begin) == Kind::Param || kind(begin) == Kind::String || kind(begin) == Kind::Number) {
            end = begin;
        } else {
            return -1;
        }
        // A cast: term::type
        while (end >= 0 && isPunct(next(end), u':') && isPunct(next(next(end)), u':') && isName(next(next(next(end)))))
            end = next(next(next(end)));
        return end;
    }
    // The first token of the term that ends at end, or -1.
    int termBackward(int end) const
    {
        if (end < 0)
            return -1;
        // Casts are stepped over first, three tokens at a time: from "text" in p.name::text over
        // both colons to "name". Only the search for the beginning moves; the caller's own end
        // still includes the cast, so it ends up inside the folding.
        int begin;
        while (isName(end) && isPunct(previous(end), u':') && isPunct(previous(previous(end)), u':'))
            end = previous(previous(previous(end)));
        if (end < 0)
            return -1;
        if (isWord(end, "END")) {
            begin = caseBegin(end);
        } else if (isKeyword(end)) {
            return -1;
        } else if (isPunct(end, u')')) {
            begin = opening(end);
            const int callee = previous(begin);
            // A word before "(" is a function's name unless it is a keyword: lower(a) begins at
            // "lower", but in "WHERE (a) LIKE ?" the term begins at the parenthesis. Without the
            // keyword test the folding would swallow WHERE.
            if (begin >= 0 && callee >= 0 && kind(callee) == Kind::Word && !isKeyword(callee)) {
                begin = callee;
                while (isPunct(previous(begin), u'.') && isName(previous(previous(begin))))
                    begin = previous(previous(begin));
            }
        } else if (isName(end)) {
            begin = end;
            while (isPunct(previous(begin), u'.') && isName(previous(previous(begin))))
                begin = previous(previous(begin));
        } else if (kind(end) == Kind::Param || kind(end) == Kind::String || kind(end) == Kind::Number) {
            begin = end;
        } else {
            return -1;
        }
        return begin;
    }
    // An operator that binds tighter than LIKE (||, arithmetic, others; not
    // a comparison): operands of LIKE extend across them.
    bool isOperatorChar(int i) const
    {
        if (i < 0 || kind(i) != Kind::Punct)
            return false;
        const char16_t c = m_sql[m_tokens[size_t(i)].begin].unicode();
        return c == u'|' || c == u'+' || c == u'-' || c == u'*' || c == u'/' || c == u'%' || c == u'^' || c == u'&'
            || c == u'#' || c == u'~' || c == u'@';
    }
    // The last token of LIKE's operand that starts at begin: terms joined
    // by such operators.
    int operandForward(int begin) const
    {
        // For '%' || ? || '%' the end moves from the first string to the parameter and then to the
        // last string, so the whole pattern is folded as one. An operator with no term after it
        // gives -1.
        int end = termForward(begin);
        while (end >= 0 && isOperatorChar(next(end))) {
            int op = next(end);
            // Operator characters that touch are one operator: both bars of "||" are passed before
            // the next term is looked for.
            while (isOperatorChar(next(op)) && m_tokens[size_t(next(op))].begin == m_tokens[size_t(op)].end)
                op = next(op);
            const int more = termForward(next(op));
            if (more < 0)
                return -1;
            end = more;
        }
        return end;
    }
    // The mirror of operandForward(): the first token of the operand that ends at end. In "WHERE
    // p.surname || ' ' || p.name LIKE ?" it goes from "name" to its "p", to the string, to the
    // first "p", and stops there because WHERE is no operator.
    int operandBackward(int end) const
    {
        int begin = termBackward(end);
        while (begin >= 0 && isOperatorChar(previous(begin))) {
            int op = previous(begin);
            while (isOperatorChar(previous(op)) && m_tokens[size_t(previous(op))].end == m_tokens[size_t(op)].begin)
                op = previous(op);
            const int more = termBackward(previous(op));
            if (more < 0)
                return -1;
            begin = more;
        }
        return begin;
    }
    bool isKeyword(int i) const
    {
        // Words that cannot be an operand or a function's name, and so bound the search. A word
        // not listed here is read as a name. END, CASE and ARRAY are here too, so code that wants
        // them has to test for them before calling this.
        static const char *const words[] = {"WHERE", "AND", "OR", "NOT", "ON", "SELECT", "HAVING", "WHEN",
                                            "THEN", "ELSE", "CASE", "END", "IN", "IS", "AS", "BY", "SET",
                                            "RETURNING", "VALUES", "LIKE", "ILIKE", "ESCAPE", "ANY", "ALL",
                                            "SOME", "FROM", "ARRAY", "SIMILAR"};
        for (const char *w : words)
            if (isWord(i, w))
                return true;
        return false;
    }
    // Wraps tokens begin to end. Prepending the prefix and appending the suffix puts a later
    // wrapping outside an earlier one, which keeps the parentheses paired when a LIKE stands
    // inside another's operand, as in a CASE.
    void fold(int begin, int end)
    {
        m_prefix[size_t(begin)].prepend(kFoldOpen);
        m_suffix[size_t(end)].append(kFoldClose);
    }
    // Neither side of a LIKE may be left as the server would read it: its
    // comparison would then follow the database's locale and not the file
    // store's rules.
    [[noreturn]] void refuse(int like, const char *why) const
    {
        // The message quotes the source and not the half-translated text: up to 40 characters
        // before the LIKE and the rest of 80 from there on.
        const qsizetype from = m_tokens[size_t(like)].begin;
        throw DbError(u"Сравнение LIKE не переводится для сервера PostgreSQL (%1): …%2"_s
                          .arg(QString::fromUtf8(why), m_sql.mid(std::max<qsizetype>(0, from - 40), 80)));
    }
    // "LIKE ANY (ARRAY[a, b])" (ALL, SOME): each element folded; the server
    // takes no ESCAPE there, so a backslash in a pattern is doubled to stay
    // an ordinary character, as in the file store. Returns the last token.
    int foldArrayElements(int like, int quantifier)
    {
        // Any of these may be -1 at the end of the text, which makes the ones after it
        // meaningless; the test below goes from left to right and stops at the first that fails.
        const int open = next(quantifier);
        const int array = next(open);
        const int bracket = next(array);
        if (!isPunct(open, u'(') || !isWord(array, "ARRAY") || !isPunct(bracket, u'['))
            refuse(like, "ANY, ALL и SOME переводятся только со списком ARRAY[…]");
        const int close = closingBracket(bracket);
        // The list has to be all that the parentheses hold: anything between "]" and ")", a cast
        // of the array for instance, is refused.
        const int end = close >= 0 ? next(close) : -1;
        if (!isPunct(end, u')'))
            refuse(like, "список ARRAY[…] не закрыт");
        int begin = next(bracket);
        while (begin >= 0 && begin < close) {
            const int last = operandForward(begin);
            const int after = next(last);
            // An element must be followed by a comma or by the list's own bracket. If something
            // else comes, the operand was not understood to its end, and folding part of it would
            // change its meaning.
            if (last < 0 || !(after == close || isPunct(after, u',')))
                refuse(like, "элемент списка ARRAY[…] непонятен");
            // Gives replace(folded element, '\', '\\'). A pattern a\% reaches the server as a\\%:
            // an "a", a backslash, then anything.
            m_prefix[size_t(begin)].prepend(u"replace("_s + kFoldOpen);
            m_suffix[size_t(last)].append(kFoldClose + uR"(, '\', '\\'))"_s);
            begin = after == close ? close : next(after);
        }
        return end;
    }
    // Folds both sides of the LIKE at this index and writes the operator as plain LIKE, since
    // ILIKE has nothing left to do once both sides are folded. Each operand is found before it is
    // wrapped, and a refusal throws, so a half-folded statement never gets out of run().
    void foldLike(int like)
    {
        // In "a NOT LIKE b" the left operand ends before NOT, which stays in place between the two
        // folded sides.
        int leftEnd = previous(like);
        if (isWord(leftEnd, "NOT"))
            leftEnd = previous(leftEnd);
        const int leftBegin = operandBackward(leftEnd);
        if (leftBegin < 0)
            refuse(like, "левая часть непонятна");
        const int rightBegin = next(like);
        if (isWord(rightBegin, "ANY") || isWord(rightBegin, "ALL") || isWord(rightBegin, "SOME")) {
            const int end = foldArrayElements(like, rightBegin);
            if (isWord(next(end), "ESCAPE"))
                refuse(like, "ESCAPE вместе с ANY, ALL или SOME");
            fold(leftBegin, leftEnd);
            m_text[size_t(like)] = u"LIKE"_s;
            return;
        }
        const int rightEnd = operandForward(rightBegin);
        if (rightEnd < 0)
            refuse(like, "правая часть непонятна");
        // The escape character is folded along with the pattern: with ESCAPE 'X' the pattern's X
        // becomes x, and the two must still be the same character.
        int escapeBegin = -1, escapeEnd = -1;
        if (isWord(next(rightEnd), "ESCAPE")) {
            escapeBegin = next(next(rightEnd));
            escapeEnd = termForward(escapeBegin);
            if (escapeEnd < 0)
                refuse(like, "знак ESCAPE непонятен");
        }
        fold(leftBegin, leftEnd);
        fold(rightBegin, rightEnd);
        m_text[size_t(like)] = u"LIKE"_s;
        // Without an ESCAPE of its own, the server would take a backslash in the pattern as the
        // escape character. An empty ESCAPE turns that off, and the backslash is compared like any
        // other character.
        if (escapeBegin >= 0)
            fold(escapeBegin, escapeEnd);
        else
            m_suffix[size_t(rightEnd)].append(u" ESCAPE ''"_s);
    }

    // A reference, not a copy: the statement must outlive the translator, and token offsets count
    // into it.
    const QString &m_sql;
    std::vector<Token> m_tokens;
    std::vector<QString> m_text, m_prefix, m_suffix;
};

} // namespace

// Each call works on a translator of its own that lasts only for this expression, so nothing
// carries over between statements. Throws DbError for a LIKE that cannot be translated.
ServerSql translateSql(const QString &sql)
{
    return Translator(sql).run();
}

// Appends a RETURNING clause for the given column. Closing semicolons and blanks are cut off
// first, in whatever mix they come, because a clause after ";" would start a new statement:
// "VALUES ($1); " becomes "VALUES ($1)" before the clause is added. The statement must not have a
// RETURNING already; run() names an insert table only for those that have none.
QByteArray withReturning(const QByteArray &insertSql, const QString &column)
{
    QByteArray text = insertSql;
    while (!text.isEmpty() && (text.endsWith(';') || text.endsWith(' ') || text.endsWith('\n') || text.endsWith('\t')
                               || text.endsWith('\r')))
        text.chop(1);
    return text + " RETURNING " + quoteIdentifier(column).toUtf8();
}


} // namespace db::pg
