/*
 * Describes the tables of the graduates database as data and offers lookups by name over such a
 * description. graduatePlan() builds the list from small helpers: keyed() puts the automatic key
 * in front, and detail() adds the link to a graduate on top of that. Names are compared exactly,
 * so an odd spelling here has to match the file letter for letter.
 */
#include "import/import_plan.h"

using namespace Qt::StringLiterals;

namespace accessdb {

QString kindName(ValueKind kind)
{
    // There is no default branch, so compilers that check switches over enums can point out a kind
    // added later without a name.
    switch (kind) {
    case ValueKind::Integer: return u"целое число"_s;
    case ValueKind::Real: return u"число"_s;
    case ValueKind::Text: return u"текст"_s;
    case ValueKind::DateTime: return u"дата"_s;
    case ValueKind::Flag: return u"флаг да/нет"_s;
    }
    return QString();
}

int PlanTable::columnIndex(const QString &column) const
{
    // Letter case counts: «технология» and «Технология» are different names. The result is the
    // position in plan order, or -1 when the name is absent.
    for (size_t i = 0; i < columns.size(); ++i) {
        if (columns[i].name == column)
            return int(i);
    }
    return -1;
}

// The pointer leads into the tables vector, so it becomes invalid when tables are added to or
// removed from the plan.
const PlanTable *Plan::table(const QString &name) const
{
    for (const PlanTable &t : tables) {
        if (t.name == name)
            return &t;
    }
    return nullptr;
}

namespace {

const QString kKey = u"Код"_s;
const QString kGraduates = u"Выпускник"_s;

PlanColumn integer(const QString &name) { return {name, ValueKind::Integer, 0}; }
// The limit is 255 characters unless the caller gives another, as the graduates' names do with 50.
PlanColumn text(const QString &name, int maxLength = 255) { return {name, ValueKind::Text, maxLength}; }

// A table of its own automatic key "Код" and the given columns.
PlanTable keyed(const QString &name, std::vector<PlanColumn> columns)
{
    // The key comes first, whatever columns follow: keyed(city, {text(name)}) gives «Код»,
    // «Наименование».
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
    // Inserted before keyed() adds the key, so the final order is key, graduate, rest: «Код»,
    // «Выпскник», «Язык» for the languages table.
    columns.insert(columns.begin(), integer(graduateColumn));
    PlanTable table = keyed(name, std::move(columns));
    table.notNullColumns = {graduateColumn};
    // The field's name is a parameter because the detail tables do not all spell it alike, while
    // the owner table is the same for all of them.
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
    // Built by hand because keyed() would turn on autoKey. keyColumn stays empty here, and the
    // key's rules are stated as not null and unique instead.
    specialties.name = u"Специальность"_s;
    specialties.columns = {integer(kKey), text(u"Наименование"_s)};
    specialties.notNullColumns = {kKey};
    specialties.uniqueColumns = {kKey};
    plan.tables.push_back(specialties);

    const QString name = u"Наименование"_s;
    const QString city = u"Город"_s;
    plan.tables.push_back(keyed(city, {text(name)}));
    // The city is a plain integer to the plan: only ownerColumn and ownerTable declare a link that
    // decides whether a row is stored.
    plan.tables.push_back(keyed(u"Местопрактики"_s,
                                {text(u"Наименованиепр"_s), integer(city), text(u"Адрес"_s)}));
    plan.tables.push_back(keyed(u"Учебноезаведение"_s, {text(name)}));
    plan.tables.push_back(keyed(u"Олимпиада"_s,
                                {text(name), integer(city), {u"Внутриколеджа"_s, ValueKind::Flag, 0},
                                 integer(u"Учебноезаведение"_s)}));
    plan.tables.push_back(keyed(u"Сертификат"_s, {text(name)}));
    // Correcting the spelling of this column would make checkColumns() miss it in the file and
    // leave the whole table out.
    plan.tables.push_back(keyed(u"технология"_s, {text(u"Наимеование"_s)}));
    plan.tables.push_back(keyed(u"Язык"_s, {text(name)}));
    // Names of practice results: fixed keys (the marks), which the new store
    // already holds.
    PlanTable results = keyed(u"Рез"_s, {text(name)});
    // Undoes the autoKey that keyed() has set; the key column itself stays.
    results.autoKey = false;
    results.replacesStoreRows = true;
    plan.tables.push_back(results);
    plan.tables.push_back(keyed(u"Предприятие"_s, {text(name)}));

    // Must stand before the detail tables below, since an owner has to be an earlier table of the
    // plan.
    plan.tables.push_back(keyed(kGraduates, {text(u"Фамилия"_s, 50), text(u"Имя"_s, 50),
                                             text(u"Отчество"_s, 50), integer(u"Специальность"_s),
                                             {u"Среднийбалл"_s, ValueKind::Real, 0},
                                             {u"Годвыпуска"_s, ValueKind::DateTime, 0}}));
    plan.tables.push_back(detail(u"Владениеязыком"_s, u"Выпскник"_s,
                                 {integer(u"Язык"_s)}));
    plan.tables.push_back(detail(u"Налсертификат"_s, kGraduates,
                                 {integer(u"Наличиесертификата"_s)}));
    plan.tables.push_back(detail(u"Офисныетехнлогии"_s, kGraduates,
                                 {integer(u"Технология"_s)}));
    plan.tables.push_back(detail(u"Резульатапрактики"_s, kGraduates,
                                 {integer(u"Место"_s), integer(u"Прошел"_s)}));
    plan.tables.push_back(detail(u"Участиеволимп"_s, kGraduates,
                                 {integer(u"Олимпиада"_s), text(u"Результат"_s, 50)}));
    return plan;
}

} // namespace accessdb
