/*
 * Describes the tables of a graduates database as data: columns with their kinds and text lengths,
 * keys, required and unique columns, and the owner of each detail table. graduatePlan builds the
 * list through small helpers, where detail builds on keyed and keyed puts the automatic key in
 * front. Tables are pushed so that those referred to come first: cities before practice places,
 * graduates before their details. The lookups compare names exactly, so the unusual spellings are
 * part of the plan.
 */
#include "data/import_plan.h"

namespace accessdb {

// The phrases carry their article, so they fit straight into a sentence. A value outside the
// enumeration falls through to a null string; without a default label, a compiler can warn when a
// new kind has no case.
QString kindName(ValueKind kind)
{
    switch (kind) {
    case ValueKind::Integer: return QStringLiteral("an integer");
    case ValueKind::Real: return QStringLiteral("a number");
    case ValueKind::Text: return QStringLiteral("text");
    case ValueKind::DateTime: return QStringLiteral("a date");
    case ValueKind::Flag: return QStringLiteral("a yes/no flag");
    }
    return QString();
}

// Returns the zero-based position of the first exact match, or -1. In a table made by keyed, "Код"
// gives 0 and the first column passed in gives 1.
int PlanTable::columnIndex(const QString &column) const
{
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == column)
            return int(i);
    }
    return -1;
}

// The pointer refers into this plan's own list, so it must not outlive the plan or a change to its
// tables. An unknown name gives nullptr, and case counts: "технология" is found, "Технология" is
// not.
const PlanTable *Plan::table(const QString &name) const
{
    for (const PlanTable &t : tables) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

namespace {

const QString kKey = QStringLiteral("Код");
const QString kGraduates = QStringLiteral("Выпускник");

// The last field is the maximum text length; columns of other kinds carry 0 there.
PlanColumn integer(const QString &name) { return {name, ValueKind::Integer, 0}; }
PlanColumn text(const QString &name, int maxLength = 255) { return {name, ValueKind::Text, maxLength}; }

// A table of its own automatic key "Код" and the given columns.
PlanTable keyed(const QString &name, std::vector<PlanColumn> columns)
{
    PlanTable table;
    table.name = name;
    table.columns.push_back(integer(kKey));
    for (PlanColumn &column : columns)
        table.columns.push_back(std::move(column));
    table.keyColumn = kKey;
    table.autoKey = true;
    return table;
}

// A graduate's detail table: its own key, the graduate field, more columns.
PlanTable detail(const QString &name, const QString &graduateColumn, std::vector<PlanColumn> columns)
{
    // The graduate field goes in front before keyed adds its own key, so "Владениеязыком" ends up
    // as "Код", "Выпскник", "Язык".
    columns.insert(columns.begin(), integer(graduateColumn));
    PlanTable table = keyed(name, std::move(columns));
    table.notNullColumns = {graduateColumn};
    table.ownerColumn = graduateColumn;
    table.ownerTable = kGraduates;
    return table;
}

} // namespace

Plan graduatePlan()
{
    Plan plan;
    // Specialties: the code is typed by the user, not numbered by the store.
    PlanTable specialties;
    specialties.name = QStringLiteral("Специальность");
    specialties.columns = {integer(kKey), text(QStringLiteral("Наименование"))};
    // This table bypasses keyed and gets no keyColumn, so the two rules on "Код" have to be listed
    // explicitly.
    specialties.notNullColumns = {kKey};
    specialties.uniqueColumns = {kKey};
    plan.tables.push_back(specialties);

    const QString name = QStringLiteral("Наименование");
    const QString city = QStringLiteral("Город");
    plan.tables.push_back(keyed(city, {text(name)}));
    plan.tables.push_back(keyed(QStringLiteral("Местопрактики"),
                                {text(QStringLiteral("Наименованиепр")), integer(city), text(QStringLiteral("Адрес"))}));
    plan.tables.push_back(keyed(QStringLiteral("Учебноезаведение"), {text(name)}));
    plan.tables.push_back(keyed(QStringLiteral("Олимпиада"),
                                {text(name), integer(city), {QStringLiteral("Внутриколеджа"), ValueKind::Flag, 0},
                                 integer(QStringLiteral("Учебноезаведение"))}));
    plan.tables.push_back(keyed(QStringLiteral("Сертификат"), {text(name)}));
    // The column is spelled "Наимеование" here, unlike in the other tables, so the shared name
    // constant cannot be used.
    plan.tables.push_back(keyed(QStringLiteral("технология"), {text(QStringLiteral("Наимеование"))}));
    plan.tables.push_back(keyed(QStringLiteral("Язык"), {text(name)}));
    // Names of practice results: fixed keys (the marks), which the new store
    // already holds.
    PlanTable results = keyed(QStringLiteral("Рез"), {text(name)});
    // keyed has just switched automatic numbering on; it must go off again because these keys
    // carry meaning.
    results.autoKey = false;
    results.replacesStoreRows = true;
    plan.tables.push_back(results);
    plan.tables.push_back(keyed(QStringLiteral("Предприятие"), {text(name)}));

    plan.tables.push_back(keyed(kGraduates, {text(QStringLiteral("Фамилия"), 50), text(QStringLiteral("Имя"), 50),
                                             text(QStringLiteral("Отчество"), 50), integer(QStringLiteral("Специальность")),
                                             {QStringLiteral("Среднийбалл"), ValueKind::Real, 0},
                                             {QStringLiteral("Годвыпуска"), ValueKind::DateTime, 0}}));
    // Only this detail table spells its graduate column "Выпскник"; the others can pass kGraduates
    // as the column name too.
    plan.tables.push_back(detail(QStringLiteral("Владениеязыком"), QStringLiteral("Выпскник"),
                                 {integer(QStringLiteral("Язык"))}));
    plan.tables.push_back(detail(QStringLiteral("Налсертификат"), kGraduates,
                                 {integer(QStringLiteral("Наличиесертификата"))}));
    plan.tables.push_back(detail(QStringLiteral("Офисныетехнлогии"), kGraduates,
                                 {integer(QStringLiteral("Технология"))}));
    plan.tables.push_back(detail(QStringLiteral("Резульатапрактики"), kGraduates,
                                 {integer(QStringLiteral("Место")), integer(QStringLiteral("Прошел"))}));
    plan.tables.push_back(detail(QStringLiteral("Участиеволимп"), kGraduates,
                                 {integer(QStringLiteral("Олимпиада")), text(QStringLiteral("Результат"), 50)}));
    return plan;
}

} // namespace accessdb
