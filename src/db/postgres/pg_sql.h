#pragma once

#include "db/store.h" // quoteIdentifier

#include <QByteArray>
#include <QString>

namespace db::pg {

// A statement text as the server takes it.
struct ServerSql {
    QByteArray text;        // UTF-8, with $1..$n for the "?" placeholders
    int parameterCount = 0; // number of placeholders
    // An INSERT without a RETURNING clause: the table it writes to, as
    // written (quoted or not, maybe schema-qualified); empty otherwise.
    QString insertTable;
};

// Translates the portable SQL the program writes for the server:
// - "?" placeholders become $1..$n (not inside strings, quoted identifiers
//   or comments);
// - "a LIKE b" (and ILIKE, NOT LIKE) compares case-folded text for every
//   script, whatever the server's locale, with no escape character unless
//   an ESCAPE clause is written, as the file store's LIKE does. An operand
//   is made of terms (names, placeholders, literals, calls, CASE ... END,
//   parenthesised expressions) joined by operators that bind tighter than
//   LIKE (||, +, ...); "LIKE ANY (ARRAY[...])" (ALL, SOME) folds each
//   element. A LIKE whose operands it cannot make out throws DbError: it is
//   never sent to compare by the server's own rules.
ServerSql translateSql(const QString &sql);

// Appends " RETURNING <column>" to an INSERT text.
QByteArray withReturning(const QByteArray &insertSql, const QString &column);

} // namespace db::pg
