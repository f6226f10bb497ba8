#include "db/store.h"

#include "db/errors.h"
#include "db/postgres/pg_store.h"
#include "db/sqlite/sqlite_store.h"

namespace db {

qint64 Store::exec(const QString &sql, const QVariantList &params)
{
    auto stmt = prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        stmt->bind(i, params[i]);
    stmt->execute();
    while (stmt->next()) {
    }
    return stmt->changedRows();
}

namespace {

PasswordPrompt &promptSlot()
{
    static PasswordPrompt prompt;
    return prompt;
}

} // namespace

void setPasswordPrompt(PasswordPrompt prompt)
{
    promptSlot() = std::move(prompt);
}

const PasswordPrompt &passwordPrompt()
{
    return promptSlot();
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
    return s.contains(u'=');
}

std::unique_ptr<Store> makeStore(const QString &locator)
{
    if (isServerLocator(locator))
        return std::make_unique<pg::PgStore>(locator);
    return std::make_unique<sqlite::SqliteStore>(locator);
}

} // namespace db
