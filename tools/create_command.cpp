// vypusknik-store create: makes a new store, a file or a database on a
// PostgreSQL server.
//
//   vypusknik-store create TARGET                  the schema only
//   vypusknik-store create --demo TARGET           with the demo data set
//   vypusknik-store create --graduates N TARGET    N generated graduates and
//                                                  N rows in each detail table
//
// An existing file is never overwritten; a database that holds any of the
// program's tables is refused.

#include "store_command.h"

#include "store_making/store_maker.h"

#include <exception>
#include <optional>

using namespace Qt::StringLiterals;

namespace tool {
namespace {

enum class Kind { Empty, Demo, Generated };

struct Request {
    Kind kind = Kind::Empty;
    int graduates = 0;
    QString target;
};

// Decodes the arguments after "create"; on failure sets error.
std::optional<Request> parse(QStringList rest, QString &error)
{
    Request request;
    if (!rest.isEmpty() && rest[0] == u"--demo"_s) {
        request.kind = Kind::Demo;
        rest.removeFirst();
    } else if (!rest.isEmpty() && rest[0] == u"--graduates"_s) {
        if (rest.size() < 2) {
            error = u"--graduates needs a number"_s;
            return std::nullopt;
        }
        bool ok = false;
        request.graduates = rest[1].toInt(&ok);
        if (!ok || request.graduates < 0) {
            error = u"\"%1\" is not a number of graduates"_s.arg(rest[1]);
            return std::nullopt;
        }
        request.kind = Kind::Generated;
        rest = rest.mid(2);
    }
    for (const QString &arg : rest) {
        if (arg.startsWith(u'-')) {
            error = u"unknown option \"%1\""_s.arg(arg);
            return std::nullopt;
        }
    }
    if (rest.size() != 1) {
        error = rest.isEmpty() ? u"no store given"_s : u"too many arguments"_s;
        return std::nullopt;
    }
    request.target = rest[0];
    return request;
}

int runCreate(const QStringList &args)
{
    QString error;
    const std::optional<Request> request = parse(args, error);
    if (!request)
        return badArguments(error);

    try {
        switch (request->kind) {
        case Kind::Empty:
            store::createEmpty(request->target);
            break;
        case Kind::Demo:
            store::createDemo(request->target);
            break;
        case Kind::Generated:
            store::createGenerated(request->target, request->graduates, request->graduates);
            break;
        }
    } catch (const std::exception &e) {
        return failed(QString::fromUtf8(e.what()));
    }
    std::printf("Created %s\n", qPrintable(shownStore(request->target)));
    return kDone;
}

const char *createUsage()
{
    return "  vypusknik-store create TARGET                  make an empty store\n"
           "  vypusknik-store create --demo TARGET           make a store with the demo data\n"
           "  vypusknik-store create --graduates N TARGET    make a store with N generated graduates\n"
           "                                                 and N rows in each detail table\n";
}

} // namespace

extern const Command kCreateCommand = {"create", createUsage, runCreate};

} // namespace tool
