#pragma once

#include "db/postgres/pg_listener.h"
#include "db/postgres/pg_session.h"
#include "db/store.h"

#include <memory>

using namespace Qt::StringLiterals;

namespace db::pg {

// A database on a PostgreSQL server, reached through libpq. The locator is
// a libpq connection string or URI; every libpq setting works.
class PgStore : public Store {
public:
    explicit PgStore(const QString &locator);
    ~PgStore() override;

    QString displayName() const override { return m_session->displayName(); }
    bool isOpen() const override { return m_session->isOpen(); }
    void open() override;
    void close() override;

    std::unique_ptr<Statement> prepare(const QString &sql) override;
    qint64 lastInsertedKey() override { return m_session->lastInsertedKey(); }

    void savepoint(const QString &name) override { m_session->savepoint(name); }
    void release(const QString &name) override { m_session->release(name); }
    void rollbackTo(const QString &name) override { m_session->rollbackTo(name); }
    bool isBusy() const override { return m_session->isBusy(); }
    bool connectionLost() const override { return m_session->connectionLost(); }
    TableRights tableRights(const QString &table) override { return m_session->catalog().tableRights(table); }

    QString schemaDialect() const override { return u"postgresql"_s; }
    void execScript(const QString &sql) override;
    QStringList tableNames() override;
    void continueKeysAfterMax(const QString &table, const QString &keyColumn) override;
    WriteOutcome writeOutcome(const QString &token) override { return m_session->writeOutcome(token); }

    std::unique_ptr<FollowChannel> followChannel() override;
    // The server process of the connection that hears change notices; 0
    // while none listens.
    int listenerBackendPid() const { return m_login->listenerPid(); }
    // What the session tells (it logged in again, say), on its thread.
    SessionEvents &sessionEvents() { return m_session->events(); }

private:
    QString m_locator;
    std::shared_ptr<Session> m_session;
    // What the session's logins tell the listener.
    std::shared_ptr<SessionLogin> m_login;
    QMetaObject::Connection m_reconnected;
    void sessionConnected(const PGconn *conn);
    // The server's snapshot when the store opened (before any rows were
    // read); empty when it could not be read.
    QByteArray m_openSnapshot;
};

} // namespace db::pg
