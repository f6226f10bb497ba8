#include "db/postgres/pg_listener.h"

#include <QByteArray>

#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

namespace db::pg {

namespace {

constexpr int kLongestPauseMs = 5000;
constexpr int kConnectTimeoutMs = 10000;

} // namespace

PgListener::PgListener(QString locator, std::function<const PGconn *()> session, ChangeHandler handler)
    : m_locator(std::move(locator)), m_session(std::move(session)), m_handler(std::move(handler))
{
    m_retry.setSingleShot(true);
    connect(&m_retry, &QTimer::timeout, this, &PgListener::beginConnect);
    m_deadline.setSingleShot(true);
    connect(&m_deadline, &QTimer::timeout, this, &PgListener::failed);
}

PgListener::~PgListener()
{
    m_notifier.reset();
}

bool PgListener::start(const QByteArray &since)
{
    // The first connection is made at once, while the program connects
    // anyway, so that it listens before anything else happens.
    m_conn = connectNow(true);
    if (PQstatus(m_conn.get()) == CONNECTION_OK) {
        PQsetNoticeProcessor(m_conn.get(), [](void *, const char *) {}, nullptr);
        PGresult *res = PQexec(m_conn.get(), (QByteArray("LISTEN ") + kChannel).constData());
        const bool ok = PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
        // Listening now; whether anything was committed since the snapshot
        // (no transaction begun since, none of those then running ended).
        res = PQexec(m_conn.get(), kSnapshotSql);
        const bool unchanged = !since.isEmpty() && PQresultStatus(res) == PGRES_TUPLES_OK && PQntuples(res) == 1
            && since == PQgetvalue(res, 0, 0);
        PQclear(res);
        if (ok && PQsetnonblocking(m_conn.get(), 1) == 0) {
            m_phase = Phase::Listening;
            watchSocket(QSocketNotifier::Read);
            if (m_phase == Phase::Listening && !unchanged)
                m_handler({StoreChange{}});
            // A notice that came with the answers above waits in libpq's
            // queue, not on the socket.
            if (m_phase == Phase::Listening)
                listening();
            return m_phase == Phase::Listening;
        }
    }
    failed();
    return false;
}

int PgListener::backendPid() const
{
    return m_phase == Phase::Listening ? PQbackendPID(m_conn.get()) : 0;
}

ConnPtr PgListener::connectNow(bool blocking) const
{
    const PGconn *session = m_session ? m_session() : nullptr;
    // The session's password, when it has one, for as long as the call. (Not
    // only when its connection used one: after a reconnection the server
    // refused, libpq no longer says it did, while the server still wants it.)
    QByteArray password;
    if (session && PQpass(session))
        password = QByteArray(PQpass(session));
    const QByteArray target = m_locator.toUtf8();
    // Settings before "dbname" are defaults the locator can override. A
    // listener that hears nothing for long still finds out that its server
    // went away.
    std::vector<const char *> keys{"connect_timeout",  "keepalives", "keepalives_idle", "keepalives_interval",
                                   "keepalives_count", "fallback_application_name", "dbname"};
    std::vector<const char *> values{"5", "1", "30", "10", "3", "vypusknik", target.constData()};
    if (!password.isEmpty()) {
        keys.push_back("password");
        values.push_back(password.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    ConnPtr conn(blocking ? PQconnectdbParams(keys.data(), values.data(), 1)
                          : PQconnectStartParams(keys.data(), values.data(), 1));
    if (!password.isEmpty())
        std::memset(password.data(), 0, size_t(password.size()));
    return conn;
}

void PgListener::beginConnect()
{
    m_conn = connectNow(false);
    if (!m_conn || PQstatus(m_conn.get()) == CONNECTION_BAD) {
        failed();
        return;
    }
    m_phase = Phase::Connecting;
    m_deadline.start(kConnectTimeoutMs);
    // The first step is taken as if the socket were writable.
    connecting();
}

void PgListener::watchSocket(QSocketNotifier::Type type)
{
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
    const int socket = PQsocket(m_conn.get());
    if (socket < 0) {
        failed();
        return;
    }
    m_notifier = std::make_unique<QSocketNotifier>(socket, type);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &PgListener::socketReady);
}

void PgListener::socketReady()
{
    switch (m_phase) {
    case Phase::Connecting: connecting(); break;
    case Phase::Subscribing: subscribing(); break;
    case Phase::Listening: listening(); break;
    case Phase::Idle: break;
    }
}

void PgListener::connecting()
{
    switch (PQconnectPoll(m_conn.get())) {
    case PGRES_POLLING_READING: watchSocket(QSocketNotifier::Read); return;
    case PGRES_POLLING_WRITING: watchSocket(QSocketNotifier::Write); return;
    case PGRES_POLLING_OK: break;
    default: failed(); return;
    }
    PQsetNoticeProcessor(m_conn.get(), [](void *, const char *) {}, nullptr);
    if (PQsetnonblocking(m_conn.get(), 1) != 0
        || !PQsendQuery(m_conn.get(), (QByteArray("LISTEN ") + kChannel).constData())) {
        failed();
        return;
    }
    m_phase = Phase::Subscribing;
    if (PQflush(m_conn.get()) < 0) {
        failed();
        return;
    }
    watchSocket(QSocketNotifier::Read);
}

void PgListener::subscribing()
{
    if (!PQconsumeInput(m_conn.get())) {
        failed();
        return;
    }
    bool ok = true;
    while (!PQisBusy(m_conn.get())) {
        PGresult *res = PQgetResult(m_conn.get());
        if (!res)
            break;
        ok = ok && PQresultStatus(res) == PGRES_COMMAND_OK;
        PQclear(res);
    }
    if (PQisBusy(m_conn.get()))
        return; // more to come
    if (!ok) {
        failed();
        return;
    }
    m_deadline.stop();
    m_phase = Phase::Listening;
    m_retryMs = 0;
    // Whatever was sent while no one listened is lost: any table may have
    // changed.
    m_handler({StoreChange{}});
    listening();
}

bool PgListener::parsePayload(const QByteArray &payload, StoreChange *change)
{
    const QList<QByteArray> parts = payload.split('|');
    if (parts.size() != 3 || parts[0].isEmpty())
        return false;
    change->table = QString::fromUtf8(parts[0]);
    change->keys.clear();
    if (!parts[2].isEmpty()) {
        for (const QByteArray &k : parts[2].split(',')) {
            bool ok = false;
            const qint64 key = k.toLongLong(&ok);
            if (!ok) {
                change->keys.clear(); // the whole table, then
                break;
            }
            change->keys << key;
        }
    }
    return true;
}

void PgListener::listening()
{
    if (!PQconsumeInput(m_conn.get()) || PQstatus(m_conn.get()) != CONNECTION_OK) {
        failed();
        return;
    }
    const PGconn *session = m_session ? m_session() : nullptr;
    const int own = session ? PQbackendPID(session) : 0;
    QList<StoreChange> changes;
    while (PGnotify *n = PQnotifies(m_conn.get())) {
        StoreChange change;
        if (n->be_pid != own && std::strcmp(n->relname, kChannel) == 0 && parsePayload(QByteArray(n->extra), &change))
            changes << change;
        PQfreemem(n);
    }
    if (!changes.isEmpty())
        m_handler(changes);
}

void PgListener::failed()
{
    // May be called from the notifier's own signal: it goes once that returns.
    if (m_notifier) {
        m_notifier->setEnabled(false);
        m_notifier.release()->deleteLater();
    }
    m_deadline.stop();
    m_conn.reset();
    m_phase = Phase::Idle;
    // A listener that was listening tries again at once, then after longer
    // pauses.
    m_retry.start(m_retryMs);
    m_retryMs = m_retryMs == 0 ? 250 : std::min(m_retryMs * 2, kLongestPauseMs);
}

} // namespace db::pg
