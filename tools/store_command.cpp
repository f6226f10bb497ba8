/*
 * Gives commands a one-line way to end on an error: print to stderr and return the exit code.
 */
#include "store_command.h"

#include "db/store.h"

#include <QDir>

namespace tool {

int badArguments(const QString &message)
{
    std::fprintf(stderr, "vypusknik-store: %s\n", qPrintable(message));
    printUsage(stderr);
    return kBadArguments;
}

int failed(const QString &message)
{
    std::fprintf(stderr, "vypusknik-store: %s\n", qPrintable(message));
    return kFailed;
}

QString shownStore(const QString &locator)
{
    // A locator that is no server's is shown as a file path.
    if (db::isServerLocator(locator))
        return db::makeStore(locator)->displayName();
    return QDir::toNativeSeparators(locator);
}

} // namespace tool
