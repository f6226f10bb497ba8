#pragma once

#include <QString>

namespace reports {

// The graduate's short name as both workbooks write it: the surname, a
// blank, the first letter of the first name and a full stop, a blank, the
// first letter of the patronymic and a full stop ("Петров И. С."). An empty
// first name or patronymic (blanks only count as empty) leaves out its
// initial with its full stop and blank: "Петров И." without a patronymic,
// "Петров" with neither. The surname is written as stored.
QString graduateShortName(const QString &surname, const QString &firstName, const QString &patronymic);

} // namespace reports
