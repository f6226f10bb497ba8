/*
 * Fills an empty store with reproducible test data. fillGenerated() writes the reference tables
 * first and keeps the keys it will need, then the graduates, then five detail tables whose rows
 * draw a graduate from 1..graduates and a reference from the kept keys. One Random runs through
 * the whole fill, so the data depend on the order of the draws as well as on the seed and the
 * counts: a draw added, dropped or moved changes what is drawn after it. Each table is finished
 * before a table that points at it is begun.
 */
#include "store_making/store_generator.h"

#include "store_making/store_inserter.h"
#include "db/store.h"

#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

using namespace Qt::StringLiterals;

// Generated data for benchmarks: reference tables of a realistic size, then
// graduates with plausible names and their details, all from a fixed seed.
// Every row is given its key (1, 2, ... in each table, as a new store would
// give them); the caller continues the counters afterwards.

namespace store {
namespace {

// The rows of one table, sent in batches (see RowInserter). Values are
// numbered from 1 in the order of the columns; run() ends a row.
class Insert {
public:
    // The number of columns fixes the size of the row buffer, and with it the range bind()
    // accepts: 1 to columns.size().
    Insert(db::Store &store, const QString &table, const QStringList &columns)
        : m_rows(store, table, columns), m_row(std::size_t(columns.size()))
    {
    }

    // The index is not checked, so it must lie within the columns given to the constructor.
    // Returning *this lets the calls for one row be chained.
    Insert &bind(int index, const QVariant &value)
    {
        m_row[std::size_t(index - 1)] = value;
        return *this;
    }
    // The buffer is not cleared afterwards: a column that is not bound again repeats the value of
    // the previous row. A column meant to be empty therefore needs an explicit null QVariant, as
    // the specialty of a graduate gets.
    void run()
    {
        for (const QVariant &value : m_row)
            m_rows.add(value);
    }
    // Must follow the last run() of a table, because the rows go out in batches; there is no
    // destructor here that does it instead.
    void finish() { m_rows.finish(); }

private:
    RowInserter m_rows;
    std::vector<QVariant> m_row;
};

// Rows of a table that only has a name, keyed 1..n; returns the keys.
std::vector<qint64> insertNames(db::Store &store, const QString &table, const QString &column, const QStringList &names)
{
    Insert insert(store, table, {u"Код"_s, column});
    std::vector<qint64> keys;
    for (const QString &name : names) {
        // The size is read before the new key is added, so the first name gets 0 + 1 = 1 and the
        // keys follow the order of the names.
        keys.push_back(qint64(keys.size()) + 1);
        insert.bind(1, keys.back()).bind(2, name).run();
    }
    insert.finish();
    return keys;
}

// The reference keys the detail rows pick from.
struct References {
    // These are the specialty codes themselves, such as 230103, not positions 1, 2, ... as in the
    // other lists.
    std::vector<qint64> specialties;
    std::vector<qint64> places;
    std::vector<qint64> olympiads;
    std::vector<qint64> certificates;
    std::vector<qint64> technologies;
    std::vector<qint64> languages;
};

// A small fixed-seed generator (splitmix64), so the data are the same on
// every platform and every run.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    std::uint64_t next()
    {
        // The state is unsigned, so the addition and the multiplications below wrap modulo 2^64 by
        // definition; a signed type would make the overflow undefined.
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 <= result < n (n > 0).
    int below(int n) { return int(next() % std::uint64_t(n)); }
    // below(100) gives 0 to 99, so chance(2) holds for 0 and 1, two values in a hundred. One
    // number is drawn whatever the percentage.
    bool chance(int percent) { return below(100) < percent; }
    // The list must not be empty, since below() divides by its size. The result refers into the
    // list and is valid as long as the element stays there.
    template <typename T>
    const T &pick(const std::vector<T> &items)
    {
        return items[std::size_t(below(int(items.size())))];
    }

private:
    std::uint64_t m_state;
};

const char *const kOlympiadResults[] = {"1 место", "2 место", "3 место", "Диплом участника", "Грамота",
                                        "Участие"};

QVariant olympiadResult(Random &random)
{
    return QString::fromUtf8(kOlympiadResults[random.below(int(std::size(kOlympiadResults)))]);
}

// Practice marks lean to the good end, as they do in life.
int practiceMark(Random &random)
{
    // The repeats are the weights: of ten equally likely entries one is 2, two are 3, three are 4
    // and four are 5, so a 5 comes up in about 40% of the rows.
    static const int marks[] = {2, 3, 3, 4, 4, 4, 5, 5, 5, 5};
    return marks[random.below(int(std::size(marks)))];
}

// ---------------------------------------------------------------------------
// Reference names. The first rows of each reference table are named as in the
// demo data set; numbered ones follow up to the size wanted.

// Codes of specialties are six-digit official codes; the store keeps them as
// integers, so 080110 is 80110.
const std::vector<std::pair<int, std::string>> kKnownSpecialties = {
    {230103, "Автоматизированные системы обработки информации и управления (по отраслям)"},
    {230105, "Программное обеспечение вычислительной техники и автоматизированных систем"},
    {230101, "Вычислительные машины, комплексы, системы и сети"},
    {220301, "Автоматизация технологических процессов и производств (по отраслям)"},
    {80110, "Банковское дело"},
    {80114, "Экономика и бухгалтерский учет (по отраслям)"},
    {100801, "Товароведение и экспертиза качества потребительских товаров"},
};

// The order matters in this list and the ones below: an entry's position becomes its key, and
// entries past the count asked for are left out. Six cities stand here and 30 are wanted, so keys
// 7 to 30 become "Город 7" to "Город 30".
const std::vector<std::string> kKnownCities = {"Тверь", "Москва", "Санкт-Петербург", "Ярославль", "Торжок",
                                              "Конаково"};

const std::vector<std::string> kKnownInstitutions = {
    "Тверской политехнический колледж",
    "Тверской государственный технический университет",
    "Тверской государственный университет",
    "Ярославский государственный университет им. П. Г. Демидова",
    "Московский колледж информатики и вычислительной техники",
};

const std::vector<std::string> kKnownCertificates = {
    "Microsoft Certified Professional", "Microsoft Office Specialist: Excel", "1С:Профессионал",
    "Cisco CCNA", "ECDL (Европейские компьютерные права)", "Сертификат TOEFL",
};

const std::vector<std::string> kKnownTechnologies = {
    "Microsoft Word", "Microsoft Excel", "Microsoft Access", "Microsoft PowerPoint",
    "Microsoft Outlook", "1С:Предприятие 8", "OpenOffice.org",
};

const std::vector<std::string> kKnownLanguages = {"Английский", "Немецкий", "Французский", "Испанский",
                                                 "Итальянский"};

const std::vector<std::string> kKnownEnterprises = {
    "ООО «Тверь-Софт»",
    "ОАО «Верхневолжский машиностроительный завод»",
    "ЗАО «Информсервис»",
    "ОАО «Тверьтелеком»",
    "ООО «Торговый дом „Волга“»",
};

// ---------------------------------------------------------------------------
// Names of graduates.

struct NamePair {
    // Both forms sit in one entry, so a single draw picks the surname or patronymic and the sex of
    // the graduate then selects the form.
    const char *male;
    const char *female;
};

// 40 surnames, 18 first names and 15 patronymics make 10800 full names for each sex, so a store of
// more than 21600 graduates is bound to hold namesakes.
const NamePair kSurnames[] = {
    {"Иванов", "Иванова"},     {"Смирнов", "Смирнова"},     {"Кузнецов", "Кузнецова"},
    {"Попов", "Попова"},       {"Васильев", "Васильева"},   {"Петров", "Петрова"},
    {"Соколов", "Соколова"},   {"Михайлов", "Михайлова"},   {"Новиков", "Новикова"},
    {"Фёдоров", "Фёдорова"},   {"Морозов", "Морозова"},     {"Волков", "Волкова"},
    {"Алексеев", "Алексеева"}, {"Лебедев", "Лебедева"},     {"Семёнов", "Семёнова"},
    {"Егоров", "Егорова"},     {"Павлов", "Павлова"},       {"Козлов", "Козлова"},
    {"Степанов", "Степанова"}, {"Николаев", "Николаева"},   {"Орлов", "Орлова"},
    {"Андреев", "Андреева"},   {"Макаров", "Макарова"},     {"Никитин", "Никитина"},
    {"Захаров", "Захарова"},   {"Зайцев", "Зайцева"},       {"Соловьёв", "Соловьёва"},
    {"Борисов", "Борисова"},   {"Яковлев", "Яковлева"},     {"Григорьев", "Григорьева"},
    {"Романов", "Романова"},   {"Воробьёв", "Воробьёва"},   {"Сергеев", "Сергеева"},
    {"Кузьмин", "Кузьмина"},   {"Фролов", "Фролова"},       {"Белов", "Белова"},
    {"Жуковский", "Жуковская"}, {"Троицкий", "Троицкая"},   {"Громов", "Громова"},
    {"Ильин", "Ильина"},
};

const NamePair kPatronymics[] = {
    {"Александрович", "Александровна"}, {"Сергеевич", "Сергеевна"},   {"Владимирович", "Владимировна"},
    {"Андреевич", "Андреевна"},         {"Алексеевич", "Алексеевна"}, {"Дмитриевич", "Дмитриевна"},
    {"Николаевич", "Николаевна"},       {"Викторович", "Викторовна"}, {"Петрович", "Петровна"},
    {"Михайлович", "Михайловна"},       {"Игоревич", "Игоревна"},     {"Олегович", "Олеговна"},
    {"Юрьевич", "Юрьевна"},             {"Евгеньевич", "Евгеньевна"}, {"Иванович", "Ивановна"},
};

const char *const kMaleNames[] = {"Александр", "Сергей", "Дмитрий", "Андрей", "Алексей", "Максим",
                                  "Иван",      "Артём",  "Никита",  "Михаил", "Евгений", "Павел",
                                  "Роман",     "Денис",  "Илья",    "Кирилл", "Антон",   "Олег"};

const char *const kFemaleNames[] = {"Анна",     "Мария",  "Елена",   "Ольга",    "Наталья", "Екатерина",
                                    "Татьяна",  "Ирина",  "Юлия",    "Светлана", "Дарья",   "Анастасия",
                                    "Ксения",   "Полина", "Виктория", "Алёна",   "Марина",  "Людмила"};

template <typename T, std::size_t N>
const T &pickFrom(Random &random, const T (&items)[N])
{
    return items[std::size_t(random.below(int(N)))];
}

// Names as the store takes them, converted once rather than per row.
struct NameValues {
    QVariant male;
    QVariant female;
};

template <std::size_t N>
std::vector<NameValues> valuesOf(const NamePair (&pairs)[N])
{
    std::vector<NameValues> values;
    for (const NamePair &pair : pairs)
        values.push_back({QString::fromUtf8(pair.male), QString::fromUtf8(pair.female)});
    return values;
}

// The element type of the array selects the overload: plain strings come here, pairs go to the one
// above. The order is kept, so an index means the same name before and after the conversion.
template <std::size_t N>
std::vector<QVariant> valuesOf(const char *const (&names)[N])
{
    std::vector<QVariant> values;
    for (const char *name : names)
        values.push_back(QString::fromUtf8(name));
    return values;
}

// The known names first, then numbered ones up to count.
QStringList namesUpTo(const std::vector<std::string> &known, const char *numbered, int count)
{
    QStringList names;
    // The number is the position in the whole list, not among the numbered names: with five known
    // languages and a count of 8 the rest are "Язык № 6" to "Язык № 8". The number thus equals the
    // key insertNames() gives.
    for (int i = 0; i < count; ++i)
        names.push_back(std::size_t(i) < known.size() ? QString::fromStdString(known[std::size_t(i)])
                                                      : u"%1 %2"_s.arg(QString::fromUtf8(numbered)).arg(i + 1));
    return names;
}

} // namespace

// With graduates above zero, specialtyCount must be at least 1, or pick() would draw from an empty
// list; with detailRows above zero, graduates must be at least 1 for the same reason. detailRows
// may be 0 but not negative, as it becomes a vector size.
void fillGenerated(db::Store &store, int graduates, int detailRows, int specialtyCount)
{
    Random random(0x5EED2009);
    const std::vector<qint64> cities = insertNames(store, u"Город"_s, u"Наименование"_s, namesUpTo(kKnownCities, "Город", 30));
    const std::vector<qint64> institutions = insertNames(store, u"Учебноезаведение"_s, u"Наименование"_s,
                                                         namesUpTo(kKnownInstitutions, "Учебное заведение №", 10));
    // The returned keys are dropped because no row generated below refers to this table.
    insertNames(store, u"Предприятие"_s, u"Наименование"_s, namesUpTo(kKnownEnterprises, "Предприятие №", 10));

    References refs;
    {
        Insert insert(store, u"Специальность"_s, {u"Код"_s, u"Наименование"_s});
        for (int i = 0; i < specialtyCount; ++i) {
            const bool known = std::size_t(i) < kKnownSpecialties.size();
            // The code serves as the key, so it must be unique. Numbered ones start after the
            // seven known: i = 7 gives 150407, which lies between the known 100801 and 220301 and
            // would not meet the latter before i = 69901.
            const int code = known ? kKnownSpecialties[std::size_t(i)].first : 150400 + i;
            const QString name = known ? QString::fromStdString(kKnownSpecialties[std::size_t(i)].second)
                                       : u"Специальность %1"_s.arg(code);
            insert.bind(1, code).bind(2, name).run();
            refs.specialties.push_back(code);
        }
        insert.finish();
    }
    {
        Insert insert(store, u"Местопрактики"_s, {u"Код"_s, u"Наименованиепр"_s, u"Город"_s, u"Адрес"_s});
        for (int i = 1; i <= 50; ++i) {
            insert.bind(1, i).bind(2, u"Предприятие практики № %1"_s.arg(i)).bind(3, random.pick(cities));
            insert.bind(4, u"ул. Заводская, д. %1"_s.arg(i)).run();
            refs.places.push_back(i);
        }
        insert.finish();
    }
    {
        Insert insert(store, u"Олимпиада"_s,
                      {u"Код"_s, u"Наименование"_s, u"Город"_s, u"Внутриколеджа"_s, u"Учебноезаведение"_s});
        for (int i = 1; i <= 20; ++i) {
            // Drawing into locals fixes the order of the three draws, whatever the order in which
            // the chained bind() calls evaluate their arguments.
            const qint64 city = random.pick(cities);
            const bool inCollege = random.chance(50);
            const qint64 institution = random.pick(institutions);
            insert.bind(1, i).bind(2, u"Олимпиада по дисциплине № %1"_s.arg(i)).bind(3, city);
            insert.bind(4, inCollege).bind(5, institution).run();
            refs.olympiads.push_back(i);
        }
        insert.finish();
    }
    refs.certificates = insertNames(store, u"Сертификат"_s, u"Наименование"_s, namesUpTo(kKnownCertificates, "Сертификат №", 15));
    refs.technologies = insertNames(store, u"технология"_s, u"Наимеование"_s, namesUpTo(kKnownTechnologies, "Технология №", 15));
    refs.languages = insertNames(store, u"Язык"_s, u"Наименование"_s, namesUpTo(kKnownLanguages, "Язык №", 8));

    const std::vector<NameValues> surnames = valuesOf(kSurnames);
    const std::vector<NameValues> patronymics = valuesOf(kPatronymics);
    const std::vector<QVariant> maleNames = valuesOf(kMaleNames);
    const std::vector<QVariant> femaleNames = valuesOf(kFemaleNames);
    {
        Insert insert(store, u"Выпускник"_s,
                      {u"Код"_s, u"Фамилия"_s, u"Имя"_s, u"Отчество"_s, u"Специальность"_s, u"Среднийбалл"_s, u"Годвыпуска"_s});
        // "2009-06-25" takes ten characters and the closing NUL, so 16 bytes are enough for the
        // years drawn below.
        char date[16];
        for (int key = 1; key <= graduates; ++key) {
            const bool female = random.chance(50);
            const NameValues &surname = surnames[std::size_t(random.below(int(surnames.size())))];
            const QVariant &name = female ? femaleNames[std::size_t(random.below(int(femaleNames.size())))]
                                          : maleNames[std::size_t(random.below(int(maleNames.size())))];
            const NameValues &patronymic = patronymics[std::size_t(random.below(int(patronymics.size())))];
            // 0 stands for no specialty, in about two graduates of a hundred, and is turned into a
            // null when the row is bound. It cannot be mistaken for a code, the lowest of which is
            // 80110. In that case pick() is not called, so the row uses one draw fewer.
            const qint64 specialty = random.chance(2) ? 0 : random.pick(refs.specialties);
            // Drawn in whole hundredths: below(201) gives 0 to 200, so the mark runs from 3.00 to
            // 5.00 with both ends included; a draw of 57 makes 3.57.
            const double mark = (300 + random.below(201)) / 100.0;
            // The day runs from 20 to 30, which June always has, so no date needs checking.
            const int day = 20 + random.below(11);
            const int year = 2000 + random.below(13);
            std::snprintf(date, sizeof date, "%04d-06-%02d", year, day);
            insert.bind(1, key).bind(2, female ? surname.female : surname.male).bind(3, name);
            insert.bind(4, female ? patronymic.female : patronymic.male);
            insert.bind(5, specialty ? QVariant(specialty) : QVariant()).bind(6, mark);
            insert.bind(7, QString::fromLatin1(date)).run();
        }
        insert.finish();
    }

    // Detail rows go in graduate by graduate, as they are entered in life;
    // that also keeps the inserts into the graduate indexes sequential.
    std::vector<qint64> owners(static_cast<std::size_t>(detailRows));
    // Refills the one buffer that all five detail tables share, so the returned reference holds
    // its owners just until the next call. Graduates are drawn with repetition: with three
    // graduates, draws of 2, 0 and 2 become owners 3, 1 and 3, sorted to 1, 3, 3, and graduate 2
    // gets no row in that table.
    const auto pickOwners = [&]() -> const std::vector<qint64> & {
        for (qint64 &owner : owners)
            owner = 1 + random.below(graduates);
        std::sort(owners.begin(), owners.end());
        return owners;
    };
    // Writes detailRows rows into one table. The first two columns must be the key and the
    // graduate, which are bound here; the values callback must bind every column from the third
    // on, and must not call run() itself.
    const auto fill = [&](const QString &table, const QStringList &columns, const auto &values) {
        Insert insert(store, table, columns);
        qint64 key = 0;
        // pickOwners() is called once, before the first row, so all owners of a table are drawn
        // ahead of its other values.
        for (qint64 owner : pickOwners()) {
            insert.bind(1, ++key).bind(2, owner);
            values(insert);
            insert.run();
        }
        insert.finish();
    };
    fill(u"Владениеязыком"_s, {u"Код"_s, u"Выпскник"_s, u"Язык"_s},
         [&](Insert &insert) { insert.bind(3, random.pick(refs.languages)); });
    fill(u"Налсертификат"_s, {u"Код"_s, u"Выпускник"_s, u"Наличиесертификата"_s},
         [&](Insert &insert) { insert.bind(3, random.pick(refs.certificates)); });
    fill(u"Офисныетехнлогии"_s, {u"Код"_s, u"Выпускник"_s, u"Технология"_s},
         [&](Insert &insert) { insert.bind(3, random.pick(refs.technologies)); });
    // The mark is drawn before the place; swapping the two would give other data from the same
    // seed, here and in the table after it.
    fill(u"Резульатапрактики"_s, {u"Код"_s, u"Выпускник"_s, u"Место"_s, u"Прошел"_s}, [&](Insert &insert) {
        const int mark = practiceMark(random);
        insert.bind(3, random.pick(refs.places)).bind(4, mark);
    });
    fill(u"Участиеволимп"_s, {u"Код"_s, u"Выпускник"_s, u"Олимпиада"_s, u"Результат"_s}, [&](Insert &insert) {
        const QVariant result = olympiadResult(random);
        insert.bind(3, random.pick(refs.olympiads)).bind(4, result);
    });
}

} // namespace store
