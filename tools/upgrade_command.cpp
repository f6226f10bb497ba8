// vypusknik-store upgrade: adds to an existing store what this version of
// the program needs and the store lacks (on a server: the change notices
// that let every desk see the others' changes at once).
//
//   vypusknik-store upgrade TARGET
//
// Running it again changes nothing.

#include "store_command.h"

#include "store_making/store_upgrade.h"

#include <exception>

using namespace Qt::StringLiterals;

namespace tool {
namespace {

int runUpgrade(const QStringList &args)
{
    for (const QString &arg : args)
        if (arg.startsWith(u'-'))
            return badArguments(u"unknown option \"%1\""_s.arg(arg));
    if (args.size() != 1)
        return badArguments(args.isEmpty() ? u"no store given"_s : u"too many arguments"_s);
    try {
        std::printf("%s\n", qPrintable(store::upgradeStore(args[0])));
    } catch (const std::exception &e) {
        return failed(QString::fromUtf8(e.what()));
    }
    return kDone;
}

const char *upgradeUsage()
{
    return "  vypusknik-store upgrade TARGET                 add what this version needs to an existing\n"
           "                                                 store (on a server: the change notices)\n";
}

} // namespace

extern const Command kUpgradeCommand = {"upgrade", upgradeUsage, runUpgrade};

} // namespace tool
