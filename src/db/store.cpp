/*
 * Picks the store type for a locator and holds the callbacks and timeouts shared by the whole
 * process. Both makeStore() overloads return a PostgreSQL or an SQLite store, and exec() runs a
 * statement on either through the virtual prepare(). Prompts, input hold and timeouts live in
 * function-local statics, built on first use, so a setter affects every later reader.
 */
#include "db/store.h"

#include "db/errors.h"
#include "db/postgres/pg_connect.h"
#include "db/postgres/pg_store.h"
#include "db/sqlite/sqlite_store.h"

using namespace Qt::StringLiterals;

namespace db {

qint64 Store::exec(const QString &sql, const QVariantList &params)
{
    auto stmt = prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        stmt->bind(i, params[i]);
    stmt->execute();
    // Returned rows are discarded, but stepping through them lets a statement that yields rows
    // finish before its change count is read.
    while (stmt->next()) {
    }
    return stmt->changedRows();
}

QString quoteIdentifier(const QString &name)
{
    QString q = name;
    // An inner quote is doubled so that it does not end the identifier: a"b becomes "a""b".
    q.replace(u'"', u"\"\""_s);
    return u'"' + q + u'"';
}

QString Store::quoteIdentifier(const QString &name) const
{
    return db::quoteIdentifier(name);
}

namespace {

ServerPasswordPrompt &promptSlot()
{
    static ServerPasswordPrompt prompt;
    return prompt;
}

ServerWaitPrompt &waitSlot()
{
    static ServerWaitPrompt prompt;
    return prompt;
}

} // namespace

void setPasswordPrompt(PasswordPrompt prompt)
{
    // An empty prompt wrapped in the lambda below would make a slot that tests as set but has
    // nothing to call.
    if (!prompt) {
        promptSlot() = nullptr;
        return;
    }
    promptSlot() = [prompt = std::move(prompt)](const QString &, const QString &, const QString &user,
                                                const QString &message) { return prompt(user, message); };
}

void setPasswordPrompt(ServerPasswordPrompt prompt)
{
    promptSlot() = std::move(prompt);
}

// Without this overload a bare nullptr would fit both prompt types and the call would be
// ambiguous.
void setPasswordPrompt(std::nullptr_t)
{
    promptSlot() = nullptr;
}

const ServerPasswordPrompt &passwordPrompt()
{
    return promptSlot();
}

void setServerWaitPrompt(ServerWaitPrompt prompt)
{
    waitSlot() = std::move(prompt);
}

const ServerWaitPrompt &serverWaitPrompt()
{
    return waitSlot();
}

namespace {

InputHold &holdSlot()
{
    static InputHold hold;
    return hold;
}

} // namespace

void setInputHold(InputHold hold)
{
    holdSlot() = std::move(hold);
}

const InputHold &inputHold()
{
    return holdSlot();
}

ServerTimeouts &serverTimeouts()
{
    static ServerTimeouts timeouts;
    return timeouts;
}

QString connectionStringProblem(const QString &conninfo)
{
    return pg::conninfoProblem(conninfo);
}

bool connectionStringNamesPassword(const QString &conninfo)
{
    return pg::conninfoNamesPassword(conninfo);
}

std::pair<QString, QString> serverAndDatabase(const QString &conninfo)
{
    return pg::serverAndDatabase(conninfo);
}

bool isServerLocator(const QString &locator)
{
    const QString s = locator.trimmed();
    if (s.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || s.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive))
        return true;
    // A libpq key=value string: "host=... dbname=...". A path starts with
    // a folder or names a file without "=".
    if (s.isEmpty() || s.startsWith(u'/') || s.startsWith(u'.') || s.startsWith(u'~'))
        return false;
    // So host=db dbname=x is a server, while ./a=b.db was already taken as a file by its leading
    // dot; a bare a=b.db counts as a server.
    return s.contains(u'=');
}

std::unique_ptr<Store> makeStore(const QString &locator)
{
    if (isServerLocator(locator))
        return std::make_unique<pg::PgStore>(locator);
    return std::make_unique<sqlite::SqliteStore>(locator);
}

std::unique_ptr<Store> makeStore(const StoreTarget &target)
{
    if (target.isServer())
        return std::make_unique<pg::PgStore>(target.locator);
    return std::make_unique<sqlite::SqliteStore>(target.locator);
}

} // namespace db
