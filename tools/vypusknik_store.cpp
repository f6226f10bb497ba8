// vypusknik-store: makes new stores. Each command lives in a file of its own
// (create_command.cpp, ...); this file only dispatches to them.
//
// "vypusknik-store --help" (or "COMMAND --help") prints the usage,
// "--version" the version. Exit
// codes: 0 done, 1 the command failed, 2 bad arguments.

#include "store_command.h"

#include <QCoreApplication>

#include <iterator>

using namespace Qt::StringLiterals;

namespace tool {
namespace {

const Command *const kCommands[] = {&kCreateCommand};

} // namespace

void printUsage(FILE *to)
{
    std::fputs("Usage:\n", to);
    for (const Command *command : kCommands)
        std::fputs(command->usage, to);
}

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
        return tool::badArguments(u"no command given"_s);
    for (const tool::Command *command : tool::kCommands) {
        if (args[0] != QLatin1StringView(command->name))
            continue;
        if (args.size() == 2 && (args[1] == u"--help"_s || args[1] == u"-h"_s)) {
            tool::printUsage(stdout);
            return tool::kDone;
        }
        return command->run(args.mid(1));
    }
    return tool::badArguments(u"unknown command \"%1\""_s.arg(args[0]));
}
