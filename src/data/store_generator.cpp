/*
 * Fills a database with invented data: reference tables first, then graduates, then five kinds of
 * detail rows that tie graduates to reference rows. The insert functions return the keys of their
 * rows in input order, and later steps draw from those lists, so a row exists before another one
 * names it. All choices come from a single Random with a constant seed. The sequence of draws
 * therefore shapes the result: adding, removing or moving one changes what is drawn after it.
 */
#include "data/store_generator.h"

#include "data/store_writer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

// Generated data for benchmarks: reference tables of a realistic size, then
// graduates with plausible names and their details, all from a fixed seed.

namespace store {
namespace {

// ---------------------------------------------------------------------------
// Reference tables.

std::vector<std::int64_t> insertNames(Db &db, const char *sql, const std::vector<std::string> &names)
{
    // One statement serves the whole list, with parameter 1 bound afresh for each name. The SQL
    // passed in must take just that parameter and leave the key to the database, since the result
    // of run is collected as the row's key.
    Insert insert(db, sql);
    std::vector<std::int64_t> keys;
    keys.reserve(names.size());
    for (const std::string &name : names)
        keys.push_back(insert.bind(1, name).run());
    return keys;
}

std::vector<std::int64_t> insertCities(Db &db, const std::vector<std::string> &names)
{
    return insertNames(db, R"(INSERT INTO "Город" ("Наименование") VALUES (?1))", names);
}
std::vector<std::int64_t> insertInstitutions(Db &db, const std::vector<std::string> &names)
{
    return insertNames(db, R"(INSERT INTO "Учебноезаведение" ("Наименование") VALUES (?1))", names);
}
std::vector<std::int64_t> insertCertificates(Db &db, const std::vector<std::string> &names)
{
    return insertNames(db, R"(INSERT INTO "Сертификат" ("Наименование") VALUES (?1))", names);
}
std::vector<std::int64_t> insertTechnologies(Db &db, const std::vector<std::string> &names)
{
    // The misspelled column name matches the one in the import plan; changing it in one place
    // alone would separate the two.
    return insertNames(db, R"(INSERT INTO "технология" ("Наимеование") VALUES (?1))", names);
}
std::vector<std::int64_t> insertLanguages(Db &db, const std::vector<std::string> &names)
{
    return insertNames(db, R"(INSERT INTO "Язык" ("Наименование") VALUES (?1))", names);
}
std::vector<std::int64_t> insertEnterprises(Db &db, const std::vector<std::string> &names)
{
    return insertNames(db, R"(INSERT INTO "Предприятие" ("Наименование") VALUES (?1))", names);
}

struct Specialty {
    // Kept as an integer, so a leading zero of the official code is lost.
    int code;
    std::string name;
};

std::vector<std::int64_t> insertSpecialties(Db &db, const std::vector<Specialty> &specialties)
{
    Insert insert(db, R"(INSERT INTO "Специальность" ("Код", "Наименование") VALUES (?1, ?2))");
    std::vector<std::int64_t> codes;
    for (const Specialty &s : specialties) {
        insert.bind(1, s.code).bind(2, s.name).run();
        // The code itself is the key, so it is returned in place of the result of run: 80110 goes
        // in and 80110 comes back.
        codes.push_back(s.code);
    }
    return codes;
}

struct Place {
    std::string name;
    // A key returned by insertCities, not a position in the list of names.
    std::int64_t city;
    std::string address;
};

std::vector<std::int64_t> insertPlaces(Db &db, const std::vector<Place> &places)
{
    Insert insert(db, R"(INSERT INTO "Местопрактики" ("Наименованиепр", "Город", "Адрес") VALUES (?1, ?2, ?3))");
    std::vector<std::int64_t> keys;
    for (const Place &p : places)
        keys.push_back(insert.bind(1, p.name).bind(2, p.city).bind(3, p.address).run());
    return keys;
}

struct Olympiad {
    std::string name;
    std::int64_t city;
    bool inCollege;
    // A key returned by insertInstitutions.
    std::int64_t institution;
};

std::vector<std::int64_t> insertOlympiads(Db &db, const std::vector<Olympiad> &olympiads)
{
    Insert insert(db, R"(INSERT INTO "Олимпиада" ("Наименование", "Город", "Внутриколеджа", "Учебноезаведение")
                         VALUES (?1, ?2, ?3, ?4))");
    std::vector<std::int64_t> keys;
    // The flag is stored as the integer 1 or 0.
    for (const Olympiad &o : olympiads)
        keys.push_back(insert.bind(1, o.name).bind(2, o.city).bind(3, o.inCollege ? 1 : 0).bind(4, o.institution).run());
    return keys;
}

// The reference keys the detail rows pick from.
struct References {
    // Codes as insertSpecialties returns them. Like the other lists here, this one must hold
    // something before pick is called on it.
    std::vector<std::int64_t> specialties;
    std::vector<std::int64_t> places;
    std::vector<std::int64_t> olympiads;
    std::vector<std::int64_t> certificates;
    std::vector<std::int64_t> technologies;
    std::vector<std::int64_t> languages;
};

// ---------------------------------------------------------------------------
// Graduates and their details.

class GraduateInserts {
public:
    // Prepares the six statements once, so that the many rows to come only bind and run. Parameter
    // numbers follow the column order of each INSERT, and the methods below rely on that.
    explicit GraduateInserts(Db &db)
        : m_graduate(db, R"(INSERT INTO "Выпускник"
                             ("Фамилия", "Имя", "Отчество", "Специальность", "Среднийбалл", "Годвыпуска")
                             VALUES (?1, ?2, ?3, ?4, ?5, ?6))"),
          m_language(db, R"(INSERT INTO "Владениеязыком" ("Выпскник", "Язык") VALUES (?1, ?2))"),
          m_certificate(db, R"(INSERT INTO "Налсертификат" ("Выпускник", "Наличиесертификата") VALUES (?1, ?2))"),
          m_technology(db, R"(INSERT INTO "Офисныетехнлогии" ("Выпускник", "Технология") VALUES (?1, ?2))"),
          m_practice(db, R"(INSERT INTO "Резульатапрактики" ("Выпускник", "Место", "Прошел") VALUES (?1, ?2, ?3))"),
          m_olympiad(db, R"(INSERT INTO "Участиеволимп" ("Выпускник", "Олимпиада", "Результат") VALUES (?1, ?2, ?3))")
    {
    }

    // specialty 0 leaves the graduate without one.
    std::int64_t graduate(std::string_view surname, std::string_view name, std::string_view patronymic,
                          std::int64_t specialty, double averageMark, std::string_view graduated)
    {
        m_graduate.bind(1, surname).bind(2, name).bind(3, patronymic);
        // Parameter 4 is bound on both branches, so a row without a specialty never depends on
        // what the previous row left in the reused statement. Zero can serve as the mark for
        // "none" because no generated or known code is 0.
        if (specialty)
            m_graduate.bind(4, specialty);
        else
            m_graduate.bindNull(4);
        return m_graduate.bind(5, averageMark).bind(6, graduated).run();
    }
    // The detail methods drop the result of run, since no later row refers to a detail row. The
    // graduate passed in must be a key that graduate() returned.
    void language(std::int64_t graduate, std::int64_t language) { m_language.bind(1, graduate).bind(2, language).run(); }
    void certificate(std::int64_t graduate, std::int64_t certificate)
    {
        m_certificate.bind(1, graduate).bind(2, certificate).run();
    }
    void technology(std::int64_t graduate, std::int64_t technology)
    {
        m_technology.bind(1, graduate).bind(2, technology).run();
    }
    void practice(std::int64_t graduate, std::int64_t place, int mark)
    {
        m_practice.bind(1, graduate).bind(2, place).bind(3, mark).run();
    }
    void olympiad(std::int64_t graduate, std::int64_t olympiad, std::string_view result)
    {
        m_olympiad.bind(1, graduate).bind(2, olympiad).bind(3, result).run();
    }

private:
    Insert m_graduate;
    Insert m_language;
    Insert m_certificate;
    Insert m_technology;
    Insert m_practice;
    Insert m_olympiad;
};

// A small fixed-seed generator (splitmix64), so the data are the same on
// every platform and every run.
class Random {
public:
    explicit Random(std::uint64_t seed) : m_state(seed) {}
    // Each call adds a fixed odd step to the state and then scrambles a copy of it with shifts and
    // multiplications. The arithmetic relies on unsigned 64-bit wraparound, which is well defined.
    // Because the step is odd, the state runs through all 2^64 values before it repeats.
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 <= result < n (n > 0).
    int below(int n) { return int(next() % std::uint64_t(n)); }
    // below(100) yields 0 to 99, so chance(2) is true for 0 and 1 only, chance(0) never and
    // chance(100) always. One draw is used up whatever the answer.
    bool chance(int percent) { return below(100) < percent; }
    template <typename T>
    const T &pick(const std::vector<T> &items)
    {
        // An empty list would mean a remainder by zero in below, so items must not be empty. The
        // reference returned points into items and lives no longer than that list.
        return items[std::size_t(below(int(items.size())))];
    }

private:
    // A copy of this object would repeat the same draws, so the helpers take Random by reference
    // to keep one running sequence.
    std::uint64_t m_state;
};

const char *const kOlympiadResults[] = {"1 место", "2 место", "3 место", "Диплом участника", "Грамота",
                                        "Участие"};

std::string_view olympiadResult(Random &random)
{
    // The array length is taken from the array itself, so a result can be added without touching
    // this line, though that changes the generated data.
    return kOlympiadResults[random.below(int(std::size(kOlympiadResults)))];
}

// Practice marks lean to the good end, as they do in life.
int practiceMark(Random &random)
{
    // Repeating a mark gives it weight: of ten entries, one is 2, two are 3, three are 4 and four
    // are 5, so about 40 percent of the marks come out as 5.
    static const int marks[] = {2, 3, 3, 4, 4, 4, 5, 5, 5, 5};
    return marks[random.below(int(std::size(marks)))];
}

// ---------------------------------------------------------------------------
// Reference names. The first rows of each reference table are named as in the
// demo data set; numbered ones follow up to the size wanted.

// Codes of specialties are six-digit official codes; the store keeps them as
// integers, so 080110 is 80110.
const std::vector<Specialty> kKnownSpecialties = {
    {230103, "Автоматизированные системы обработки информации и управления (по отраслям)"},
    {230105, "Программное обеспечение вычислительной техники и автоматизированных систем"},
    {230101, "Вычислительные машины, комплексы, системы и сети"},
    {220301, "Автоматизация технологических процессов и производств (по отраслям)"},
    {80110, "Банковское дело"},
    {80114, "Экономика и бухгалтерский учет (по отраслям)"},
    {100801, "Товароведение и экспертиза качества потребительских товаров"},
};

// The order matters: namesUpTo takes names from the front, and the numbered ones continue from the
// length of this list.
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
    // Both forms of one name stand together, so a single draw picks the name and the graduate's
    // sex then selects the form.
    const char *male;
    const char *female;
};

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

// First names have no matching male and female forms, so they are two separate lists and not
// pairs.
const char *const kMaleNames[] = {"Александр", "Сергей", "Дмитрий", "Андрей", "Алексей", "Максим",
                                  "Иван",      "Артём",  "Никита",  "Михаил", "Евгений", "Павел",
                                  "Роман",     "Денис",  "Илья",    "Кирилл", "Антон",   "Олег"};

const char *const kFemaleNames[] = {"Анна",     "Мария",  "Елена",   "Ольга",    "Наталья", "Екатерина",
                                    "Татьяна",  "Ирина",  "Юлия",    "Светлана", "Дарья",   "Анастасия",
                                    "Ксения",   "Полина", "Виктория", "Алёна",   "Марина",  "Людмила"};

// The length N is deduced from the array, so it cannot disagree with the contents and is never
// zero. The reference returned points into the array itself.
template <typename T, std::size_t N>
const T &pickFrom(Random &random, const T (&items)[N])
{
    return items[std::size_t(random.below(int(N)))];
}

// The known names first, then numbered ones up to count.
std::vector<std::string> namesUpTo(const std::vector<std::string> &known, const char *numbered, int count)
{
    // Numbers follow the position in the whole list, not the count of invented names. With six
    // known cities and a count of 30, positions 0 to 5 are known and position 6 becomes "Город 7",
    // up to "Город 30". A count below the number of known names cuts the list short, and zero
    // gives an empty one.
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(std::size_t(i) < known.size() ? known[std::size_t(i)]
                                                      : std::string(numbered) + " " + std::to_string(i + 1));
    return names;
}

} // namespace

// detailRows counts the rows of each detail table, so five times as many are written in total; it
// must not be negative. If graduates are wanted, specialtyCount must be above zero, and if detail
// rows are wanted, graduates must be too, because pick needs a non-empty list. The function starts
// no transaction of its own, which leaves that to the caller.
void fillGenerated(Db &db, int graduates, int detailRows, int specialtyCount)
{
    // A large transaction: keep the working set in memory.
    db.exec("PRAGMA cache_size = -65536", "setting the cache size");

    // This one generator serves the whole fill; changing the seed changes all the drawn data.
    Random random(0x5EED2009);
    const std::vector<std::int64_t> cities = insertCities(db, namesUpTo(kKnownCities, "Город", 30));
    const std::vector<std::int64_t> institutions =
        insertInstitutions(db, namesUpTo(kKnownInstitutions, "Учебное заведение №", 10));
    // The keys are dropped because nothing generated later refers to an enterprise.
    insertEnterprises(db, namesUpTo(kKnownEnterprises, "Предприятие №", 10));

    References refs;
    std::vector<Specialty> specialties;
    // The seven known specialties fill positions 0 to 6, and position 7 then gets code 150407.
    // Codes have to differ, as they are the keys; the invented ones stay clear of the known ones
    // up to a specialtyCount of 69901, since position 69901 would give 220301.
    for (int i = 0; i < specialtyCount; ++i) {
        if (std::size_t(i) < kKnownSpecialties.size())
            specialties.push_back(kKnownSpecialties[std::size_t(i)]);
        else
            specialties.push_back({150400 + i, "Специальность " + std::to_string(150400 + i)});
    }
    refs.specialties = insertSpecialties(db, specialties);

    std::vector<Place> places;
    // Names and house numbers count up from 1, so only the city takes a draw.
    for (int i = 0; i < 50; ++i)
        places.push_back({"Предприятие практики № " + std::to_string(i + 1), random.pick(cities),
                          "ул. Заводская, д. " + std::to_string(i + 1)});
    refs.places = insertPlaces(db, places);

    std::vector<Olympiad> olympiads;
    // Initialisers in braces are evaluated from left to right, so the city, the flag and the
    // institution are drawn in that written order.
    for (int i = 0; i < 20; ++i)
        olympiads.push_back({"Олимпиада по дисциплине № " + std::to_string(i + 1), random.pick(cities),
                             random.chance(50), random.pick(institutions)});
    refs.olympiads = insertOlympiads(db, olympiads);

    refs.certificates = insertCertificates(db, namesUpTo(kKnownCertificates, "Сертификат №", 15));
    refs.technologies = insertTechnologies(db, namesUpTo(kKnownTechnologies, "Технология №", 15));
    refs.languages = insertLanguages(db, namesUpTo(kKnownLanguages, "Язык №", 8));

    GraduateInserts inserts(db);
    // Collects the graduates' keys, which are the only source of owners for the detail rows below.
    std::vector<std::int64_t> keys;
    keys.reserve(std::size_t(graduates));
    // Room for ten characters such as "2012-06-30" and the terminator. The buffer is reused for
    // each graduate, which works because the row is run before the next date is written.
    char date[16];
    for (int i = 0; i < graduates; ++i) {
        // Decided once and used three times, so that surname, first name and patronymic agree in
        // gender.
        const bool female = random.chance(50);
        const NamePair &surname = pickFrom(random, kSurnames);
        const char *name = female ? pickFrom(random, kFemaleNames) : pickFrom(random, kMaleNames);
        const NamePair &patronymic = pickFrom(random, kPatronymics);
        // About two graduates in a hundred get 0 and so no specialty. For them pick is not called,
        // which makes their share of the random sequence one draw shorter.
        const std::int64_t specialty = random.chance(2) ? 0 : random.pick(refs.specialties);
        // Draws hundredths as an integer from 300 to 500, so marks run from 3.00 to 5.00 with two
        // decimals; a draw of 137 gives 4.37.
        const double mark = (300 + random.below(201)) / 100.0;
        // Gives a day from 20 to 30 June in the years 2000 to 2012. June has 30 days, so each
        // combination is a real date.
        std::snprintf(date, sizeof date, "%04d-06-%02d", 2000 + random.below(13), 20 + random.below(11));
        keys.push_back(inserts.graduate(female ? surname.female : surname.male, name,
                                        female ? patronymic.female : patronymic.male, specialty, mark, date));
    }

    // Detail rows go in graduate by graduate, as they are entered in life;
    // that also keeps the inserts into the graduate indexes sequential.
    std::vector<std::int64_t> owners(static_cast<std::size_t>(detailRows));
    // Refills the shared vector with a fresh draw of owners on each call and returns it by
    // reference, so a result is valid only until the next call. Owners are drawn with repetition:
    // 7, 2, 7 is sorted to 2, 7, 7, giving graduate 7 two rows and others perhaps none.
    const auto pickOwners = [&]() -> const std::vector<std::int64_t> & {
        for (std::int64_t &owner : owners)
            owner = random.pick(keys);
        std::sort(owners.begin(), owners.end());
        return owners;
    };
    // The range expression is evaluated once, so all the owners are drawn and sorted before the
    // first language is picked.
    for (std::int64_t owner : pickOwners())
        inserts.language(owner, random.pick(refs.languages));
    // A new set of owners is drawn here, so having a language says nothing about having a
    // certificate. The certificate is picked without regard to earlier rows, and the same pair may
    // occur twice.
    for (std::int64_t owner : pickOwners())
        inserts.certificate(owner, random.pick(refs.certificates));
    for (std::int64_t owner : pickOwners())
        inserts.technology(owner, random.pick(refs.technologies));
    // The mark comes from the weighted list and is stored as a plain integer in "Прошел".
    for (std::int64_t owner : pickOwners())
        inserts.practice(owner, random.pick(refs.places), practiceMark(random));
    // Results are drawn independently of the olympiad, so several graduates can hold first place
    // in the same one.
    for (std::int64_t owner : pickOwners())
        inserts.olympiad(owner, random.pick(refs.olympiads), olympiadResult(random));
}

} // namespace store
