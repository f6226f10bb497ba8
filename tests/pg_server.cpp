/*
 * Gives server tests their databases. Connection strings come from the conninfo file in a cluster
 * folder, and administrative statements run through a store opened on that string. A Database
 * creates a uniquely named database when constructed and drops it when destroyed, while
 * PrivateCluster starts and stops a whole server through the cluster script.
 */
#include "pg_server.h"

#include "db/errors.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace pgtest {

namespace {
QString clusterDirOr(const QString &dir)
{
    return dir.isEmpty() ? qEnvironmentVariable("VYP_PG_CLUSTER") : dir;
}
} // namespace

int serverLogLines(const QStringList &words, const QString &clusterDir)
{
    QFile log(clusterDirOr(clusterDir) + u"/log"_s);
    // -1 tells a log that cannot be opened from one without matching lines, which gives 0.
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    int lines = 0;
    while (!log.atEnd()) {
        const QString line = QString::fromUtf8(log.readLine());
        lines += std::all_of(words.begin(), words.end(), [&](const QString &w) { return line.contains(w); }) ? 1 : 0;
    }
    return lines;
}

QString clusterConninfo(const QString &clusterDir)
{
    const QString dir = clusterDirOr(clusterDir);
    QFile file(dir + u"/conninfo"_s);
    if (dir.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw db::DbError(u"No test server: VYP_PG_CLUSTER names no running cluster ('%1')"_s.arg(dir));
    return QString::fromUtf8(file.readAll()).trimmed();
}

bool runClusterScript(const QString &command, const QString &dir)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(u"sh"_s, {qEnvironmentVariable("VYP_PG_SCRIPT"), command, dir});
    // A script still running after two minutes counts as failed, and p's destructor then kills it.
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void adminExec(const QString &sql, const QString &clusterDir)
{
    auto admin = db::makeStore(clusterConninfo(clusterDir));
    admin->open();
    admin->execScript(sql);
}

Database::Database(const QString &clusterDir) : m_clusterDir(clusterDirOr(clusterDir))
{
    static QAtomicInt serial;
    // The process id keeps parallel test programs apart, the serial the objects within one, and
    // the random part a reused process id.
    m_name = u"vyp_%1_%2_%3"_s
                 .arg(QCoreApplication::applicationPid())
                 .arg(serial.fetchAndAddRelaxed(1))
                 .arg(QRandomGenerator::global()->bounded(1000000));
    adminExec(u"CREATE DATABASE \"%1\""_s.arg(m_name), m_clusterDir);
    // Relies on the conninfo file spelling dbname=postgres exactly so.
    m_locator = clusterConninfo(m_clusterDir).replace(u"dbname=postgres"_s,
                                                       u"dbname="_s + m_name);
}

Database::~Database()
{
    try {
        // FORCE ends sessions still connected, which would otherwise make the drop fail.
        adminExec(u"DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)"_s.arg(m_name), m_clusterDir);
    } catch (const db::DbError &) {
        // A cluster already gone takes the database with it.
    }
}

std::unique_ptr<db::Store> Database::open() const
{
    auto store = db::makeStore(m_locator);
    store->open();
    return store;
}

PrivateCluster::PrivateCluster() : m_dir(m_parent.path() + u"/pg"_s)
{
    // The server runs as its own user, which must reach the folder.
    QFile::setPermissions(m_parent.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                               | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    m_started = runClusterScript(u"start"_s, m_dir);
}

PrivateCluster::~PrivateCluster()
{
    // Runs before m_parent is destroyed, so the server is stopped before its folder is removed.
    runClusterScript(u"stop"_s, m_dir);
}

} // namespace pgtest
