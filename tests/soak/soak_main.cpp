// vypusknik-soak: an office's days in minutes. Several desks (processes of
// this program, each with the program's data module and windows, headless)
// work on one store with random actions while faults come from the seed;
// at the end a checker compares the store with what every desk was told.
#include "soak_desk.h"
#include "soak_faults.h"
#include "soak_office.h"

#include "app/application.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>
#include <QLocale>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <execinfo.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace {

// Searches the raw arguments because the two roles need different application objects, and a
// parser can only process them once one exists.
bool isDesk(int argc, char **argv)
{
    for (int i = 1; i < argc; ++i)
        if (std::strcmp(argv[i], "--desk") == 0)
            return true;
    return false;
}

// A desk that dies of a fault of its own leaves its stack in its log.
void showStack(int signal)
{
    static const char text[] = "vypusknik-soak desk: fatal signal, stack:\n";
    // Written straight to the descriptor, since the buffers and locks of stdio may be half changed
    // when the signal strikes. The terminating zero is left out.
    [[maybe_unused]] const auto written = ::write(STDERR_FILENO, text, sizeof text - 1);
    void *frames[64];
    backtrace_symbols_fd(frames, backtrace(frames, 64), STDERR_FILENO);
    // With the default action back in place, raising the signal again ends the process by that
    // signal. The office then sees a crash exit instead of an ordinary exit code.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

int desk(int argc, char **argv)
{
    // Installed before the application object is built, so a crash during its construction leaves
    // a stack too.
    for (int s : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL})
        std::signal(s, showStack);
    // The platform plugin is chosen while the application object is constructed, so this must come
    // first.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    VypusknikApplication app(argc, argv);
    // Default-constructed locales are Russian from here on, whatever the machine is set to.
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    QCommandLineParser p;
    const QCommandLineOption deskOpt(u"desk"_s, u"desk"_s, u"N"_s), instance(u"instance"_s, u"run"_s, u"N"_s),
        store(u"store"_s, u"store"_s, u"S"_s), history(u"history"_s, u"file"_s, u"F"_s),
        quiet(u"quiet-file"_s, u"file"_s, u"F"_s), rows(u"rows"_s, u"file"_s, u"F"_s), seed(u"seed"_s, u"seed"_s, u"K"_s),
        until(u"until"_s, u"time"_s, u"T"_s);
    p.addOptions({deskOpt, instance, store, history, quiet, rows, seed, until});
    // An option missing from the list above ends the process here with an error, so the list must
    // match the arguments the office passes in startDesk().
    p.process(app);
    soak::DeskOptions o;
    o.desk = p.value(deskOpt).toInt();
    o.instance = p.value(instance).toInt();
    o.store = p.value(store);
    o.history = p.value(history);
    o.quietFile = p.value(quiet);
    o.rowsFile = p.value(rows);
    // Numbers come from the office as decimal text; text that is not a number would become 0
    // without a message.
    o.seed = p.value(seed).toULongLong();
    o.untilUs = p.value(until).toLongLong();
    return soak::runDesk(o);
}

} // namespace

int main(int argc, char **argv)
{
    if (isDesk(argc, argv))
        return desk(argc, argv);
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.setApplicationDescription(
        u"A soak of several desks on one store, with faults, checked against what each desk was told.\n"
        "Prints name=value lines (soak_actions, soak_faults, soak_violations, soak_crashes, soak_hangs, "
        "soak_seed, ...); exits 1 on any violation, crash, hang or exception that reached Qt, 2 when the "
        "store or cluster could not be made."_s);
    p.addHelpOption();
    const QCommandLineOption file(u"file"_s, u"Desks on one SQLite file (the default); faults: a desk killed, a "
                                             u"backup copied over the store, a full disk."_s);
    const QCommandLineOption server(u"server"_s, u"Desks on a PostgreSQL database of a throwaway cluster, each through "
                                                 u"a relay; faults: held answers, cuts around COMMIT, restarts, a "
                                                 u"backend terminated."_s);
    const QCommandLineOption desks(u"desks"_s, u"Number of desks (default 3)."_s, u"N"_s, u"3"_s);
    const QCommandLineOption seconds(u"seconds"_s, u"Length of the office's day (default 60)."_s, u"S"_s, u"60"_s);
    const QCommandLineOption seed(u"seed"_s, u"Seed of the actions and faults (default 1)."_s, u"K"_s, u"1"_s);
    const QCommandLineOption faults(u"faults"_s, u"Only these kinds of fault, separated by commas (\"none\": no "
                                                 u"faults); file: kill, restore, disk_full; server: relay_hold, "
                                                 u"cut_before_commit, cut_after_commit, restart_fast, "
                                                 u"restart_immediate, terminate_backend."_s,
                                    u"KINDS"_s);
    const QCommandLineOption keep(u"keep"_s, u"Keep the histories, logs and store in this folder."_s, u"DIR"_s);
    p.addOptions({file, server, desks, seconds, seed, faults, keep});
    p.process(app);
    // Giving neither option means the file store, because only --server is looked at below.
    if (p.isSet(file) && p.isSet(server)) {
        std::fprintf(stderr, "vypusknik-soak: --file and --server exclude each other\n");
        return 2;
    }
    soak::OfficeOptions o;
    o.server = p.isSet(server);
    bool ok = true;
    o.desks = p.value(desks).toInt(&ok);
    if (!ok || o.desks < 1 || o.desks > 32) {
        std::fprintf(stderr, "vypusknik-soak: --desks takes 1 to 32\n");
        return 2;
    }
    o.seconds = p.value(seconds).toInt(&ok);
    if (!ok || o.seconds < 5) {
        std::fprintf(stderr, "vypusknik-soak: --seconds takes 5 or more\n");
        return 2;
    }
    o.seed = p.value(seed).toULongLong(&ok);
    if (!ok) {
        std::fprintf(stderr, "vypusknik-soak: --seed takes a number\n");
        return 2;
    }
    o.keep = p.value(keep);
    if (p.isSet(faults)) {
        // Whether the small disk can be mounted is found out only when the store is made, so
        // disk_full counts as a known kind here.
        const QStringList known = soak::faultKinds(o.server, true);
        for (const QString &kind : p.value(faults).split(u',', Qt::SkipEmptyParts)) {
            if (kind == u"none"_s)
                continue;
            if (!known.contains(kind)) {
                std::fprintf(stderr, "vypusknik-soak: no fault %s on this store\n", qPrintable(kind));
                return 2;
            }
            o.faults << kind;
        }
        // An empty list tells the office to use all kinds the store knows, so "none" has to be put
        // back when nothing else was named. With "none,kill" the list holds just kill.
        if (o.faults.isEmpty())
            o.faults << u"none"_s;
    }
    // The office starts its desks from this same executable, by its absolute path.
    o.program = QFileInfo(QCoreApplication::applicationFilePath()).absoluteFilePath();
    // A value already set in the environment wins over the built-in default; an empty one counts
    // as unset.
    if (qEnvironmentVariableIsEmpty("VYP_PG_SCRIPT"))
        qputenv("VYP_PG_SCRIPT", VYP_PG_SCRIPT_DEFAULT);
    return soak::runOffice(o);
}
