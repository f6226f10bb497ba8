// The benchmark's server: a throwaway cluster and a copy of the generated
// file store in one of its databases.
#include "bench_server_store.h"

#include "db/store.h"

#include <QFile>
#include <QProcess>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <memory>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// True only if the script started, ended within 120 seconds, did not crash and returned 0. A
// script that cannot start also gives false, not an exception.
bool runClusterScript(const QString &command, const QString &dir)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The server's own user runs it, who may not enter the benchmark's folder.
    p.setWorkingDirectory(u"/"_s);
    p.start(u"sh"_s, {QString::fromUtf8(VYP_PG_SCRIPT), command, dir});
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// The tables in the order the server's schema makes them, referenced ones
// first.
const char *const kTables[] = {"Специальность", "Город", "Местопрактики", "Учебноезаведение", "Олимпиада",
                               "Сертификат", "технология", "Язык", "Рез", "Предприятие", "Выпускник",
                               "Владениеязыком", "Налсертификат", "Офисныетехнлогии", "Резульатапрактики",
                               "Участиеволимп"};

// Does not return: the exception unwinds the caller, so whatever must be released there needs an
// owner object.
void fail(const QString &what)
{
    throw std::runtime_error(what.toStdString());
}

// One value in COPY's text format.
void appendCopyValue(QByteArray &out, sqlite3_stmt *stmt, int c)
{
    // NULL is written as \N, while an empty string adds nothing, so the two stay distinct. A text
    // that really reads \N has its backslash doubled below and is not taken for NULL.
    if (sqlite3_column_type(stmt, c) == SQLITE_NULL) {
        out += "\\N";
        return;
    }
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, c));
    // Asked after sqlite3_column_text, which may convert the value: a number's length is then that
    // of its text form.
    const int n = sqlite3_column_bytes(stmt, c);
    for (int i = 0; i < n; ++i) {
        // Tab and newline separate COPY's fields and rows, and backslash starts an escape, so
        // inside a value they must be escaped. Working by bytes is fine for Cyrillic, as UTF-8's
        // multi-byte characters contain no ASCII bytes.
        switch (text[i]) {
        case '\\': out += "\\\\"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        default: out += text[i];
        }
    }
}

void copyTable(sqlite3 *file, PGconn *server, const QByteArray &table)
{
    sqlite3_stmt *stmt = nullptr;
    if (sqlite3_prepare_v2(file, "SELECT * FROM \"" + table + "\"", -1, &stmt, nullptr) != SQLITE_OK)
        fail(u"Reading %1: %2"_s.arg(QString::fromUtf8(table), QString::fromUtf8(sqlite3_errmsg(file))));
    // Finalizes the statement also when a later fail() throws.
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> guard(stmt, sqlite3_finalize);
    const int columns = sqlite3_column_count(stmt);
    // DELETE and COPY go in one command string, clearing rows already in the table first. The
    // columns are named from the file's own result, so the two schemas may order them differently.
    QByteArray copy = "DELETE FROM \"" + table + "\"; COPY \"" + table + "\" (";
    for (int c = 0; c < columns; ++c)
        copy += QByteArray(c ? ", \"" : "\"") + sqlite3_column_name(stmt, c) + "\"";
    copy += ") FROM STDIN";
    PGresult *res = PQexec(server, copy.constData());
    const bool started = PQresultStatus(res) == PGRES_COPY_IN;
    PQclear(res);
    if (!started)
        fail(u"COPY %1: %2"_s.arg(QString::fromUtf8(table), QString::fromUtf8(PQerrorMessage(server))));
    QByteArray chunk;
    // Sends what has gathered and empties the buffer, keeping memory use small however long the
    // table is.
    auto flush = [&] {
        if (PQputCopyData(server, chunk.constData(), int(chunk.size())) != 1)
            fail(QString::fromUtf8(PQerrorMessage(server)));
        chunk.clear();
    };
    while (sqlite3_step(stmt) == SQLITE_ROW) {
        for (int c = 0; c < columns; ++c) {
            if (c)
                chunk += '\t';
            appendCopyValue(chunk, stmt, c);
        }
        chunk += '\n';
        // Past 1 MiB (1 << 20 = 1048576 bytes) the chunk goes out, checked after whole rows, so it
        // can exceed that by one row.
        if (chunk.size() > (1 << 20))
            flush();
    }
    // The remainder below the limit; a small table is sent entirely here.
    flush();
    // A null message ends the copy normally. Success here only means the end was queued; the
    // server's verdict comes with the results below.
    if (PQputCopyEnd(server, nullptr) != 1)
        fail(QString::fromUtf8(PQerrorMessage(server)));
    bool ok = true;
    // Results are read until null, even after an error, so the connection is ready for the next
    // table.
    while ((res = PQgetResult(server))) {
        ok = ok && PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
    }
    if (!ok)
        fail(u"COPY %1: %2"_s.arg(QString::fromUtf8(table), QString::fromUtf8(PQerrorMessage(server))));
}

} // namespace

BenchCluster::BenchCluster() : m_dir(m_parent.path() + u"/pg"_s)
{
    // The server runs as its own user, which must reach the folder.
    QFile::setPermissions(m_parent.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                               | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    // A failed start does not throw: m_conninfo stays empty and isRunning() tells the caller.
    m_started = runClusterScript(u"start"_s, m_dir);
    QFile info(m_dir + u"/conninfo"_s);
    if (m_started && info.open(QIODevice::ReadOnly))
        m_conninfo = QString::fromUtf8(info.readAll()).trimmed();
}

BenchCluster::~BenchCluster()
{
    // Runs also after a failed start. The members go after this body, so the temporary folder
    // still exists while the script works in it.
    runClusterScript(u"stop"_s, m_dir);
}

bool BenchCluster::halt() const
{
    return runClusterScript(u"halt"_s, m_dir);
}

bool BenchCluster::resume() const
{
    return runClusterScript(u"resume"_s, m_dir);
}

QString BenchCluster::conninfo(const QString &database) const
{
    QString info = m_conninfo;
    // Relies on the stored string containing dbname=postgres: for vypusknik_bench that part
    // becomes dbname=vypusknik_bench, the rest stays.
    return info.replace(u"dbname=postgres"_s, u"dbname="_s + database);
}

void copyStoreToServer(const QString &storePath, const BenchCluster &cluster, const QString &database)
{
    // A database has to be created from a connection to another one, here postgres, which is
    // dropped again once that is done.
    auto admin = db::makeStore(cluster.conninfo(u"postgres"_s));
    admin->open();
    admin->execScript(u"CREATE DATABASE \"%1\""_s.arg(database));
    admin.reset();

    // Registers the resource explicitly, as Qt requires when it is linked in from a static
    // library.
    Q_INIT_RESOURCE(schema);
    QFile schema(u":/store/schema_pg.sql"_s);
    if (!schema.open(QIODevice::ReadOnly))
        fail(u"The schema resource :/store/schema_pg.sql is missing"_s);
    auto store = db::makeStore(cluster.conninfo(database));
    store->open();
    store->execScript(QString::fromUtf8(schema.readAll()));

    // A second connection to the same database: COPY needs libpq's own calls, while store runs the
    // schema script and moves the keys.
    std::unique_ptr<PGconn, void (*)(PGconn *)> server(PQconnectdb(cluster.conninfo(database).toUtf8().constData()),
                                                       PQfinish);
    if (PQstatus(server.get()) != CONNECTION_OK)
        fail(QString::fromUtf8(PQerrorMessage(server.get())));
    sqlite3 *raw = nullptr;
    if (sqlite3_open_v2(storePath.toUtf8().constData(), &raw, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // SQLite usually hands out a handle even when opening fails, and it must be closed too.
        sqlite3_close(raw);
        fail(u"Cannot open %1"_s.arg(storePath));
    }
    std::unique_ptr<sqlite3, int (*)(sqlite3 *)> file(raw, sqlite3_close);
    // All tables are copied in one transaction. If copyTable throws, the connection closes without
    // COMMIT and the server rolls the rows back.
    PQclear(PQexec(server.get(), "BEGIN"));
    for (const char *table : kTables)
        copyTable(file.get(), server.get(), QByteArray(table));
    // As autovacuum leaves a server's tables at rest: statistics gathered and
    // the pages marked all-visible (which lets the surname search read its
    // index alone).
    for (const char *step : {"COMMIT", "VACUUM ANALYZE"}) {
        // The steps go as separate commands in this order because VACUUM cannot run inside a
        // transaction.
        PGresult *res = PQexec(server.get(), step);
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
        if (!ok)
            fail(QString::fromUtf8(PQerrorMessage(server.get())));
    }
    // New rows get keys after the copied ones (tables keyed by hand have no
    // sequence to move).
    for (const char *table : kTables)
        store->continueKeysAfterMax(QString::fromUtf8(table), u"Код"_s);
}
