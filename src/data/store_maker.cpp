#include "data/store_maker.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// The schema is compiled into this static library; a static library's
// resources are only linked in when something refers to them, hence the
// explicit initialisation (which has to happen outside any namespace).
static void initSchemaResource()
{
    Q_INIT_RESOURCE(schema);
}

namespace store {
namespace {

[[noreturn]] void fail(const QString &message)
{
    throw std::runtime_error(message.toStdString());
}

QString sqliteText(const char *text)
{
    return QString::fromUtf8(text ? text : "unknown SQLite error");
}

// ---------------------------------------------------------------------------
// Thin owners of the SQLite handles.

class Db {
public:
    // Opens an existing file (the caller has just created it empty).
    explicit Db(const QString &path)
    {
        const QByteArray name = path.toUtf8();
        const int rc = sqlite3_open_v2(name.constData(), &m_db, SQLITE_OPEN_READWRITE, nullptr);
        if (rc != SQLITE_OK) {
            const QString why = m_db ? sqliteText(sqlite3_errmsg(m_db)) : sqliteText(sqlite3_errstr(rc));
            sqlite3_close(m_db);
            m_db = nullptr;
            fail(QStringLiteral("cannot open it: %1").arg(why));
        }
        sqlite3_extended_result_codes(m_db, 1);
    }
    Db(const Db &) = delete;
    Db &operator=(const Db &) = delete;
    ~Db()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
    }

    sqlite3 *handle() const { return m_db; }

    void exec(const QByteArray &sql, const char *what)
    {
        char *error = nullptr;
        if (sqlite3_exec(m_db, sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
            const QString why = sqliteText(error ? error : sqlite3_errmsg(m_db));
            sqlite3_free(error);
            fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(what), why));
        }
    }

    // The first column of the first row of a query, as text.
    QString scalarText(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        if (sqlite3_prepare_v2(m_db, sql, -1, &stmt, nullptr) != SQLITE_OK)
            fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(sql), sqliteText(sqlite3_errmsg(m_db))));
        QString value;
        const int rc = sqlite3_step(stmt);
        if (rc == SQLITE_ROW)
            value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(stmt, 0)));
        sqlite3_finalize(stmt);
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(sql), sqliteText(sqlite3_errmsg(m_db))));
        return value;
    }

    void close()
    {
        const int rc = sqlite3_close(m_db);
        if (rc != SQLITE_OK)
            fail(QStringLiteral("cannot close it: %1").arg(sqliteText(sqlite3_errmsg(m_db))));
        m_db = nullptr;
    }

private:
    sqlite3 *m_db = nullptr;
};

// One prepared INSERT, run many times. Parameters are numbered from 1.
class Insert {
public:
    Insert(Db &db, const char *sql) : m_db(db.handle()), m_sql(sql)
    {
        if (sqlite3_prepare_v2(m_db, sql, -1, &m_stmt, nullptr) != SQLITE_OK)
            failHere();
    }
    Insert(const Insert &) = delete;
    Insert &operator=(const Insert &) = delete;
    ~Insert() { sqlite3_finalize(m_stmt); }

    Insert &bind(int index, std::int64_t value)
    {
        check(sqlite3_bind_int64(m_stmt, index, value));
        return *this;
    }
    Insert &bind(int index, int value) { return bind(index, std::int64_t(value)); }
    Insert &bind(int index, double value)
    {
        check(sqlite3_bind_double(m_stmt, index, value));
        return *this;
    }
    Insert &bind(int index, std::string_view text)
    {
        check(sqlite3_bind_text(m_stmt, index, text.data(), int(text.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Insert &bind(int index, const char *text) { return bind(index, std::string_view(text)); }
    Insert &bindNull(int index)
    {
        check(sqlite3_bind_null(m_stmt, index));
        return *this;
    }

    // Runs the statement and returns the key of the new row.
    std::int64_t run()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc != SQLITE_DONE)
            failHere();
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        return sqlite3_last_insert_rowid(m_db);
    }

private:
    void check(int rc)
    {
        if (rc != SQLITE_OK)
            failHere();
    }
    [[noreturn]] void failHere()
    {
        const QString why = sqliteText(sqlite3_errmsg(m_db));
        fail(QStringLiteral("%1: %2").arg(QString::fromUtf8(m_sql), why));
    }

    sqlite3 *m_db;
    const char *m_sql;
    sqlite3_stmt *m_stmt = nullptr;
};

// ---------------------------------------------------------------------------
// Creating the file.

QByteArray schemaSql()
{
    static std::once_flag once;
    std::call_once(once, initSchemaResource);
    QFile file(QStringLiteral(":/data/schema.sql"));
    if (!file.open(QIODevice::ReadOnly))
        fail(QStringLiteral("the schema resource :/data/schema.sql is missing"));
    return file.readAll();
}

// Files SQLite keeps next to the store. A leftover one would be taken for
// part of the new store, so none may exist beforehand.
std::array<QString, 3> sideFiles(const QString &path)
{
    return {path + QStringLiteral("-wal"), path + QStringLiteral("-shm"), path + QStringLiteral("-journal")};
}

bool pathTaken(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

void removeStoreFiles(const QString &path)
{
    for (const QString &side : sideFiles(path))
        QFile::remove(side);
    QFile::remove(path);
}

using Filler = std::function<void(Db &)>;

// Creates the store at path, runs the schema, then fill (if any) in one
// transaction. Either the whole store is there afterwards or nothing is.
void makeStore(const QString &path, const Filler &fill)
{
    const QString shown = QDir::toNativeSeparators(path);
    if (path.isEmpty())
        fail(QStringLiteral("Cannot create a store: no file name given."));
    if (pathTaken(path))
        fail(QStringLiteral("Cannot create the store \"%1\": the file already exists.").arg(shown));
    for (const QString &side : sideFiles(path)) {
        if (pathTaken(side))
            fail(QStringLiteral("Cannot create the store \"%1\": a leftover file \"%2\" exists next to it.")
                     .arg(shown, QDir::toNativeSeparators(side)));
    }

    // The file is created exclusively, so a file appearing meanwhile is
    // never overwritten; SQLite takes an empty file for an empty database.
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (pathTaken(path))
                fail(QStringLiteral("Cannot create the store \"%1\": the file already exists.").arg(shown));
            fail(QStringLiteral("Cannot create the store \"%1\": %2").arg(shown, file.errorString()));
        }
    }

    try {
        const QByteArray schema = schemaSql();
        Db db(path);
        // Until the store is complete nothing in it is worth keeping (a
        // failure removes the file), so nothing is synced to disk on the way;
        // the final checkpoint below syncs it once.
        db.exec("PRAGMA synchronous = OFF", "turning off syncing");
        // The journal mode cannot change inside a transaction, so the schema
        // runs statement by statement.
        db.exec(schema, "running the schema");
        const QString journal = db.scalarText("PRAGMA journal_mode");
        if (journal.compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
            fail(QStringLiteral("the journal could not be switched to WAL (it is \"%1\")").arg(journal));
        if (fill) {
            db.exec("PRAGMA foreign_keys = ON", "enabling foreign keys");
            db.exec("BEGIN IMMEDIATE", "starting the transaction");
            fill(db);
            db.exec("COMMIT", "committing the data");
        }
        db.exec("PRAGMA synchronous = FULL", "turning on syncing");
        if (db.scalarText("PRAGMA wal_checkpoint(TRUNCATE)") != QLatin1String("0"))
            fail(QStringLiteral("the data could not be written into the file"));
        db.close();
    } catch (const std::exception &e) {
        removeStoreFiles(path);
        fail(QStringLiteral("Cannot create the store \"%1\": %2").arg(shown, QString::fromUtf8(e.what())));
    }
}

// ---------------------------------------------------------------------------
// Reference tables, shared by the demo and the generated data.

std::vector<std::int64_t> insertNames(Db &db, const char *sql, const std::vector<std::string> &names)
{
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
    int code;
    std::string name;
};

std::vector<std::int64_t> insertSpecialties(Db &db, const std::vector<Specialty> &specialties)
{
    Insert insert(db, R"(INSERT INTO "Специальность" ("Код", "Наименование") VALUES (?1, ?2))");
    std::vector<std::int64_t> codes;
    for (const Specialty &s : specialties) {
        insert.bind(1, s.code).bind(2, s.name).run();
        codes.push_back(s.code);
    }
    return codes;
}

struct Place {
    std::string name;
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
    std::int64_t institution;
};

std::vector<std::int64_t> insertOlympiads(Db &db, const std::vector<Olympiad> &olympiads)
{
    Insert insert(db, R"(INSERT INTO "Олимпиада" ("Наименование", "Город", "Внутриколеджа", "Учебноезаведение")
                         VALUES (?1, ?2, ?3, ?4))");
    std::vector<std::int64_t> keys;
    for (const Olympiad &o : olympiads)
        keys.push_back(insert.bind(1, o.name).bind(2, o.city).bind(3, o.inCollege ? 1 : 0).bind(4, o.institution).run());
    return keys;
}

// The reference keys the detail rows pick from.
struct References {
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
        if (specialty)
            m_graduate.bind(4, specialty);
        else
            m_graduate.bindNull(4);
        return m_graduate.bind(5, averageMark).bind(6, graduated).run();
    }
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
    std::uint64_t next()
    {
        std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    // 0 <= result < n (n > 0).
    int below(int n) { return int(next() % std::uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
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

std::string_view olympiadResult(Random &random)
{
    return kOlympiadResults[random.below(int(std::size(kOlympiadResults)))];
}

// Practice marks lean to the good end, as they do in life.
int practiceMark(Random &random)
{
    static const int marks[] = {2, 3, 3, 4, 4, 4, 5, 5, 5, 5};
    return marks[random.below(int(std::size(marks)))];
}

// ---------------------------------------------------------------------------
// The demo data set.

struct DemoGraduate {
    const char *surname;
    const char *name;
    const char *patronymic;
    int specialty; // 0: none
    double averageMark;
    const char *graduated;
};

const DemoGraduate kDemoGraduates[] = {
    {"Иванов", "Сергей", "Петрович", 230103, 4.5, "2005-06-28"},
    {"Петрова", "Анна", "Сергеевна", 80114, 4.8, "2005-06-28"},
    {"Сидоров", "Алексей", "Николаевич", 230105, 3.6, "2005-06-28"},
    {"Смирнов", "Алексей", "Викторович", 230103, 4.1, "2006-06-27"},
    {"Смирнов", "Дмитрий", "Викторович", 230103, 3.9, "2008-06-26"},
    {"Кузнецова", "Екатерина", "Александровна", 80110, 4.3, "2006-06-27"},
    {"Попов", "Андрей", "Владимирович", 220301, 3.4, "2006-06-27"},
    {"Васильева", "Ольга", "Игоревна", 100801, 4.0, "2006-06-27"},
    {"Соколов", "Максим", "Олегович", 230105, 4.75, "2007-06-29"},
    {"Михайлова", "Наталья", "Дмитриевна", 80114, 3.85, "2007-06-29"},
    {"Новиков", "Артём", "Юрьевич", 230103, 5.0, "2007-06-29"},
    {"Фёдорова", "Юлия", "Михайловна", 80110, 4.2, "2007-06-29"},
    {"Морозов", "Илья", "Андреевич", 220301, 3.2, "2007-06-29"},
    {"Волкова", "Мария", "Евгеньевна", 230101, 4.6, "2008-06-26"},
    {"Алексеев", "Роман", "Сергеевич", 230103, 3.7, "2008-06-26"},
    {"Лебедева", "Татьяна", "Викторовна", 100801, 4.4, "2008-06-26"},
    {"Семёнов", "Павел", "Геннадьевич", 230105, 3.5, "2008-06-26"},
    {"Егорова", "Светлана", "Анатольевна", 80114, 4.9, "2008-06-26"},
    {"Павлов", "Никита", "Александрович", 230101, 3.3, "2009-06-30"},
    {"Козлова", "Дарья", "Олеговна", 230103, 4.15, "2009-06-30"},
    {"Степанов", "Евгений", "Иванович", 220301, 3.8, "2009-06-30"},
    {"Николаева", "Ирина", "Васильевна", 80110, 4.05, "2009-06-30"},
    {"Орлов", "Владимир", "Константинович", 230105, 4.35, "2005-06-28"},
    {"Андреева", "Елена", "Николаевна", 100801, 3.95, "2005-06-28"},
    {"Макаров", "Денис", "Павлович", 230103, 3.45, "2006-06-27"},
    {"Никитина", "Валентина", "Сергеевна", 80114, 4.7, "2006-06-27"},
    {"Захарова", "Ксения", "Андреевна", 0, 4.1, "2007-06-29"},
    {"Зайцев", "Кирилл", "Эдуардович", 230101, 3.65, "2008-06-26"},
    {"Соловьёва", "Алёна", "Игоревна", 230103, 4.55, "2008-06-26"},
    {"Борисов", "Антон", "Романович", 220301, 3.75, "2009-06-30"},
    {"Яковлева", "Людмила", "Петровна", 80110, 4.25, "2009-06-30"},
    {"Григорьев", "Олег", "Викторович", 230105, 3.9, "2005-06-28"},
    {"Романова", "Виктория", "Александровна", 100801, 4.65, "2006-06-27"},
    {"Воробьёв", "Георгий", "Станиславович", 230103, 3.55, "2007-06-29"},
    {"Сергеева", "Полина", "Максимовна", 80114, 4.85, "2007-06-29"},
    {"Кузьмин", "Михаил", "Борисович", 230101, 3.25, "2008-06-26"},
    {"Фролова", "Анастасия", "Денисовна", 230105, 4.45, "2009-06-30"},
    {"Иванова", "Мария", "Сергеевна", 80110, 4.0, "2006-06-27"},
    {"Иванова", "Ольга", "Дмитриевна", 230103, 3.8, "2009-06-30"},
    {"Белов", "Вячеслав", "Игоревич", 220301, 4.3, "2007-06-29"},
};

// Codes of specialties are six-digit official codes; the store keeps them as
// integers, so 080110 is 80110.
const std::vector<Specialty> kDemoSpecialties = {
    {230103, "Автоматизированные системы обработки информации и управления (по отраслям)"},
    {230105, "Программное обеспечение вычислительной техники и автоматизированных систем"},
    {230101, "Вычислительные машины, комплексы, системы и сети"},
    {220301, "Автоматизация технологических процессов и производств (по отраслям)"},
    {80110, "Банковское дело"},
    {80114, "Экономика и бухгалтерский учет (по отраслям)"},
    {100801, "Товароведение и экспертиза качества потребительских товаров"},
};

const std::vector<std::string> kDemoCities = {"Тверь", "Москва", "Санкт-Петербург", "Ярославль", "Торжок",
                                              "Конаково"};

const std::vector<std::string> kDemoInstitutions = {
    "Тверской политехнический колледж",
    "Тверской государственный технический университет",
    "Тверской государственный университет",
    "Ярославский государственный университет им. П. Г. Демидова",
    "Московский колледж информатики и вычислительной техники",
};

const std::vector<std::string> kDemoCertificates = {
    "Microsoft Certified Professional", "Microsoft Office Specialist: Excel", "1С:Профессионал",
    "Cisco CCNA", "ECDL (Европейские компьютерные права)", "Сертификат TOEFL",
};

const std::vector<std::string> kDemoTechnologies = {
    "Microsoft Word", "Microsoft Excel", "Microsoft Access", "Microsoft PowerPoint",
    "Microsoft Outlook", "1С:Предприятие 8", "OpenOffice.org",
};

const std::vector<std::string> kDemoLanguages = {"Английский", "Немецкий", "Французский", "Испанский",
                                                 "Итальянский"};

const std::vector<std::string> kDemoEnterprises = {
    "ООО «Тверь-Софт»",
    "ОАО «Верхневолжский машиностроительный завод»",
    "ЗАО «Информсервис»",
    "ОАО «Тверьтелеком»",
    "ООО «Торговый дом „Волга“»",
};

// Picks up to count different keys.
std::vector<std::int64_t> pickDistinct(Random &random, const std::vector<std::int64_t> &keys, int count)
{
    std::vector<std::int64_t> pool = keys;
    std::vector<std::int64_t> picked;
    for (int i = 0; i < count && !pool.empty(); ++i) {
        const std::size_t at = std::size_t(random.below(int(pool.size())));
        picked.push_back(pool[at]);
        pool.erase(pool.begin() + std::ptrdiff_t(at));
    }
    return picked;
}

void fillDemo(Db &db)
{
    const std::vector<std::int64_t> cities = insertCities(db, kDemoCities);
    const std::vector<std::int64_t> institutions = insertInstitutions(db, kDemoInstitutions);
    insertEnterprises(db, kDemoEnterprises);

    References refs;
    refs.specialties = insertSpecialties(db, kDemoSpecialties);
    refs.places = insertPlaces(db, {
        {"ООО «Тверь-Софт»", cities[0], "ул. Советская, д. 12"},
        {"ОАО «Верхневолжский машиностроительный завод»", cities[0], "Петербургское шоссе, д. 45"},
        {"Тверское отделение Сбербанка России", cities[0], "ул. Трёхсвятская, д. 8"},
        {"ЗАО «Информсервис»", cities[1], "ул. Профсоюзная, д. 65, корп. 1"},
        {"ООО «Невские информационные системы»", cities[2], "Лиговский проспект, д. 50"},
        {"ОАО «Ярославский шинный завод»", cities[3], "Московский проспект, д. 149"},
        {"Администрация города Торжка", cities[4], "ул. Дзержинского, д. 50"},
        {"ООО «Конаковская энергосбытовая компания»", cities[5], "ул. Энергетиков, д. 3"},
    });
    refs.olympiads = insertOlympiads(db, {
        {"Олимпиада по программированию", cities[0], true, institutions[0]},
        {"Региональная олимпиада по информатике", cities[0], false, institutions[1]},
        {"Математика", cities[0], true, institutions[0]},
        {"Олимпиада по бухгалтерскому учёту", cities[3], false, institutions[3]},
        {"Английский язык", cities[0], true, institutions[0]},
        {"Всероссийская олимпиада профессионального мастерства", cities[1], false, institutions[4]},
        {"Базы данных", cities[0], false, institutions[2]},
    });
    refs.certificates = insertCertificates(db, kDemoCertificates);
    refs.technologies = insertTechnologies(db, kDemoTechnologies);
    refs.languages = insertLanguages(db, kDemoLanguages);

    GraduateInserts inserts(db);
    Random random(20090630);
    for (const DemoGraduate &g : kDemoGraduates) {
        const std::int64_t key =
            inserts.graduate(g.surname, g.name, g.patronymic, g.specialty, g.averageMark, g.graduated);

        // English first for most, sometimes a second language.
        const std::int64_t first = random.chance(80) ? refs.languages[0] : refs.languages[1];
        inserts.language(key, first);
        if (random.chance(30)) {
            std::int64_t second = random.pick(refs.languages);
            if (second == first)
                second = first == refs.languages[0] ? refs.languages[1] : refs.languages[0];
            inserts.language(key, second);
        }

        const int certificates = random.chance(50) ? 0 : (random.chance(70) ? 1 : 2);
        for (std::int64_t c : pickDistinct(random, refs.certificates, certificates))
            inserts.certificate(key, c);

        for (std::int64_t t : pickDistinct(random, refs.technologies, 1 + random.below(3)))
            inserts.technology(key, t);

        const int practices = random.chance(30) ? 2 : 1;
        for (std::int64_t p : pickDistinct(random, refs.places, practices))
            inserts.practice(key, p, practiceMark(random));

        if (random.chance(35))
            inserts.olympiad(key, random.pick(refs.olympiads), olympiadResult(random));
    }
}

// ---------------------------------------------------------------------------
// Generated data for benchmarks.

struct NamePair {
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

// The demo names first, then numbered ones up to count.
std::vector<std::string> namesUpTo(const std::vector<std::string> &known, const char *numbered, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i)
        names.push_back(std::size_t(i) < known.size() ? known[std::size_t(i)]
                                                      : std::string(numbered) + " " + std::to_string(i + 1));
    return names;
}

void fillGenerated(Db &db, int graduates, int detailRows, int specialtyCount)
{
    // A large transaction: keep the working set in memory.
    db.exec("PRAGMA cache_size = -65536", "setting the cache size");

    Random random(0x5EED2009);
    const std::vector<std::int64_t> cities = insertCities(db, namesUpTo(kDemoCities, "Город", 30));
    const std::vector<std::int64_t> institutions =
        insertInstitutions(db, namesUpTo(kDemoInstitutions, "Учебное заведение №", 10));
    insertEnterprises(db, namesUpTo(kDemoEnterprises, "Предприятие №", 10));

    References refs;
    std::vector<Specialty> specialties;
    for (int i = 0; i < specialtyCount; ++i) {
        if (std::size_t(i) < kDemoSpecialties.size())
            specialties.push_back(kDemoSpecialties[std::size_t(i)]);
        else
            specialties.push_back({150400 + i, "Специальность " + std::to_string(150400 + i)});
    }
    refs.specialties = insertSpecialties(db, specialties);

    std::vector<Place> places;
    for (int i = 0; i < 50; ++i)
        places.push_back({"Предприятие практики № " + std::to_string(i + 1), random.pick(cities),
                          "ул. Заводская, д. " + std::to_string(i + 1)});
    refs.places = insertPlaces(db, places);

    std::vector<Olympiad> olympiads;
    for (int i = 0; i < 20; ++i)
        olympiads.push_back({"Олимпиада по дисциплине № " + std::to_string(i + 1), random.pick(cities),
                             random.chance(50), random.pick(institutions)});
    refs.olympiads = insertOlympiads(db, olympiads);

    refs.certificates = insertCertificates(db, namesUpTo(kDemoCertificates, "Сертификат №", 15));
    refs.technologies = insertTechnologies(db, namesUpTo(kDemoTechnologies, "Технология №", 15));
    refs.languages = insertLanguages(db, namesUpTo(kDemoLanguages, "Язык №", 8));

    GraduateInserts inserts(db);
    std::vector<std::int64_t> keys;
    keys.reserve(std::size_t(graduates));
    char date[16];
    for (int i = 0; i < graduates; ++i) {
        const bool female = random.chance(50);
        const NamePair &surname = pickFrom(random, kSurnames);
        const char *name = female ? pickFrom(random, kFemaleNames) : pickFrom(random, kMaleNames);
        const NamePair &patronymic = pickFrom(random, kPatronymics);
        const std::int64_t specialty = random.chance(2) ? 0 : random.pick(refs.specialties);
        const double mark = (300 + random.below(201)) / 100.0;
        std::snprintf(date, sizeof date, "%04d-06-%02d", 2000 + random.below(13), 20 + random.below(11));
        keys.push_back(inserts.graduate(female ? surname.female : surname.male, name,
                                        female ? patronymic.female : patronymic.male, specialty, mark, date));
    }

    // Detail rows go in graduate by graduate, as they are entered in life;
    // that also keeps the inserts into the graduate indexes sequential.
    std::vector<std::int64_t> owners(static_cast<std::size_t>(detailRows));
    const auto pickOwners = [&]() -> const std::vector<std::int64_t> & {
        for (std::int64_t &owner : owners)
            owner = random.pick(keys);
        std::sort(owners.begin(), owners.end());
        return owners;
    };
    for (std::int64_t owner : pickOwners())
        inserts.language(owner, random.pick(refs.languages));
    for (std::int64_t owner : pickOwners())
        inserts.certificate(owner, random.pick(refs.certificates));
    for (std::int64_t owner : pickOwners())
        inserts.technology(owner, random.pick(refs.technologies));
    for (std::int64_t owner : pickOwners())
        inserts.practice(owner, random.pick(refs.places), practiceMark(random));
    for (std::int64_t owner : pickOwners())
        inserts.olympiad(owner, random.pick(refs.olympiads), olympiadResult(random));
}

} // namespace

void createEmpty(const QString &path)
{
    makeStore(path, {});
}

void createDemo(const QString &path)
{
    makeStore(path, fillDemo);
}

void createGenerated(const QString &path, int graduates, int detailRowsPerTable, int specialties)
{
    if (graduates < 0 || detailRowsPerTable < 0)
        fail(QStringLiteral("Cannot create the store \"%1\": the numbers of rows must not be negative.")
                 .arg(QDir::toNativeSeparators(path)));
    if (graduates == 0 && detailRowsPerTable > 0)
        fail(QStringLiteral("Cannot create the store \"%1\": detail rows need at least one graduate.")
                 .arg(QDir::toNativeSeparators(path)));
    if (specialties < 1 || specialties > 10000)
        fail(QStringLiteral("Cannot create the store \"%1\": the number of specialties must lie between 1 and 10000.")
                 .arg(QDir::toNativeSeparators(path)));
    makeStore(path, [graduates, detailRowsPerTable, specialties](Db &db) {
        fillGenerated(db, graduates, detailRowsPerTable, specialties);
    });
}

} // namespace store
