// vypusknik-store: makes new stores. Each command lives in a file of its own
// (create_command.cpp, copy_command.cpp, import_command.cpp,
// upgrade_command.cpp); this file only
// dispatches to them.
//
// "vypusknik-store --help" (or "COMMAND --help") prints the usage and
// "--version" the version. Exit codes: 0 done, 1 the command failed, 2 bad
// arguments.

#include "import_command.h"
#include "store_command.h"
#include "terminal_password.h"

#include <QCoreApplication>

using namespace Qt::StringLiterals;

namespace tool {

extern const Command kUpgradeCommand; // upgrade_command.cpp

namespace {

const Command kImportCommand = {"import", importUsage, runImportCommand};

const Command *const kCommands[] = {&kCreateCommand, &kCopyCommand, &kImportCommand, &kUpgradeCommand};

} // namespace

void printUsage(FILE *to)
{
    std::fputs("Использование:\n", to);
    for (const Command *command : kCommands)
        std::fputs(command->usage(), to);
    std::fputs("TARGET и SOURCE — файлы хранилищ или строки подключения PostgreSQL\n"
               "(postgresql://сервер/база или \"host=... dbname=...\"). Существующий файл\n"
               "никогда не перезаписывается; база данных, в которой уже есть таблицы\n"
               "программы, не принимается (copy и import принимают и такую, если все её\n"
               "таблицы пусты, как после create). Если серверу нужен пароль, которого нет\n"
               "в ~/.pgpass, PGPASSWORD или файле служб, он спрашивается в терминале.\n"
               "  --help       вывести эту справку\n"
               "  --version    вывести версию\n",
               to);
}

} // namespace tool

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && (args[0] == u"--help"_s || args[0] == u"-h"_s)) {
        tool::printUsage(stdout);
        return tool::kDone;
    }
    if (args.size() == 1 && args[0] == u"--version"_s) {
        std::printf("vypusknik-store %s\n", VYPUSKNIK_VERSION);
        return tool::kDone;
    }
    if (args.isEmpty())
        return tool::badArguments(u"не указана команда"_s);
    tool::askPasswordsOnTerminal();
    for (const tool::Command *command : tool::kCommands) {
        if (args[0] != QLatin1StringView(command->name))
            continue;
        if (args.size() == 2 && (args[1] == u"--help"_s || args[1] == u"-h"_s)) {
            tool::printUsage(stdout);
            return tool::kDone;
        }
        return command->run(args.mid(1));
    }
    return tool::badArguments(u"неизвестная команда «%1»"_s.arg(args[0]));
}
