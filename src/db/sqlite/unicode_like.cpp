#include "db/sqlite/unicode_like.h"

#include <sqlite3.h>

#include <QString>

namespace db::sqlite {

namespace {

// SQLite's own limit on the length of a LIKE pattern.
constexpr qsizetype kMaxLikePattern = 50000;

// LIKE with % and _ (and an optional escape character) comparing case
// folded text, so "ив%" matches "Иванов". Walks the text once, going back
// only to the last % seen: time is bounded by pattern × text length.
bool likeMatch(const QString &pattern, const QString &text, QChar escape, bool hasEscape)
{
    qsizetype p = 0, t = 0;
    qsizetype starP = -1, starT = -1;
    const qsizetype m = pattern.size(), n = text.size();
    while (t < n) {
        if (p < m) {
            const QChar c = pattern[p];
            if (hasEscape && c == escape) {
                if (p + 1 >= m)
                    return false;
                if (pattern[p + 1] == text[t]) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (c == u'%') {
                starP = p++;
                starT = t;
                continue;
            } else if (c == u'_' || c == text[t]) {
                ++p;
                ++t;
                continue;
            }
        }
        if (starP < 0)
            return false;
        p = starP + 1;
        t = ++starT;
    }
    while (p < m && pattern[p] == u'%')
        ++p;
    return p == m;
}

// Case folded, with ё read as е (Russian writers often type е for ё):
// "ел%" matches "Ёлкин" and "ёл%" matches "Елкин". The server's LIKE folds
// the same way (db/postgres/pg_sql.cpp).
QString folded(const QString &text)
{
    return text.toCaseFolded().replace(QChar(0x0451), QChar(0x0435));
}

void sqlLike(sqlite3_context *ctx, int argc, sqlite3_value **argv)
{
    // like(pattern, text [, escape])
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto text = [](sqlite3_value *v) {
        return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_value_text(v)),
                                 sqlite3_value_bytes(v));
    };
    const QString pattern = folded(text(argv[0]));
    if (pattern.size() > kMaxLikePattern) {
        sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
        return;
    }
    const QString subject = folded(text(argv[1]));
    QChar escape;
    bool hasEscape = false;
    if (argc == 3 && sqlite3_value_type(argv[2]) != SQLITE_NULL) {
        const QString e = text(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        escape = folded(e)[0];
        hasEscape = true;
    }
    sqlite3_result_int(ctx, likeMatch(pattern, subject, escape, hasEscape) ? 1 : 0);
}

} // namespace

bool registerUnicodeLike(sqlite3 *handle)
{
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function_v2(handle, "like", 2, flags, nullptr, sqlLike, nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_create_function_v2(handle, "like", 3, flags, nullptr, sqlLike, nullptr, nullptr, nullptr) == SQLITE_OK;
}

} // namespace db::sqlite
