// vypusknik-store: makes a new store file.
//
//   vypusknik-store create FILE                  the schema only
//   vypusknik-store create --demo FILE           with the demo data set
//   vypusknik-store create --graduates N FILE    N generated graduates and
//                                                N rows in each detail table
//   vypusknik-store import BD.mdb TARGET [--report FILE]
//                                                an Access database brought over
//
// An existing file is never overwritten. Exit codes: 0 done, 1 the store
// could not be made, 2 bad arguments.

#include "data/store_maker.h"
#include "import_command.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>
#include <exception>
#include <optional>

namespace {

constexpr int kFailed = 1;
constexpr int kBadArguments = 2;

void printUsage(FILE *to)
{
    std::fputs("Usage:\n"
               "  vypusknik-store create FILE                  make an empty store\n"
               "  vypusknik-store create --demo FILE           make a store with the demo data\n"
               "  vypusknik-store create --graduates N FILE    make a store with N generated graduates\n"
               "                                               and N rows in each detail table\n",
               to);
    std::fputs(importUsage(), to);
    std::fputs("An existing FILE is never overwritten.\n",
               to);
}

int usageError(const QString &message)
{
    std::fprintf(stderr, "vypusknik-store: %s\n", qPrintable(message));
    printUsage(stderr);
    return kBadArguments;
}

enum class Kind { Empty, Demo, Generated };

struct Request {
    Kind kind = Kind::Empty;
    int graduates = 0;
    QString file;
};

// Decodes the arguments after the program name; on failure sets error.
std::optional<Request> parse(const QStringList &args, QString &error)
{
    if (args.isEmpty()) {
        error = QStringLiteral("no command given");
        return std::nullopt;
    }
    if (args[0] != QLatin1String("create")) {
        error = QStringLiteral("unknown command \"%1\"").arg(args[0]);
        return std::nullopt;
    }
    Request request;
    QStringList rest = args.mid(1);
    if (!rest.isEmpty() && rest[0] == QLatin1String("--demo")) {
        request.kind = Kind::Demo;
        rest.removeFirst();
    } else if (!rest.isEmpty() && rest[0] == QLatin1String("--graduates")) {
        if (rest.size() < 2) {
            error = QStringLiteral("--graduates needs a number");
            return std::nullopt;
        }
        bool ok = false;
        request.graduates = rest[1].toInt(&ok);
        if (!ok || request.graduates < 0) {
            error = QStringLiteral("\"%1\" is not a number of graduates").arg(rest[1]);
            return std::nullopt;
        }
        request.kind = Kind::Generated;
        rest = rest.mid(2);
    }
    for (const QString &arg : rest) {
        if (arg.startsWith(QLatin1Char('-'))) {
            error = QStringLiteral("unknown option \"%1\"").arg(arg);
            return std::nullopt;
        }
    }
    if (rest.size() != 1) {
        error = rest.isEmpty() ? QStringLiteral("no file given") : QStringLiteral("too many arguments");
        return std::nullopt;
    }
    request.file = rest[0];
    return request;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 1 && (args[0] == QLatin1String("--help") || args[0] == QLatin1String("-h"))) {
        printUsage(stdout);
        return 0;
    }
    if (args.size() == 1 && args[0] == QLatin1String("--version")) {
        std::printf("vypusknik-store %s\n", VYPUSKNIK_VERSION);
        return 0;
    }

    if (!args.isEmpty() && args[0] == QLatin1String("import"))
        return runImportCommand(args.mid(1));

    QString error;
    const std::optional<Request> request = parse(args, error);
    if (!request)
        return usageError(error);

    try {
        switch (request->kind) {
        case Kind::Empty:
            store::createEmpty(request->file);
            break;
        case Kind::Demo:
            store::createDemo(request->file);
            break;
        case Kind::Generated:
            store::createGenerated(request->file, request->graduates, request->graduates);
            break;
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "vypusknik-store: %s\n", e.what());
        return kFailed;
    }
    std::printf("Created %s\n", qPrintable(QDir::toNativeSeparators(request->file)));
    return 0;
}
