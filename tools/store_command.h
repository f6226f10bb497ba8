#pragma once

#include <QString>
#include <QStringList>

#include <cstdio>

// What the commands of vypusknik-store share: the exit codes, the table of
// commands, and reporting.
namespace tool {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

// One command of the tool: its name, what gives its lines of the usage
// text, and what runs it with the arguments after its name. run returns an
// exit code.
struct Command {
    const char *name;
    const char *(*usage)();
    int (*run)(const QStringList &args);
};

// The usage text of every command.
void printUsage(FILE *to);
// Prints "vypusknik-store: message" and the usage to stderr; returns
// kBadArguments.
int badArguments(const QString &message);
// Prints "vypusknik-store: message" to stderr; returns kFailed.
int failed(const QString &message);
// A store file or server as messages show it (never with a password).
QString shownStore(const QString &locator);

// The commands, each in a file of its own.
extern const Command kCreateCommand;
extern const Command kCopyCommand;

} // namespace tool
