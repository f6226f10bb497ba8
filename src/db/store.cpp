#include "db/store.h"

#include "db/errors.h"

#include <libpq-fe.h>

namespace db {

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

qint64 Store::exec(const QString &sql, const QVariantList &params)
{
    std::unique_ptr<Statement> stmt = prepare(sql);
    for (int i = 0; i < params.size(); ++i)
        stmt->bind(i, params[i]);
    stmt->execute();
    return stmt->changedRows();
}

bool isServerLocator(const QString &locator)
{
    const QString text = locator.trimmed();
    if (text.startsWith(QLatin1String("postgresql://")) || text.startsWith(QLatin1String("postgres://")))
        return true;
    if (!text.contains(u'='))
        return false;
    // "keyword=value ..." with libpq's keywords only: a file name with an
    // equals sign in it is no connection string.
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(text.toUtf8().constData(), &error);
    if (error)
        PQfreemem(error);
    if (!options)
        return false;
    PQconninfoFree(options);
    return true;
}

} // namespace db
