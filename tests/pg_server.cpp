#include "pg_server.h"

#include "db/errors.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>

namespace pgtest {

namespace {
QString clusterDirOr(const QString &dir)
{
    return dir.isEmpty() ? qEnvironmentVariable("VYP_PG_CLUSTER") : dir;
}
} // namespace

QString clusterConninfo(const QString &clusterDir)
{
    const QString dir = clusterDirOr(clusterDir);
    QFile file(dir + QStringLiteral("/conninfo"));
    if (dir.isEmpty() || !file.open(QIODevice::ReadOnly))
        throw db::DbError(QStringLiteral("No test server: VYP_PG_CLUSTER names no running cluster ('%1')").arg(dir));
    return QString::fromUtf8(file.readAll()).trimmed();
}

bool runClusterScript(const QString &command, const QString &dir)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("sh"), {qEnvironmentVariable("VYP_PG_SCRIPT"), command, dir});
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
    m_name = QStringLiteral("vyp_%1_%2_%3")
                 .arg(QCoreApplication::applicationPid())
                 .arg(serial.fetchAndAddRelaxed(1))
                 .arg(QRandomGenerator::global()->bounded(1000000));
    adminExec(QStringLiteral("CREATE DATABASE \"%1\"").arg(m_name), m_clusterDir);
    m_locator = clusterConninfo(m_clusterDir).replace(QStringLiteral("dbname=postgres"),
                                                       QStringLiteral("dbname=") + m_name);
}

Database::~Database()
{
    try {
        adminExec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(m_name), m_clusterDir);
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

PrivateCluster::PrivateCluster() : m_dir(m_parent.path() + QStringLiteral("/pg"))
{
    // The server runs as its own user, which must reach the folder.
    QFile::setPermissions(m_parent.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup
                                               | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther);
    m_started = runClusterScript(QStringLiteral("start"), m_dir);
}

PrivateCluster::~PrivateCluster()
{
    runClusterScript(QStringLiteral("stop"), m_dir);
}

} // namespace pgtest
