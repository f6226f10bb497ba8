#pragma once

#include <QString>
#include <QTemporaryDir>

// A throwaway PostgreSQL cluster for the benchmark (tests/pg_cluster.sh),
// stopped and removed again when the object goes, also after a failure.
class BenchCluster {
public:
    BenchCluster();
    ~BenchCluster();
    BenchCluster(const BenchCluster &) = delete;
    BenchCluster &operator=(const BenchCluster &) = delete;

    bool isRunning() const { return m_started; }
    // The superuser's connection string for a database of the cluster.
    QString conninfo(const QString &database) const;
    // Stops the server at once, as a crash does; starts it again (returns
    // once it takes connections).
    bool halt() const;
    bool resume() const;

private:
    QTemporaryDir m_parent;
    QString m_dir;
    QString m_conninfo;
    bool m_started = false;
};

// Makes database on the server with the program's schema and copies every
// row of the file store at storePath into it, keys included (COPY through
// libpq), then vacuums and analyses it as autovacuum would. Throws
// std::runtime_error on failure.
void copyStoreToServer(const QString &storePath, const BenchCluster &cluster, const QString &database);
