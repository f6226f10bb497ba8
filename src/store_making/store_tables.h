#pragma once

#include "db/store.h"

#include <QString>
#include <QStringList>

#include <array>

using namespace Qt::StringLiterals;

// The program's tables as the store tools walk them: every table before the
// tables that refer to it. Every table has the column "Код"; in all but
// "Специальность" (whose code is typed in) and "Рез" (the fixed marks) the
// store gives it automatically.
namespace store {

struct StoreTable {
    const char16_t *name;
    bool automaticKey;
};

inline constexpr std::array<StoreTable, 16> kStoreTables = {{
    {u"Город", true},
    {u"Учебноезаведение", true},
    {u"Предприятие", true},
    {u"Специальность", false},
    {u"Местопрактики", true},
    {u"Олимпиада", true},
    {u"Сертификат", true},
    {u"технология", true},
    {u"Язык", true},
    {u"Рез", false},
    {u"Выпускник", true},
    {u"Владениеязыком", true},
    {u"Налсертификат", true},
    {u"Офисныетехнлогии", true},
    {u"Резульатапрактики", true},
    {u"Участиеволимп", true},
}};

// The references the schema keeps: a column of a table that holds the key
// of a row of another table ("Код"), which must be there.
struct StoreReference {
    const char16_t *table;
    const char16_t *column;
    const char16_t *parent;
};

inline constexpr std::array<StoreReference, 5> kStoreReferences = {{
    {u"Владениеязыком", u"Выпскник", u"Выпускник"},
    {u"Налсертификат", u"Выпускник", u"Выпускник"},
    {u"Офисныетехнлогии", u"Выпускник", u"Выпускник"},
    {u"Резульатапрактики", u"Выпускник", u"Выпускник"},
    {u"Участиеволимп", u"Выпускник", u"Выпускник"},
}};

// The key column of every table.
inline constexpr char16_t kKeyColumn[] = u"Код";
// The table the schema itself fills (the marks 2..5).
inline constexpr char16_t kMarksTable[] = u"Рез";

// A table or column name quoted for SQL, as every store quotes it.
inline QString quotedName(const QString &name)
{
    return db::quoteIdentifier(name);
}

} // namespace store
