// vypusknik-store upgrade: adds to an existing store what this version of
// the program needs and the store lacks (on a server: the change notices
// that let every desk see the others' changes at once, and the index the
// surname search uses as this version folds surnames).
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
            return badArguments(u"неизвестный параметр «%1»"_s.arg(arg));
    if (args.size() != 1)
        return badArguments(args.isEmpty() ? u"не указано, какое хранилище обновить"_s : u"лишние аргументы"_s);
    try {
        std::printf("%s\n", qPrintable(store::upgradeStore(args[0])));
    } catch (const std::exception &e) {
        return failed(QString::fromUtf8(e.what()));
    }
    return kDone;
}

const char *upgradeUsage()
{
    return "  vypusknik-store upgrade TARGET                 добавить в хранилище то, что нужно этой версии\n"
           "                                                 (на сервере: уведомления об изменениях, индекс фамилий)\n";
}

} // namespace

extern const Command kUpgradeCommand = {"upgrade", upgradeUsage, runUpgrade};

} // namespace tool
