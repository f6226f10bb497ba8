// The server figures: the generated store copied to a throwaway PostgreSQL
// cluster, the data module and the searches run on it, each against the same
// reading through raw libpq (PQexec, every value touched with PQgetvalue).
#include "bench.h"
#include "bench_server_store.h"

#include "app/startup.h"
#include "data/datamodule.h"
#include "db/store_follower.h"
#include "db/postgres/pg_sql.h"
#include "search/search_support.h"
#include "search/surname_search.h"
#include "store_making/store_maker.h"
#include "store_making/store_upgrade.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <libpq-fe.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

using Connection = std::unique_ptr<PGconn, void (*)(PGconn *)>;

Connection connect(const QString &conninfo)
{
    Connection conn(PQconnectdb(conninfo.toUtf8().constData()), PQfinish);
    if (PQstatus(conn.get()) != CONNECTION_OK)
        throw std::runtime_error(PQerrorMessage(conn.get()));
    return conn;
}

// Touches every value of a result; returns the number of rows.
int touchAll(PGresult *res)
{
    if (PQresultStatus(res) != PGRES_TUPLES_OK)
        throw std::runtime_error(PQresultErrorMessage(res));
    const int rows = PQntuples(res);
    const int columns = PQnfields(res);
    long long sink = 0;
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < columns; ++c)
            sink += *PQgetvalue(res, r, c);
    // Keeps the reads from being optimised away.
    if (sink == 42)
        std::printf("#\n");
    PQclear(res);
    return rows;
}

// The program's text as the server takes it, with its one parameter (a
// number goes as float8, as the program sends it).
int rawExec(PGconn *conn, const QString &sql, const QVariant &param)
{
    const db::pg::ServerSql server = db::pg::translateSql(sql);
    if (server.parameterCount == 0)
        return touchAll(PQexec(conn, server.text.constData()));
    const bool number = param.typeId() == QMetaType::Double;
    const QByteArray value = number ? QByteArray::number(param.toDouble(), 'g', 17) : param.toString().toUtf8();
    const Oid type = number ? 701 : 0;
    const char *values[] = {value.constData()};
    return touchAll(PQexecParams(conn, server.text.constData(), 1, &type, values, nullptr, nullptr, 0));
}

double rawRead(const QString &conninfo)
{
    const auto start = std::chrono::steady_clock::now();
    Connection conn = connect(conninfo);
    const char *tables[] = {"Владениеязыком", "Выпускник", "Город", "Местопрактики", "Налсертификат",
                            "Олимпиада", "Офисныетехнлогии", "Резульатапрактики", "Сертификат",
                            "Специальность", "технология", "Участиеволимп", "Учебноезаведение", "Язык",
                            "Предприятие", "Рез"};
    for (const char *t : tables)
        touchAll(PQexec(conn.get(), (std::string("SELECT * FROM \"") + t + "\"").c_str()));
    for (const QString &q : {TDataModule1::Query1Text, TDataModule1::Query2Text, TDataModule1::Query3Text})
        rawExec(conn.get(), q, TDataModule1::Query1Param);
    return secondsSince(start);
}

double median(std::vector<double> samples)
{
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

void benchModule(const QString &conninfo)
{
    // A first raw pass warms the server's cache so both sides read from memory.
    rawRead(conninfo);
    const double raw = rawRead(conninfo);

    int failures = 0;
    const auto start = std::chrono::steady_clock::now();
    auto dm = std::make_unique<TDataModule1>([&failures](const QString &) { ++failures; }, conninfo);
    const double load = secondsSince(start);
    report("pg_load_s", load);
    report("pg_raw_read_s", raw);
    report("pg_load_ratio", load / raw);
    report("pg_load_failures", failures);

    reportMoves(*dm, "pg_");

    // One posted edit of a graduate: the UPDATE's round trip included.
    const std::vector<double> samples = postedEditTimes(*dm, 50);
    report("pg_post_ms", median(samples));
    report("pg_post_failures", failures);
}

// The surname search for "ив" through its window's handler, the median of
// 21 runs, against the same text and parameter through raw libpq. The
// server finds the rows through the index on the folded surname.
void benchSurname(const QString &conninfo, PGconn *raw)
{
    createProgramObjects(conninfo);
    Form12->Edit1->setText(u"ив"_s);
    std::vector<double> handler, direct;
    int rows = 0;
    for (int i = 0; i < 21; ++i) {
        auto t = std::chrono::steady_clock::now();
        rows = rawExec(raw, search::kSurnameSql, u"ив%"_s);
        direct.push_back(secondsSince(t) * 1e3);
        t = std::chrono::steady_clock::now();
        Form12->Button1Click();
        handler.push_back(secondsSince(t) * 1e3);
    }
    report("pg_surname_rows", rows);
    report("pg_surname_row_count_mismatches", DataModule1->ADOQuery1.recordCount() != rows);
    report("pg_surname_ms", median(handler));
    report("pg_surname_raw_ms", median(direct));
    report("pg_surname_ratio", median(handler) / median(direct));
    destroyProgramObjects();
}

} // namespace

// Desks following each other on the server: a store of an office's size
// made there (with the change notices) and the generated one copied there
// (the notices added), as on the file.
void benchLiveServer(const BenchCluster &cluster)
{
    Connection admin = connect(cluster.conninfo(u"postgres"_s));
    PQclear(PQexec(admin.get(), "CREATE DATABASE vypusknik_office"));
    const QString office = cluster.conninfo(u"vypusknik_office"_s);
    store::createGenerated(office, 5000, 5000);
    benchLive(office, "pg_");
    const QString big = cluster.conninfo(u"vypusknik_bench"_s);
    store::upgradeStore(big);
    benchLive(big, "pg_big_");
    const int port = office.section(u"port="_s, 1).section(u' ', 0, 0).toInt();
    report("live_held_typing_lost", benchHeldTyping(office, u"vypusknik_office"_s, port));
}

// A desk following the office's store while the server is stopped at once
// (a crash) and started again: how long after the server takes connections
// a change made then is shown, against a new raw connection's first answer
// after the same restart.
void benchResumeAfterRestart(const BenchCluster &cluster)
{
    const QString office = cluster.conninfo(u"vypusknik_office"_s);
    int failures = 0;
    TDataModule1 dm([&failures](const QString &) { ++failures; }, office);
    if (failures || !dm.ADOConnection1.followStore())
        throw std::runtime_error("the desk does not follow the server");
    db::StoreFollower *follower = dm.ADOConnection1.follower();
    auto runUntil = [](const std::function<bool()> &done, int timeoutMs) {
        QElapsedTimer waited;
        waited.start();
        while (!done() && waited.elapsed() < timeoutMs)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return done();
    };
    if (!runUntil([&] { return follower->isFollowing(); }, 20000))
        throw std::runtime_error("the desk does not listen to the server");
    auto &cities = dm.ADOTablegor;
    std::vector<double> resumed, raw;
    for (int i = 0; i < 5; ++i) {
        if (!cluster.halt())
            throw std::runtime_error("the server did not stop");
        if (!runUntil([&] { return !follower->isFollowing(); }, 20000))
            throw std::runtime_error("the desk did not notice the server stopped");
        if (!cluster.resume())
            throw std::runtime_error("the server did not start again");
        const auto ready = std::chrono::steady_clock::now();
        Connection other = connect(office);
        raw.push_back(secondsSince(ready) * 1000.0);
        const QString name = u"Перезапуск %1"_s.arg(i);
        const QByteArray sql = "INSERT INTO \"Город\" (\"Наименование\") VALUES ('" + name.toUtf8() + "')";
        PQclear(PQexec(other.get(), sql.constData()));
        if (!runUntil([&] { return cities.locate(u"Наименование"_s, name); }, 30000))
            throw std::runtime_error("the change after the restart did not arrive within 30 s");
        resumed.push_back(secondsSince(ready) * 1000.0);
    }
    std::sort(resumed.begin(), resumed.end());
    std::sort(raw.begin(), raw.end());
    report("pg_follow_resume_ms", resumed[resumed.size() / 2]);
    report("pg_follow_resume_max_ms", resumed.back());
    report("pg_follow_resume_raw_connect_ms", raw[raw.size() / 2]);
    report("pg_follow_resume_ratio", resumed[resumed.size() / 2] / std::max(raw[raw.size() / 2], 0.001));
}

void benchServer(const QString &storePath)
{
    BenchCluster cluster;
    if (!cluster.isRunning())
        throw std::runtime_error("the benchmark's PostgreSQL cluster did not start");
    const QString database = u"vypusknik_bench"_s;
    const auto start = std::chrono::steady_clock::now();
    copyStoreToServer(storePath, cluster, database);
    report("pg_store_copy_s", secondsSince(start));
    const QString conninfo = cluster.conninfo(database);

    benchModule(conninfo);
    Connection raw = connect(conninfo);
    runSearches(conninfo, "pg_", [&raw](const QString &sql, const QVariant &param, int *rows) {
        const auto t = std::chrono::steady_clock::now();
        *rows = rawExec(raw.get(), sql, param);
        return secondsSince(t);
    });
    benchSurname(conninfo, raw.get());
    raw.reset();
    benchLiveServer(cluster);
    benchResumeAfterRestart(cluster);
}
