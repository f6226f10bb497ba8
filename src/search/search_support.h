#pragma once

#include <QObject>
#include <QString>
#include <QVariant>

#include <functional>

class QLineEdit;
class QWidget;

// What the search windows share: their fixed query texts (the value always
// travels as the one parameter), the reading of a typed number and the
// character test of the number fields.
namespace search {

// Graduates whose surname matches the parameter by LIKE (typed text + "%").
extern const QString kSurnameSql;
// Graduates whose average grade is at least the parameter.
extern const QString kAverageGradeSql;
// Graduates with each of their practice results of at least the parameter.
extern const QString kPracticeResultSql;
// Graduates with each of their practice results at the place given.
extern const QString kPracticePlaceSql;
// The average grade of the specialty given, in the column Expr1000.
extern const QString kSpecialtyAverageSql;

// Reads a number typed with the point as the decimal separator whatever the
// locale: digits and at most one point, at least one digit ("5", "4.5",
// ".5", "5."); a comma counts as the point ("4,5"). Throws db::DbError with a
// clear message otherwise.
double readNumber(const QString &text);

// The number field's value for a search: "0" is first written into an
// empty field (the user sees it), then its text is read as a number.
double numberFromEdit(QLineEdit *edit);

// The character test of the number fields: a digit, the point, Backspace or
// Enter pass; a comma becomes the point; anything else becomes the null
// character.
void filterNumberKey(QChar &key);

// Feeds the characters typed into an edit to a key-press handler that may
// discard them by setting them to the null character, or replace them by
// another printable character, which the edit then takes instead.
void installKeyPressHandler(QLineEdit *edit, std::function<void(QChar &)> handler);

} // namespace search
