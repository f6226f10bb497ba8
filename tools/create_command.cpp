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
            error = u"после --graduates нужно число"_s;
            return std::nullopt;
        }
        bool ok = false;
        request.graduates = rest[1].toInt(&ok);
        if (!ok || request.graduates < 0) {
            error = u"«%1» — не число выпускников"_s.arg(rest[1]);
            return std::nullopt;
        }
        request.kind = Kind::Generated;
        rest = rest.mid(2);
    }
    for (const QString &arg : rest) {
        if (arg.startsWith(u'-')) {
            error = u"неизвестный параметр «%1»"_s.arg(arg);
            return std::nullopt;
        }
    }
    if (rest.size() != 1) {
        error = rest.isEmpty() ? u"не указано хранилище"_s : u"лишние аргументы"_s;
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
    std::printf("Создано хранилище %s\n", qPrintable(shownStore(request->target)));
    return kDone;
}

const char *createUsage()
{
    return "  vypusknik-store create TARGET                  создать пустое хранилище\n"
           "  vypusknik-store create --demo TARGET           создать хранилище с демонстрационными\n"
           "                                                 данными\n"
           "  vypusknik-store create --graduates N TARGET    создать хранилище с N придуманными\n"
           "                                                 выпускниками и N строками в каждой\n"
           "                                                 таблице их сведений\n";
}

} // namespace

extern const Command kCreateCommand = {"create", createUsage, runCreate};

} // namespace tool
