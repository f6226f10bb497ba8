#pragma once

#include "db/store.h"

#include <QString>
#include <QTemporaryDir>

#include <memory>

using namespace Qt::StringLiterals;

// The throwaway cluster CTest starts (tests/pg_cluster.sh; its folder in
// VYP_PG_CLUSTER) and fresh databases in it, one per test case, so server
// tests can run side by side.
namespace pgtest {

// The superuser's connection string for the cluster.
QString clusterConninfo(const QString &clusterDir = QString());
// Runs tests/pg_cluster.sh (its path in VYP_PG_SCRIPT); true on success.
bool runClusterScript(const QString &command, const QString &dir);
// The lines of the cluster's server log that contain every one of words.
int serverLogLines(const QStringList &words, const QString &clusterDir = QString());
// Runs statements as the superuser in the cluster's "postgres" database.
void adminExec(const QString &sql, const QString &clusterDir = QString());

// A database of its own, dropped again at the end.
class Database {
public:
    explicit Database(const QString &clusterDir = QString());
    ~Database();
    const QString &name() const { return m_name; }
    // Its connection string (as the superuser, over the Unix socket).
    const QString &locator() const { return m_locator; }
    // A new open store on it.
    std::unique_ptr<db::Store> open() const;

private:
    QString m_clusterDir;
    QString m_name;
    QString m_locator;
};

// A private cluster of one test, for stopping and starting its server.
class PrivateCluster {
public:
    PrivateCluster();
    ~PrivateCluster();
    bool isRunning() const { return m_started; }
    const QString &dir() const { return m_dir; }
    bool halt() { return runClusterScript(u"halt"_s, m_dir); }
    bool resume() { return runClusterScript(u"resume"_s, m_dir); }
    // Stopped as an administrator does (sessions told and ended), started again.
    bool restart() { return runClusterScript(u"restart"_s, m_dir); }

private:
    QTemporaryDir m_parent;
    QString m_dir;
    bool m_started = false;
};

} // namespace pgtest
